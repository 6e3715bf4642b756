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
#   2. every sox command line in the source tree is read (wherever a
#      command begins, behind wrappers such as timeout or env and through
#      a variable holding sox): one without -D or -R, or with a random
#      effect but without -R, fails, with its file and line. The scan
#      first judges lines of its own, so a scan that reads too little
#      fails too. This keeps part 1's copies of the command lines and the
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

# A shell line runs sox where a command begins (the line's start, after ;
# & | ( { $( ` !, or a keyword such as then or do), after any assignments
# (LC_ALL=C) and wrappers with their options and numbers (env, timeout 5,
# nice -n 5, ...), as sox, a path ending in /sox, or a variable that holds
# it ("$SOX": a name with sox in it, or one assigned a value naming sox in
# a script). Elsewhere, a string that starts a sox command line ("sox -...",
# "sox '...", "sox " + args, {"sox", ...}).
starts='(^|[;&|({`!]|\$\(|(then|do|else|elif|if|while|until)[[:space:]])'
wrapper='(env|nice|nohup|exec|time|timeout|stdbuf|taskset|ionice|chrt|sudo|xargs)'
wrapped="(($wrapper([[:space:]]+[-0-9][^[:space:]]*)*|[A-Za-z_][A-Za-z0-9_]*=[^[:space:]]*)[[:space:]]+)*"
literal='"sox( [-'"'"'"]|")'
flag='(^|[[:space:]"'"'"'])-[DR]([[:space:]"'"'"']|$)'
seeded='(^|[[:space:]"'"'"'])-R([[:space:]"'"'"']|$)'
random_effect='(^|[^[:alnum:]_])((white|pink|brown|tpdf)?noise|dither)([^[:alnum:]_]|$)'

# scan_tree DIR FILE...: reads the sox command lines of FILEs (paths
# relative to DIR); every one without -D or -R, or with a random effect but
# without -R, goes to scan_faults as FILE:LINE: why: code. scan_read counts
# the lines read.
scan_tree() {
  local dir=$1
  shift
  scan_faults=()
  scan_read=0
  local scripts=() others=() f
  for f in "$@"; do
    if [[ $f == *.sh ]]; then scripts+=("$f"); else others+=("$f"); fi
  done
  # The variables that hold sox.
  local names
  names=$( (cd "$dir" && { [ ${#scripts[@]} -eq 0 ] || grep -ohE \
    '[A-Za-z_][A-Za-z0-9_]*=["'"'"']?(\$\((command -v|which) |\$\{[A-Za-z_][A-Za-z0-9_]*:-)?([^[:space:]"'"'"'$]*/)?sox["'"'"')}]*([[:space:];]|$)' \
    -- "${scripts[@]}" || true; }) | sed 's/=.*//' | sort -u | paste -sd'|')
  local variable="([A-Za-z_][A-Za-z0-9_]*)?[Ss][Oo][Xx][A-Za-z0-9_]*${names:+|$names}"
  local program="[\"']?([^[:space:]\"'\$=]*/)?sox[\"']?|\"?\\\$\\{?($variable)\\}?\"?"
  local shell_run="$starts[[:space:]]*$wrapped($program)([[:space:]]|$)"
  # One grep per kind over all files (a process per file took minutes on a
  # busy machine); grep prints FILE:LINE:TEXT.
  local hits
  hits=$(cd "$dir" && {
    [ ${#scripts[@]} -eq 0 ] || grep -snHE -- "sox|\\\$\\{?($variable)([^A-Za-z0-9_]|$)" "${scripts[@]}" || true
    [ ${#others[@]} -eq 0 ] || grep -snHE -- "$literal" "${others[@]}" || true
  })
  local hit file rest number code
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}
    rest=${hit#*:}
    number=${rest%%:*}
    code=${rest#*:}
    code=${code#"${code%%[![:space:]]*}"}
    case $code in '#'* | '//'* | '*'*) continue ;; esac
    if [[ $file == *.sh ]]; then
      [[ $code =~ $shell_run || $code =~ $literal ]] || continue
    fi
    scan_read=$((scan_read + 1))
    if ! [[ $code =~ $flag ]]; then
      scan_faults+=("$file:$number: sox dithers at random here (give it -D, or -R for a random effect): $code")
    elif [[ $code =~ $random_effect ]] && ! [[ $code =~ $seeded ]]; then
      scan_faults+=("$file:$number: a random effect needs -R, sox's fixed seed: $code")
    fi
  done <<<"$hits"
}

# The scan's own test: lines that run sox in every form the scan knows, with
# and without their flag, and lines that only name it.
fixture=$work/scan_fixture
mkdir -p "$fixture"
cat >"$fixture/runs.sh" <<'SH'
sox -n a.wav synth 1 sine 440
timeout 5 sox -n b.wav synth 1 sine 440
SOX=$(command -v sox)
"$SOX" -n c.wav synth 1 sine 440
env LC_ALL=C sox -n d.wav trim 0 1
x=$(nice -n 5 /usr/bin/sox -n e.wav trim 0 1)
[ -f f.wav ] || LC_ALL=C "${SOX}" -n f.wav trim 0 1
player=sox
$player -n g.wav trim 0 1
sox -D -n h.wav synth 1 whitenoise
sox -D -n ok1.wav trim 0 1
timeout 5 sox -R -n ok2.wav synth 1 pinknoise
"$SOX" -D -n ok3.wav trim 0 1
env LC_ALL=C sox -D -n ok4.wav trim 0 1
command -v sox >/dev/null
  libisal-dev tshark sox espeak-ng
echo "sox is missing"
for tool in sox espeak-ng cmp; do :; done
SH
cat >"$fixture/runs.cc" <<'CC'
RunQuiet({"sox", "-n", path, "trim", "0", "1"});
system(("sox -D -R " + args).c_str());
CC
# runs.sh lines 1, 2, 4, 5, 6, 7, 9 and 10 and runs.cc line 1 are faults;
# runs.sh 11 to 14 and runs.cc 2 are read and pass; the rest only name sox.
scan_tree "$fixture" runs.sh runs.cc
found=$(printf '%s\n' "${scan_faults[@]}" | cut -d: -f1,2 | paste -sd' ')
wanted="runs.sh:1 runs.sh:2 runs.sh:4 runs.sh:5 runs.sh:6 runs.sh:7 runs.sh:9 runs.sh:10 runs.cc:1"
if [ "$found" != "$wanted" ] || [ "$scan_read" != 14 ]; then
  failures+=("the scan of sox command lines misjudged its own test: faults at '$found' (wanted '$wanted'), $scan_read lines read (wanted 14)")
else
  echo "the scan of sox command lines judges its own test lines"
fi

cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files --cached --others --exclude-standard)
else
  files=$(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||')
fi
# This file's own copies are checked by part 1.
files=$(grep -E '\.(sh|cc|h|py|cmake)$|(^|/)CMakeLists\.txt$' <<<"$files" |
  grep -vxF tests/test_audio_repeatable.sh || true)
mapfile -t tree_files <<<"$files"
scan_tree "$root" "${tree_files[@]}"
failures+=("${scan_faults[@]}")
echo "sox command lines in the tree: $scan_read read"

if [ ${#failures[@]} -gt 0 ]; then
  printf 'FAIL: %s\n' "${failures[@]}"
  exit 1
fi
echo "test audio: the same bytes on every run"
