#!/usr/bin/env bash
# Installs a build into a fresh prefix and uses it as another project would:
# builds a C program out of the tree with `pkg-config --cflags --libs
# rtcmedia`, runs it, and checks what the prefix holds and what the installed
# library exports.
#
#   check_package.sh BUILD_DIR C_COMPILER PROGRAM.c [EXTRA_CFLAGS...]
#
# EXTRA_CFLAGS carry the sanitizer flags of a sanitizer build (its library
# needs the sanitizer runtimes first in the program).
set -euo pipefail

build=${1:?build dir}
cc=${2:?C compiler}
src=${3:?program source}
shift 3
root="$(cd "$(dirname "$0")/../.." && pwd)"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

pc=$(find "$prefix" -name rtcmedia.pc -print -quit)
if [[ -z $pc ]]; then
  echo "check_package: the install left no rtcmedia.pc" >&2
  exit 1
fi
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir rtcmedia)
if [[ ! -e $libdir/librtcmedia.so ]]; then
  echo "check_package: librtcmedia.so is not in the package's libdir $libdir" >&2
  exit 1
fi

# Nothing internal is installed: every header is one of the public ones and
# includes only other installed headers or system headers.
includedir=$(pkg-config --variable=includedir rtcmedia)
while IFS= read -r header; do
  rel=${header#"$includedir"/}
  while IFS= read -r inc; do
    if [[ ! -e $includedir/$inc ]]; then
      echo "check_package: installed $rel includes \"$inc\", which is not installed" >&2
      exit 1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$header")
done < <(find "$includedir" -type f)

# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Werror "$@" "$src" \
  $(pkg-config --cflags --libs rtcmedia) -Wl,-rpath,"$libdir" -o "$prefix/smoke"
"$prefix/smoke"

mapfile -t headers < <(find "$includedir" -name '*.h')
"$root/scripts/check_exports.sh" "$libdir/librtcmedia.so" "${headers[@]}"
