#!/usr/bin/env bash
# How closely CBR holds a shared screen to the call's bit rate: builds the
# Release quality program and runs ten seconds of the generated screen
# session (with a moving video window) at 1920x1080, 15 pictures a second,
# CBR at 500, 1,000 and 2,000 kbit/s, and prints target, achieved rate,
# error, PSNR. Exits non-zero when a rate is off by more than 10 %.
#   scripts/screen_rate_quality.sh [WxH] [--sets 2,3,4] [--rates ...] [-v]
# (default: quality sets 2, 3 and 4). Speed figures come from a possibly
# shared machine: indicative only.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh

if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rtcmedia-ccache}"
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
fi
jobs=${RTC_JOBS:-$(nproc)}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRTC_BUILD_TESTS=OFF -DRTC_WERROR=ON >/dev/null
cmake --build build/release -j "$jobs" --target screen_rate_quality -- --quiet

if [ "$#" -eq 0 ]; then
  set -- 1920x1080 --sets 2,3,4
fi
build/release/bench/screen_rate_quality "$@"
