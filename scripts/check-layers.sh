#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer than its own, or
# when the client and the simulator include each other's headers, and when the
# dependency line of the top CMakeLists.txt and README.md differ.
#   check-layers.sh [source folder]   (default: the tree this script is in)
# Each folder's layer comes from the table below (the longest matching folder
# wins); an include is placed by the folder of the header it names. Headers that
# are not in the tree (Qt, the system, generated ones) do not count.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Lowest first: a file may include headers of its own layer and of the ones below.
ORDER="platform app protocol data live session ui sim sim-bots programs tools tests"

# Side: the client and the simulator are written apart; "shared" is what both build on.
TABLE='
# folder             layer     side
platform             platform  shared
catalogue            platform  shared
app                  app       shared
protocol             protocol  shared
data                 data      client
live                 live      client
session              session   client
session/ui           ui        client
ui                   ui        client
resources            ui        client
app/widgets          ui        client   # the dialog seam in QMessageBox form: widgets, for windows
sim                  sim       sim
sim/bots             sim-bots  sim
programs/yantolive   programs  client
programs/yanto-sim   programs  sim
repairer             programs  client
runtime/tools        tools     shared   # build-time painters
packaging            tools     shared
bench                tests     shared
fuzz                 tests     shared
tests                tests     shared
'

status=0

# One dependency line, word for word in both places.
line=$(sed -n 's/^# One-way: //p' CMakeLists.txt)
if [ -z "$line" ]; then
  echo "CMakeLists.txt: no '# One-way: ' dependency line" >&2
  status=1
elif ! grep -qF -- "\`$line\`" README.md; then
  echo "README.md: the dependency line differs from CMakeLists.txt's: \`$line\`" >&2
  status=1
fi

find . \( -name .git -o -path './build*' \) -prune -o -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) -print | sed 's|^\./||' | sort |
awk -v order="$ORDER" -v table="$TABLE" '
function folderOf(path) { return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "." }
# The table row of the longest folder that holds dir.
function row(dir,    d) {
  for (d = dir; ; d = folderOf(d)) {
    if (d in layerOf) return d
    if (d !~ /\//) return ""
  }
}
BEGIN {
  n = split(order, names, " ")
  for (i = 1; i <= n; i++) rank[names[i]] = i
  n = split(table, rows, "\n")
  for (i = 1; i <= n; i++) {
    sub(/#.*/, "", rows[i])
    if (split(rows[i], f, " ") < 3) continue
    if (!(f[2] in rank)) { printf "check-layers: layer %s of %s is not in the order\n", f[2], f[1]; bad = 1 }
    layerOf[f[1]] = f[2]; sideOf[f[1]] = f[3]
  }
  n = 0
  while ((getline file < "-") > 0) files[++n] = file
  for (i = 1; i <= n; i++) {
    base = files[i]; sub(/.*\//, "", base)
    if (base ~ /\.(h|hpp)$/) { headers[base] = headers[base] " " files[i] }
  }
  for (i = 1; i <= n; i++) {
    file = files[i]; dir = folderOf(file); own = row(dir)
    if (own == "") {
      if (!(dir in unplaced)) printf "%s: no layer for this folder; give it a row in scripts/check-layers.sh\n", dir
      unplaced[dir] = 1; bad = 1; continue
    }
    lineNo = 0
    while ((getline text < file) > 0) {
      lineNo++
      if (text !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) continue
      name = text; sub(/^[^<"]*[<"]/, "", name); sub(/[>"].*$/, "", name)
      base = name; sub(/.*\//, "", base)
      if (!(base in headers)) continue
      # The header itself: beside the includer first, else the one whose path ends in the name.
      m = split(headers[base], found, " "); target = ""
      for (j = 1; j <= m; j++) if (found[j] == dir "/" name) target = found[j]
      if (target == "") for (j = 1; j <= m; j++)
        if (found[j] == name || substr(found[j], length(found[j]) - length(name)) == "/" name) { target = found[j]; break }
      if (target == "") continue
      theirs = row(folderOf(target))
      if (theirs == "") continue
      if (rank[layerOf[theirs]] > rank[layerOf[own]]) {
        printf "%s:%d: includes %s of layer %s (%s) from layer %s (%s)\n", file, lineNo, name, layerOf[theirs], theirs, layerOf[own], own
        bad = 1
      } else if (sideOf[own] != "shared" && sideOf[theirs] != "shared" && sideOf[own] != sideOf[theirs]) {
        printf "%s:%d: includes %s of the %s (%s) from the %s (%s)\n", file, lineNo, name, sideOf[theirs], theirs, sideOf[own], own
        bad = 1
      }
    }
    close(file)
  }
  exit bad
}' || status=1

if [ "$status" -eq 0 ]; then
  echo "check-layers: every include points down its layers ($ORDER)"
fi
exit "$status"
