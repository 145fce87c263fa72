#!/usr/bin/env bash
# Runs every test twice, with warnings as errors:
#   build-test/  Debug with AddressSanitizer and UBSan
#   build/       Release, the tree the run command uses (its tests are built only here)
# so that a fault only optimised code shows is caught too. Arguments go to ctest.
# build/ checks that the program the run command makes has no test-only driver and
# runs the window end-to-end tests on a copy of it that has one (build/e2e/);
# build-test builds the driver into its program but skips those tests: instrumented
# programs, the simulator and its bots outrun their waits on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --dev

export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: the leak checker's TLS hook in GCC 12's runtime can crash
# its tracer at exit (see cmake/YantoHelpers.cmake); children inherit this.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0:suppressions=$PWD/tests/asan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
JOBS="$(nproc)"
# A compiler cache, when the machine has one, keeps repeated runs short; the
# base folder makes it hit across clones in other folders.
LAUNCH=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  LAUNCH=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DYANTO_SANITIZE=ON -DYANTO_BUILD_BENCH=OFF \
      -DBUILD_TESTING=ON -DYANTO_WERROR=ON -DYANTO_TEST_DRIVER=ON "${LAUNCH[@]}"
cmake --build build-test -j"$JOBS"
# Benchmarks are built (not run) in the Release tree, where their figures mean something.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DYANTO_WERROR=ON -DYANTO_TEST_DRIVER=OFF \
      "${LAUNCH[@]}"
cmake --build build -j"$JOBS"

failed=()
ctest --test-dir build-test --output-on-failure -j"$JOBS" "$@" || failed+=("build-test (Debug, sanitizers)")
ctest --test-dir build --output-on-failure -j"$JOBS" "$@" || failed+=("build (Release)")
if [ ${#failed[@]} -gt 0 ]; then
  printf 'Tests failed in: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "All tests passed in build-test (Debug, sanitizers) and build (Release)."
