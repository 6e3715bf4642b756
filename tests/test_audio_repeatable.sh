#!/usr/bin/env bash
# Test audio is the same bytes on every run. sox adds random dither whenever
# it writes samples of fewer bits than it computed (a converted voice, a
# tone, silence) unless given -D (no dither) or -R (its fixed seed, which an
# effect random in itself needs: synth's noises, the dither effect); a
# figure measured on such an input moved by chance from run to run. Two
# parts:
#   1. every kind of input the tests, the example caller and the scripts
#      make is made twice with their command line and the two compared
#      byte for byte; espeak-ng's speech too, in every voice they use;
#   2. every sox command line in the source tree is read: one without -D
#      or -R, or with a random effect but without -R, fails, with its file
#      and line. This keeps part 1's copies of the command lines and the
#      real ones from parting (the C++ tests run sox through
#      support/testing/test_audio.h, the scripts and the example
#      caller each name it on their own line).
#   test_audio_repeatable.sh SOURCE_ROOT
set -euo pipefail
root=$(cd "${1:?usage: test_audio_repeatable.sh SOURCE_ROOT}" && pwd)
for tool in sox espeak-ng cmp; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (scripts/deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=()

# twice WHAT FILE COMMAND...: runs COMMAND, in which OUTFILE stands for the
# output file named FILE, once in each of two folders and compares the two.
twice() {
  local what=$1 file=$2 run
  shift 2
  for run in 1 2; do
    mkdir -p "$work/$run"
    if ! "${@//OUTFILE/$work/$run/$file}" >"$work/$run/log" 2>&1; then
      failures+=("$what: the command failed: $(head -c 300 "$work/$run/log")")
      return 0
    fi
  done
  if cmp "$work/1/$file" "$work/2/$file" >"$work/cmp" 2>&1; then
    echo "same bytes twice: $what"
  else
    failures+=("$what: two runs differ ($(cat "$work/cmp"))")
  fi
}

# ---- 1. each kind of input, made twice ----------------------------------------

text="The quick brown fox jumps over the lazy dog. Sales rose by six percent."
# espeak-ng, in the voices and rates of the tests and scripts.
twice "espeak-ng -v en+m3 -s 150 (echo canceller's double talk; quality script's far talker)" \
  e1.wav espeak-ng -v en+m3 -s 150 -w OUTFILE "$text"
twice "espeak-ng -v en+f4 -s 150 (echo canceller's double talk)" \
  e2.wav espeak-ng -v en+f4 -s 150 -w OUTFILE "$text"
twice "espeak-ng -v en+f4 -s 160 (quality script's near talker)" \
  e3.wav espeak-ng -v en+f4 -s 160 -w OUTFILE "$text"
twice "espeak-ng -v en-gb+f3 -s 150 (echo canceller's call start; example caller's side B)" \
  e4.wav espeak-ng -v en-gb+f3 -s 150 -w OUTFILE "$text"
twice "espeak-ng -v en-us+m3 -s 150 (echo canceller's call start; example caller's side A)" \
  e5.wav espeak-ng -v en-us+m3 -s 150 -w OUTFILE "$text"
twice "espeak-ng -s 150 (call rig: device-to-device and media call tests)" \
  e6.wav espeak-ng -s 150 -w OUTFILE "$text"
twice "espeak-ng -v en-us+m3 (UDP call test, side A)" \
  e7.wav espeak-ng -v en-us+m3 -w OUTFILE "$text"
twice "espeak-ng -v en-gb+f3 (UDP call test, side B)" \
  e8.wav espeak-ng -v en-gb+f3 -w OUTFILE "$text"

# The speech the conversions below start from, and a 44.1 kHz stereo file
# as the compressed-file tests make and then resample.
speech=$work/speech.wav
espeak-ng -s 150 -w "$speech" "$text"
stereo=$work/stereo.wav
sox -D -R -n -r 44100 -b 16 -c 2 "$stereo" synth 0.5 sine 200-3000 sine 500 remix 1 2 gain -3

# The C++ tests (support/testing/test_audio.h runs sox -D -R).
twice "speech to 16 kHz raw at -3 dBFS (echo canceller's Speech16k)" \
  s16k.raw sox -D -R -q "$speech" -r 16000 -b 16 -c 1 -e signed -t raw OUTFILE norm -3
for rate in 16000 44100 48000; do
  twice "speech to a $rate Hz WAV (call rig's MakeSpeech)" \
    "rig$rate.wav" sox -D -R "$speech" -r "$rate" -c 1 -b 16 OUTFILE
done
for rate in 44100 22050; do
  twice "$rate Hz stereo tones (WAV file tests)" "tones$rate.wav" \
    sox -D -R -n -r "$rate" -b 16 -c 2 OUTFILE synth 1 sine 440 sine 1000 remix 1 2
done
twice "44.1 kHz stereo sweep (compressed-file tests)" sweep44.wav \
  sox -D -R -n -r 44100 -b 16 -c 2 OUTFILE synth 0.5 sine 200-3000 sine 500 remix 1 2 gain -3
twice "8 kHz mono sweep (compressed-file tests)" sweep8.wav \
  sox -D -R -n -r 8000 -b 16 -c 1 OUTFILE synth 0.5 sine 200-3500 gain -3
twice "44.1 kHz stereo loop (compressed-file tests)" loop.wav \
  sox -D -R -n -r 44100 -b 16 -c 2 OUTFILE synth 0.2 sine 300 sine 700 gain -3
twice "8 kHz mono tone (compressed-file tests)" tone8.wav \
  sox -D -R -n -r 8000 -b 16 -c 1 OUTFILE synth 0.1 sine 400
twice "44.1 kHz stereo tone (compressed-file tests)" tone44.wav \
  sox -D -R -n -r 44100 -b 16 -c 2 OUTFILE synth 0.3 sine 600 sine 600
twice "16 kHz mono tone (compressed-file tests)" tone16.wav \
  sox -D -R -n -r 16000 -b 16 -c 1 OUTFILE synth 0.1 sine 400
twice "16 kHz 24-bit tone (compressed-file tests)" wide.wav \
  sox -D -R -n -r 16000 -b 24 -c 1 OUTFILE synth 0.1 sine 400
twice "44.1 kHz stereo resampled to 16 kHz mono (compressed-file tests' reference)" ref.wav \
  sox -D -R "$stereo" -r 16000 -c 1 OUTFILE

# The example caller's speech (examples/loopback_call/speech.cc) and the
# UDP call test's: the text repeated to the call's length and cut there.
twice "speech repeated and cut at the device rate (example caller; UDP call test)" \
  repeat.wav sox -D "$speech" -r 44100 -c 1 -b 16 OUTFILE repeat 3 trim 0 5
# The scripts.
twice "silence at the device rate (demo's echo call)" silent.wav \
  sox -D -q -n -r 44100 -c 1 -b 16 OUTFILE trim 0 14
twice "silence at the device rate (echo call test)" silence.wav \
  sox -D -n -r 44100 -c 1 -b 16 OUTFILE trim 0 8
twice "8 kHz mono tone (bad-input call test)" narrow.wav \
  sox -D -n -r 8000 -c 1 -b 16 OUTFILE synth 1 sine 440
twice "stereo tone at the device rate (bad-input call test)" stereo_tone.wav \
  sox -D -n -r 44100 -c 2 -b 16 OUTFILE synth 1 sine 440
for rate in 16000 48000; do
  twice "speech to $rate Hz raw at -3 dBFS (quality script)" "q$rate.raw" \
    sox -D -q "$speech" -r "$rate" -b 16 -c 1 -e signed -t raw OUTFILE norm -3
  twice "pink noise at $rate Hz (quality script)" "pink$rate.raw" \
    sox -R -q -n -r "$rate" -b 16 -c 1 -e signed -t raw OUTFILE synth 20 pinknoise vol 0.5
done

# ---- 2. every sox command line in the tree carries its flag -------------------

cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files --cached --others --exclude-standard)
else
  files=$(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||')
fi
# This file's own copies are checked by part 1.
files=$(grep -E '\.(sh|cc|h|py|cmake)$|(^|/)CMakeLists\.txt$' <<<"$files" |
  grep -vxF tests/test_audio_repeatable.sh || true)
# A shell line that runs sox, or a string that starts a sox command line
# ("sox -...", "sox '...", "sox " + args, {"sox", ...}).
shell_run='(^|[;&|({]|\$\(|(then|do|else|exec|time)[[:space:]])[[:space:]]*sox[[:space:]]'
literal='"sox( [-'"'"'"]|")'
flag='(^|[[:space:]"'"'"'])-[DR]([[:space:]"'"'"']|$)'
seeded='(^|[[:space:]"'"'"'])-R([[:space:]"'"'"']|$)'
random_effect='(^|[^[:alnum:]_])((white|pink|brown|tpdf)?noise|dither)([^[:alnum:]_]|$)'
# One grep over all files (a process per file took minutes on a busy
# machine); grep prints FILE:LINE:TEXT.
hits=$( {
  grep -E '\.sh$' <<<"$files" | xargs -r -d '\n' grep -snHE -- "$shell_run|$literal" || true
  grep -vE '\.sh$' <<<"$files" | xargs -r -d '\n' grep -snHE -- "$literal" || true
} )
lines=0
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  file=${hit%%:*}
  rest=${hit#*:}
  number=${rest%%:*}
  code=${rest#*:}
  code=${code#"${code%%[![:space:]]*}"}
  case $code in '#'* | '//'* | '*'*) continue ;; esac
  lines=$((lines + 1))
  if ! [[ $code =~ $flag ]]; then
    failures+=("$file:$number: sox dithers at random here (give it -D, or -R for a random effect): $code")
  elif [[ $code =~ $random_effect ]] && ! [[ $code =~ $seeded ]]; then
    failures+=("$file:$number: a random effect needs -R, sox's fixed seed: $code")
  fi
done <<<"$hits"
echo "sox command lines in the tree: $lines read"

if [ ${#failures[@]} -gt 0 ]; then
  printf 'FAIL: %s\n' "${failures[@]}"
  exit 1
fi
echo "test audio: the same bytes on every run"
