#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer in build/fuzz and runs
# each one for a while on its corpus. New inputs that libFuzzer finds are
# written to build/fuzz/found/<target>/, and a crashing input to
# build/fuzz/found/<target>/crash-*; copy a crashing one into
# fuzz/corpus/<target>/ once it is fixed so the replay test guards it.
#   scripts/fuzz.sh [seconds per target] [target name filters]
# The filters are substrings separated by commas: a target runs when its
# name holds one of them (none given: every target).
# RTC_JOBS caps the build's parallel jobs (the machine may be shared);
# RTC_FUZZ_PROCS runs that many targets at once (default 1).
# Prints one line per target (executions, edges reached, result) at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
filter=${2:-}

scripts/deps.sh fuzz
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rtcmedia-ccache}"
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
jobs=${RTC_JOBS:-$(nproc)}
# The libraries compile in batches as in the test build: one by one, a
# cold fuzz build (about a thousand sources) took the better part of two
# hours on a shared machine.
cmake -S . -B build/fuzz -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DRTC_SANITIZE=ON -DRTC_FUZZ=ON -DRTC_BUILD_TESTS=OFF -DRTC_BUILD_BENCH=OFF \
  -DRTC_UNITY_BUILD=ON -DRTC_WERROR=ON >/dev/null

procs=${RTC_FUZZ_PROCS:-1}
IFS=',' read -r -a filters <<<"$filter"

selected() {
  [ ${#filters[@]} -eq 0 ] && return 0
  local f
  for f in "${filters[@]}"; do
    [[ -n "$f" && "$1" == *"$f"* ]] && return 0
  done
  return 1
}

# Runs one target and writes its summary line to build/fuzz/<name>.result.
run_target() {
  local name=$1
  local found="build/fuzz/found/$name" log="build/fuzz/$name.log" rc=0
  mkdir -p "$found"
  echo "fuzz: $name for ${seconds}s"
  build/fuzz/fuzz/"$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$found/" "$found" "fuzz/corpus/$name" >"$log" 2>&1 || rc=$?
  local execs edges
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  edges=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
  if [ "$rc" -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|runtime error' "$log" | head -n 5 >&2 || true
    echo "$name: FAILED (exit $rc) after ${execs:-?} executions, ${edges:-?} edges; see $log" >"build/fuzz/$name.result"
  else
    echo "$name: ${execs:-?} executions, ${edges:-?} edges" >"build/fuzz/$name.result"
  fi
}

names=()
for src in fuzz/*_fuzz.cc; do
  name=$(basename "$src" .cc)
  selected "$name" && names+=("$name")
done
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no target matches '$filter'" >&2
  exit 2
fi
# Only the selected targets are built: a run over one area does not wait
# for every other area's libraries.
cmake --build build/fuzz -j "$jobs" --target "${names[@]}"

for name in "${names[@]}"; do
  rm -f "build/fuzz/$name.result"
  while [ "$(jobs -rp | wc -l)" -ge "$procs" ]; do wait -n || true; done
  run_target "$name" &
done
wait

status=0
for name in "${names[@]}"; do
  line=$(cat "build/fuzz/$name.result" 2>/dev/null || echo "$name: FAILED (no result)")
  [[ "$line" == *FAILED* ]] && status=1
  echo "fuzz: $line"
done
exit $status
