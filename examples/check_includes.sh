#!/usr/bin/env bash
# Fails when the example caller includes a header of the library that is not
# installed: the example must build against the package as another project
# would, so it may include its own headers (examples/...), the public
# headers given as arguments, and system or dependency headers.
#   check_includes.sh EXAMPLES_DIR PUBLIC_HEADER...
set -euo pipefail
dir=${1:?examples dir}
shift
declare -A allowed=()
for h in "$@"; do allowed[$h]=1; done
layered='^(platform|support|netate|audio_engine|voice_enhance|transport|video_engine|codecs|media|dataconf)/'
bad=0
while IFS= read -r line; do
  file=${line%%:*}
  inc=$(sed -nE 's/.*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1/p' <<<"${line#*:}")
  if [[ $inc =~ $layered && -z ${allowed[$inc]:-} ]]; then
    echo "check_includes: $file includes $inc, which the package does not install"
    bad=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$dir" --include='*.h' --include='*.cc' \
           --include='*.c' | grep -v "/tests/" | cut -d: -f1,3-)
exit $bad
