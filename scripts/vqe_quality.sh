#!/usr/bin/env bash
# Quality figures of the voice enhancement as a caller hears it: generates
# two talkers (espeak-ng) and pink noise (sox) at 16 and 48 kHz, builds the
# Release quality program and prints its table (ERLE, double-talk SNR with
# its split into damage to the near talker and residual echo, re-convergence
# time, noise reduction, CPU per frame) and, for "stages", the double-talk
# figures with the pipeline cut after each stage.
#   scripts/vqe_quality.sh [aec|full|nr|stages ...]   (default: aec full stages)
# CPU figures come from the Release build on a possibly shared machine:
# indicative only.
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
cmake --build build/release -j "$jobs" --target vqe_quality -- --quiet

data=build/vqe_quality_data
mkdir -p "$data"
far_text="The quarterly numbers look better than we feared. Sales in the north rose \
by six percent, and the new service reached three thousand customers in its \
first month. Shipping costs are still a concern, so I would like the team to \
review every contract before the end of the summer. Please send me your \
notes by Friday, and we will meet again next week to decide."
near_text="Thanks, that sounds reasonable. I have a question about the shipping \
contracts, though. Several of them renew automatically in July, and two \
suppliers have already asked for higher prices. Should we start talking to \
other carriers now, or wait until the review is finished? I can prepare a \
short comparison of the options this afternoon."
if [ ! -f "$data/far.wav" ]; then
  espeak-ng -v en+m3 -s 150 -w "$data/far.wav" "$far_text"
  espeak-ng -v en+f4 -s 160 -w "$data/near.wav" "$near_text"
fi
# sox would add random dither to each file: -D leaves it out of the speech
# and -R gives the noise sox's fixed seed, so the figures are the same on
# every run.
for rate in 16000 48000; do
  for who in far near; do
    sox -D -q "$data/$who.wav" -r "$rate" -b 16 -c 1 -e signed -t raw "$data/${who}_$rate.raw" norm -3
  done
  sox -R -q -n -r "$rate" -b 16 -c 1 -e signed -t raw "$data/pink_$rate.raw" synth 20 pinknoise vol 0.5
done

build/release/bench/vqe_quality "$data" "$@"
