#!/usr/bin/env bash
# Runs the random application (tests/exercise) for SECONDS: round after
# round, each with a new seed unless SEED is given (then that seed's choices
# are replayed round after round). Under AddressSanitizer and UBSan in
# build/test (configured as scripts/test.sh configures it), or under
# ThreadSanitizer in build/tsan with --tsan (as scripts/tsan.sh does, with
# its suppressions). Exits non-zero on any failure: a broken invariant, a
# sanitizer report, a leak at exit, a call that did not return (its stacks
# are printed). The run's output goes to build/<dir>/exercise/run.log too.
#   scripts/exercise.sh [--tsan] SECONDS [SEED] [-- exercise options]
# RTC_JOBS caps the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tsan=0
if [ "${1:-}" = "--tsan" ]; then
  tsan=1
  shift
fi
seconds=${1:?usage: scripts/exercise.sh [--tsan] SECONDS [SEED] [-- exercise options]}
shift
seed=""
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  seed=$1
  shift
fi
[ "${1:-}" = "--" ] && shift
extra=("$@")

if [ $tsan = 1 ]; then scripts/deps.sh tsan; else scripts/deps.sh; fi
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rtcmedia-ccache}"
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
jobs=${RTC_JOBS:-$(nproc)}

if [ $tsan = 1 ]; then
  dir=build/tsan
  flags="-O1 -g -fsanitize=thread -fno-omit-frame-pointer"
  cmake -S . -B $dir -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RtcTsan \
    -DCMAKE_C_FLAGS_RTCTSAN="$flags" -DCMAKE_CXX_FLAGS_RTCTSAN="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DRTC_SANITIZE=OFF -DRTC_BUILD_BENCH=OFF >/dev/null
else
  dir=build/test
  if [ -f $dir/CMakeCache.txt ] &&
     ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' $dir/CMakeCache.txt; then
    rm -rf $dir/CMakeCache.txt $dir/CMakeFiles
  fi
  cmake -S . -B $dir -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RtcTest \
    -DCMAKE_C_FLAGS_RTCTEST="-O1 -g1" \
    -DCMAKE_CXX_FLAGS_RTCTEST="-O1 -g1" \
    -DRTC_TEST_CODE_FLAGS=-O0 -DRTC_COMPUTE_TEST_CODE_FLAGS=-O0 \
    -DRTC_UNITY_BUILD=ON \
    -DRTC_SANITIZE=ON >/dev/null
fi
cmake --build $dir -j "$jobs" --target exercise

# The options scripts/test.sh and scripts/tsan.sh run the tests with; a
# report ends the run at once (the exerciser prints its seed and last calls
# first), and every report is a failure.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan_suppressions.txt}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1 report_thread_leaks=1 halt_on_error=1 suppressions=$root/scripts/tsan_suppressions.txt}"
mkdir -p $dir/exercise
log=$dir/exercise/run.log
args=(--seconds "$seconds")
[ -n "$seed" ] && args+=(--seed "$seed")
# A call under ThreadSanitizer takes several times as long.
[ $tsan = 1 ] && args+=(--call-bound-ms 60000)
status=0
$dir/tests/exercise/exercise "${args[@]}" "${extra[@]}" 2>&1 | tee "$log" | grep -v '^function \|^kind ' || status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] || grep -q -E '^==[0-9]+==ERROR|^WARNING: ThreadSanitizer|runtime error:' "$log"; then
  echo "exercise: FAILED (exit $status); the whole output is in $log" >&2
  exit 1
fi
echo "exercise: $seconds s without a failure (the coverage counts are in $log)"
