#!/usr/bin/env bash
# Builds every GoogleTest executable with clang's ThreadSanitizer in
# build/tsan and runs them (shuffled, like scripts/test.sh). A data race, a
# lock-order inversion or a thread leak fails the test that shows it; the
# reports are also kept in build/tsan/reports/. Then it builds the example
# caller the same way and runs a 10 s audio call over its in-process network
# at 10 % loss, which must end without a report (build/tsan/reports/call*).
#   scripts/tsan.sh [ctest name filter]
# RTC_JOBS caps the parallel jobs (the machine may be shared);
# RTC_TSAN_CALL_SECONDS sets the call's length (0: no call).
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-_tests$}

scripts/deps.sh tsan
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rtcmedia-ccache}"
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
jobs=${RTC_JOBS:-$(nproc)}

t0=$(date +%s)
# RTC_SANITIZE stays off: it brings AddressSanitizer, which cannot share a
# process with ThreadSanitizer. Only the test executables and the example
# caller (with the shared library it calls) are built: the benchmarks and
# the fuzz replays are not tests of threads.
flags="-O1 -g -fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B build/tsan -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RtcTsan \
  -DCMAKE_C_FLAGS_RTCTSAN="$flags" -DCMAKE_CXX_FLAGS_RTCTSAN="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DRTC_SANITIZE=OFF -DRTC_BUILD_BENCH=OFF >/dev/null
mapfile -t targets < <(ninja -C build/tsan -t targets all | sed -n 's/^\([A-Za-z0-9_]*_tests\): .*/\1/p' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "tsan: no test executable found" >&2
  exit 1
fi
call_seconds=${RTC_TSAN_CALL_SECONDS:-10}
if [ "$call_seconds" -gt 0 ]; then
  targets+=(loopback_call)
fi
cmake --build build/tsan -j "$jobs" --target "${targets[@]}"
t1=$(date +%s)

rm -rf build/tsan/reports
mkdir -p build/tsan/reports
# Mesa's software renderer synchronises its worker threads in ways the
# sanitizer cannot see: scripts/tsan_suppressions.txt says what is ignored.
suppressions="suppressions=$PWD/scripts/tsan_suppressions.txt"
export TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1 report_thread_leaks=1 $suppressions log_path=$PWD/build/tsan/reports/tsan}"
status=0
ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R "$filter" || status=$?
t2=$(date +%s)

# A whole call: the engine's threads, the message queues, SRTP and the
# simulated network all at once. Its reports are counted like the tests'.
if [ "$call_seconds" -gt 0 ]; then
  call_rc=0
  TSAN_OPTIONS="second_deadlock_stack=1 report_thread_leaks=1 $suppressions log_path=$PWD/build/tsan/reports/call" \
    build/tsan/examples/loopback_call --duration "$call_seconds" --loss 10 --quiet --no-chart \
    --out build/tsan/call >build/tsan/call.log 2>&1 || call_rc=$?
  call_reports=$(find build/tsan/reports -type f -name 'call*' | wc -l)
  echo "tsan: ${call_seconds} s call at 10 % loss: exit $call_rc, $call_reports report file(s) (log build/tsan/call.log)"
  if [ "$call_rc" -ne 0 ] || [ "$call_reports" -gt 0 ]; then
    status=1
  fi
fi
t3=$(date +%s)

reports=$(find build/tsan/reports -type f | wc -l)
if [ "$reports" -gt 0 ]; then
  echo "tsan: $reports report file(s) in build/tsan/reports:"
  grep -h "^WARNING: ThreadSanitizer" build/tsan/reports/* | sort | uniq -c || true
fi
echo "timing: build $((t1 - t0)) s, tests $((t2 - t1)) s, call $((t3 - t2)) s"
exit $status
