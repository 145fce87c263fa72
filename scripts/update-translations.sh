#!/usr/bin/env bash
# Refreshes translations/*.ts from the texts of the windows: every tr() and
# translate() in the sources and every translatable text of the forms under
# ui/, session/, app/, repairer/ and live/ (the engine's message boxes). New
# texts come in unfinished, and the build refuses unfinished entries until
# somebody translates them; texts no longer in the sources are dropped.
#   scripts/update-translations.sh            all languages
#   LUPDATE=/path/to/lupdate scripts/...      another lupdate
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
lupdate=${LUPDATE:-lupdate}

dirs=()
for d in ui session app repairer live platform/updater platform/crashreport; do
  [ -d "$d" ] && dirs+=("$d")
done

# Source texts are Chinese (simplified); one .ts per target language.
declare -A target=([tw_cn]=zh_TW [en]=en)
for code in tw_cn en; do
  "$lupdate" -silent -locations none -no-obsolete -no-ui-lines \
    -extensions cpp,h,ui \
    -source-language zh_CN -target-language "${target[$code]}" \
    "${dirs[@]}" -ts "translations/YantoLive_${code}.ts"
done
echo "translations/YantoLive_tw_cn.ts and translations/YantoLive_en.ts refreshed"
