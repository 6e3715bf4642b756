#!/usr/bin/env bash
# Fails when a subsystem directory includes a header of a directory above it,
# or of a neighbour on its own level. The engine reaches the network
# adaptation through the procedure the adaptation registers, never by include;
# what two neighbours both need moves down to the level under both. This
# check keeps that picture true as the tree grows.
#
#   scripts/check_layers.sh [source root]             the include graph
#   scripts/check_layers.sh --readme [source root]    the README's map
#
# Prints every offending include as "file:line: <from> includes <to>: <line>"
# and exits 1 when there is one, 0 when the tree is clean.
#
# Only quoted or angled includes whose first path component names a layered
# directory or one of the top folders are checked; system and dependency
# headers are ignored. Tests are checked like the code they test: a
# subsystem's own tests/ and testing/ folders belong to it and follow its
# rules. The top folders (tests/, bench/, fuzz/) stand above every layer:
# they reach across subsystems on purpose and may include anything, and no
# subsystem includes them (a helper two subsystems' tests share moves down
# into the testing/ folder of the lower one). Product code (anything outside
# a tests/ or testing/ folder) includes no test header at all.
#
# With --readme the map at the top of README.md is compared with the order
# below: its table of layers must name the same folders on the same levels,
# and its table of folders must have one row per top-level folder of the
# checkout, the layered ones in layer order.
set -euo pipefail

mode=includes
if [[ ${1:-} == --readme ]]; then
  mode=readme
  shift
fi
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# The layers, lowest first. Directories on one line stand on one level and do
# not include each other. This is the only place the order is written.
layers=(
  "platform"
  "support"
  "transport voice_enhance codecs"
  "audio_engine"
  "netate"
  "video_engine"
  "media"
  "dataconf"
  "examples"
)
# Above every layer: may include anything, included by no layer.
top="tests bench fuzz"

level_table=""
dirs=()
for i in "${!layers[@]}"; do
  for dir in ${layers[$i]}; do
    level_table+="$dir=$i "
    [[ -d $dir ]] && dirs+=("$dir")
  done
done
for dir in $top; do level_table+="$dir=${#layers[@]} "; done

if [[ $mode == readme ]]; then
  readme=README.md
  [[ -f $readme ]] || { echo "check_layers: no $readme under $PWD" >&2; exit 2; }
  # The checkout's top-level folders: those git knows when this is a clone,
  # otherwise those on disk (build folders and hidden ones aside).
  if folders=$(git ls-files 2>/dev/null | awk -F/ 'NF > 1 && $1 !~ /^\./ { print $1 }' | sort -u) &&
     [[ -n $folders ]]; then :; else
    folders=$(find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*' -printf '%f\n' | sort)
  fi
  layer_lines=$(printf '%s\n' "${layers[@]}")
  awk -v table="$level_table" -v layer_lines="$layer_lines" -v top="$top" -v folders="$folders" '
    function fail(msg) { printf "check_layers: README.md map: %s\n", msg; bad++ }
    # The backticked top-level folder names of a cell, space-separated.
    function names(cell,   out, rest, m) {
      out = ""
      rest = cell
      while (match(rest, /`[a-z_0-9]+\/`/)) {
        m = substr(rest, RSTART + 1, RLENGTH - 3)
        out = out (out == "" ? "" : " ") m
        rest = substr(rest, RSTART + RLENGTH)
      }
      return out
    }
    BEGIN {
      n = split(layer_lines, want, "\n")
      split(table, pairs, " ")
      for (i in pairs) { split(pairs[i], kv, "="); level[kv[1]] = kv[2] }
      nf = split(folders, fl, "\n")
      for (i = 1; i <= nf; i++) if (fl[i] != "") present[fl[i]] = 1
      inmap = 0; rows = 0; last = -1; bad = 0
    }
    /^## / { inmap = ($0 == "## Map"); next }
    !inmap || !/^\|/ { next }
    {
      split($0, cell, "|")
      key = cell[2]; gsub(/^[[:space:]]+|[[:space:]]+$/, "", key)
      if (key ~ /^[0-9]+$/) {
        rows++
        got = names(cell[3])
        if (key != rows) fail("layer row " key " where layer " rows " was due")
        else if (rows > n) fail("layer " key " (" got ") is not in scripts/check_layers.sh")
        else if (got != want[rows]) fail("layer " key " names \"" got "\", scripts/check_layers.sh \"" want[rows] "\"")
      } else if (key == "top") {
        seen_top = 1
        if (names(cell[3]) != top) fail("the top row names \"" names(cell[3]) "\", scripts/check_layers.sh \"" top "\"")
      } else if (key ~ /^`[a-z_0-9]+\/`$/) {
        f = substr(key, 2, length(key) - 3)
        if (f in row) fail("two rows for " f "/")
        row[f] = 1
        if (!(f in present)) fail("a row for " f "/, which is not a folder of the checkout")
        if ((f in level) && level[f] < n) {
          if (level[f] < last) fail(f "/ comes after a folder of a higher layer")
          last = level[f]
        }
      }
    }
    END {
      if (rows != n) fail(rows " layer rows, scripts/check_layers.sh has " n " layers")
      if (!seen_top) fail("no row \"top\" for " top)
      for (f in present) if (!(f in row)) fail("no row for the folder " f "/")
      if (bad > 0) {
        print "check_layers: the README map disagrees with the layer order (fix the map or the layers above)" > "/dev/stderr"
        exit 1
      }
    }
  ' "$readme"
  exit
fi

if [[ ${#dirs[@]} -eq 0 ]]; then
  echo "check_layers: no layered directory under $PWD" >&2
  exit 2
fi

# grep prints "file:line:text" (and exits 1 when nothing matches, which is
# fine); awk maps both ends to their level.
{ grep -rnE --include='*.h' --include='*.hpp' --include='*.inc' \
     --include='*.c' --include='*.cc' --include='*.cpp' \
     '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^">]+/' "${dirs[@]}" ||
  [[ $? -eq 1 ]]; } |
awk -v table="$level_table" '
  BEGIN {
    n = split(table, pairs, " ")
    for (i = 1; i <= n; i++) {
      split(pairs[i], kv, "=")
      level[kv[1]] = kv[2]
    }
    bad = 0
  }
  {
    colon1 = index($0, ":")
    file = substr($0, 1, colon1 - 1)
    rest = substr($0, colon1 + 1)
    colon2 = index(rest, ":")
    line = substr(rest, 1, colon2 - 1)
    text = substr(rest, colon2 + 1)
    sub(/^[[:space:]]+/, "", text)

    from = file
    sub(/\/.*/, "", from)

    path = text
    sub(/^[^<"]*[<"]/, "", path)
    sub(/[">].*/, "", path)
    target = path
    sub(/\/.*/, "", target)
    if (!(target in level)) next

    if (file !~ /\/(tests|testing)\// && path ~ /(^|\/)(tests|testing)\//) {
      printf "%s:%s: product code of %s includes a test header: %s\n", file, line, from, text
      bad++
    } else if (target != from && level[target] >= level[from]) {
      printf "%s:%s: %s includes %s: %s\n", file, line, from, target, text
      bad++
    }
  }
  END {
    if (bad > 0) {
      printf "check_layers: %d include(s) against the layer order\n", bad > "/dev/stderr"
      exit 1
    }
  }
'
