#!/usr/bin/env bash
# How closely the H.264 encoder's constant-rate control holds a call's bit
# rate and what quality it buys: builds the Release quality program and
# runs 20 s of a generated 1280x720 camera-like pan at 300, 800, 1,500 and
# 2,000 kbit/s (every 5 s window within 10 % of the target), the same
# content as I pictures only at 1,500 and 3,000 kbit/s (within 15 %), and
# a 640x360 text editor being typed into and scrolled and a denser page
# scrolled a line at a time, each at 300, 600 and 1,200 kbit/s (at least
# 31, 34 and 42 dB over the run and over its first 2 s). Prints target,
# achieved rate per run and per 5 s window, error, PSNR (run and first
# 2 s) and speed; exits non-zero when a check fails.
#   scripts/h264_rate_quality.sh [pan] [ionly] [text] [dense] [--rates ...] [--seconds 20] [--rc 0] [--peak 3] [-v]
# Speed figures come from a possibly shared machine: indicative only.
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
cmake --build build/release -j "$jobs" --target h264_rate_quality -- --quiet
build/release/bench/h264_rate_quality "$@"
