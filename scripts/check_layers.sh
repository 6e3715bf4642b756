#!/usr/bin/env bash
# Fails when a subsystem directory includes a header of a directory above it,
# or of a neighbour on its own level. The engine reaches the network
# adaptation through the procedure the adaptation registers, never by include;
# what two neighbours both need moves down to the level under both. This
# check keeps that picture true as the tree grows.
#
#   scripts/check_layers.sh [source root]     (default: this checkout)
#
# Prints every offending include as "file:line: <from> includes <to>: <line>"
# and exits 1 when there is one, 0 when the tree is clean.
#
# Only quoted or angled includes whose first path component names a layered
# directory are checked; system and dependency headers are ignored. The
# top-level tests/, bench/ and fuzz/ folders reach across subsystems on
# purpose and may include anything; a subsystem's own tests/ and testing/
# folders belong to it and follow its rules.
set -euo pipefail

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

level_table=""
dirs=()
for i in "${!layers[@]}"; do
  for dir in ${layers[$i]}; do
    level_table+="$dir=$i "
    [[ -d $dir ]] && dirs+=("$dir")
  done
done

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

    from = file
    sub(/\/.*/, "", from)

    target = text
    sub(/^[^<"]*[<"]/, "", target)
    sub(/\/.*/, "", target)
    if (!(target in level) || target == from) next

    if (level[target] > level[from] || level[target] == level[from]) {
      sub(/^[[:space:]]+/, "", text)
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
