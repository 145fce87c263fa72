#!/bin/sh
# Renders every window and panel in Chinese into docs/screenshots/ and in English
# into docs/screenshots/en/ (same file names), under Xvfb, against the simulator
# in-process: the login window, the main window in each state, the option panels,
# the busy room and the member card, the gift pages, popups and prank widgets.
#   scripts/screenshots.sh [build folder] [language ...]   (default: build-dev zh_cn en)
# A language other than zh_cn goes into docs/screenshots/<language>/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-dev}
case $build in /*) ;; *) build=$root/$build ;; esac
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- zh_cn en

# Several people build on one machine: builds take turns under one lock.
flock /tmp/yanto-build.lock cmake --build "$build" -j2 --target yanto_runtime yanto_catalogue yanto_login_shots \
  yanto_live_panel_shots yanto_options_gallery yanto_room_gallery yanto_gifts_gallery
bin=$build/tests/bin
deploy=$build/deploy
cd "$deploy"
xvfb() { xvfb-run -a -s "-screen 0 1600x1000x24" "$@"; }

for language in "$@"; do
  if [ "$language" = zh_cn ]; then out=$root/docs/screenshots; else out=$root/docs/screenshots/$language; fi
  mkdir -p "$out"
  echo "== $language -> $out"
  xvfb "$bin/yanto_login_shots" "$deploy" "$out" "$language"
  xvfb "$bin/yanto_live_panel_shots" "$out" "$language"
  xvfb "$bin/yanto_options_gallery" "$out" "$language"
  xvfb "$bin/yanto_room_gallery" "$out" "$language"
  xvfb "$bin/yanto_gifts_gallery" "$out" "$language"
done
