#!/bin/sh
# Renders the main live window in each state (closed, choosing, open as anchor,
# open as host, summary) under Xvfb into docs/screenshots/live_*.png, or into
# docs/screenshots/<language>/ when a language (en, tw_cn) is given.
#   scripts/screenshots-live.sh [build folder] [language]   (default: build-dev)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-dev}
case $build in /*) ;; *) build=$root/$build ;; esac
flock /tmp/yanto-build.lock cmake --build "$build" -j2 --target yanto_live_panel_shots yanto_runtime yanto_catalogue
out=$root/docs/screenshots${2:+/$2}
mkdir -p "$out"
deploy=$build/deploy
cd "$deploy"
xvfb-run -a -s "-screen 0 1600x1000x24" "$build/tests/bin/yanto_live_panel_shots" "$out" ${2:+"$2"}
