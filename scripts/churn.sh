#!/usr/bin/env bash
# A client that makes call after call, judged as an application sees it:
# builds the session churn program (tests/session_churn) for Release in
# build/release and runs ROUNDS rounds in one process, each creating two
# sessions, a video call between them with their cameras and self-views,
# and deleting them; of every three rounds one has no extra RTCP, one
# hands each session 1,000 extra receiver reports a second and one 20,000
# (as many as the machine manages). The layer's logs are on, in the output
# folder, as a client keeps them. It prints each round's resident memory,
# the allocator's live bytes, threads and descriptors, and fails when after
# the warm-up round any of them grew (memory: by more than 4 MB), or when a
# round failed.
#
#   scripts/churn.sh [ROUNDS]          (default 500; about 20 minutes)
#
# RTC_CHURN_WARMUP sets the warm-up round (default 20: the layer's and the
# software GL driver's caches fill in the first rounds), RTC_CHURN_LOGS=0
# turns the layer's logs off, RTC_CHURN_OUT the output folder (default
# build/churn: the logs and the table, table.txt). RTC_JOBS caps the build's
# jobs (default 2). The calls run in real time; pin it to a few cores on a
# shared machine: `taskset -c 4-7 scripts/churn.sh`.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

rounds=${1:-500}
warmup=${RTC_CHURN_WARMUP:-20}
if ! [[ $rounds =~ ^[0-9]+$ && $warmup =~ ^[0-9]+$ ]] || ((warmup < 1 || rounds <= warmup)); then
  echo "churn.sh: ROUNDS and RTC_CHURN_WARMUP must be whole numbers, the warm-up 1 or more and below ROUNDS" >&2
  exit 2
fi

if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rtcmedia-ccache}"
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRTC_BUILD_TESTS=ON \
  -DRTC_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j "${RTC_JOBS:-2}" --target session_churn >/dev/null

out=${RTC_CHURN_OUT:-build/churn}
rm -rf "$out"
mkdir -p "$out"
cd "$out"
logs=()
[ "${RTC_CHURN_LOGS:-1}" = 0 ] || logs=(--logs "$PWD/logs")
# The layer writes its error logs into the working folder until its log
# folder is set: the output folder is the working folder.
"$root/build/release/tests/session_churn" --rounds "$rounds" --rtcp-rates 0,1000,20000 \
  --judge "$warmup" "${logs[@]}" | tee table.txt
