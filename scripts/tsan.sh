#!/usr/bin/env bash
# Builds every GoogleTest executable with clang's ThreadSanitizer in
# build/tsan and runs them (shuffled, like scripts/test.sh). A data race, a
# lock-order inversion or a thread leak fails the test that shows it; the
# reports are also kept in build/tsan/reports/. The test programs split in
# parts are run part by part, and the data conference's tests across
# processes (the test relay and its participant programs) run too: a report
# from any of their processes fails the run. Then it builds the example
# caller the same way and runs a 10 s audio call over its in-process network
# at 10 % loss, which must end without a report (build/tsan/reports/call*),
# and the demo's data conference (examples/loopback_call/conf_demo.sh: the
# test relay, a sharer and two viewers, one killed partway), which must end
# without a report too (build/tsan/reports/conf*).
#   scripts/tsan.sh [ctest name filter]
# RTC_JOBS caps the parallel jobs (the machine may be shared);
# RTC_TSAN_TEST_TIMEOUT bounds each test program or part (3600 s: the
# sanitizer runs a media part for more than the ordinary 1200 s on two cores);
# RTC_TSAN_CALL_SECONDS sets the call's length (0: no call);
# RTC_TSAN_CONF picks the data conference: full (the demo's 30 s at
# 1280x720, the default), ci (its 6 s at 640x360) or none;
# RTC_TSAN_TESTS=0 runs only the call and the conference.
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-_tests(_[0-9]+of[0-9]+)?\$|^dataconf_}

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
  -DRTC_SANITIZE=OFF -DRTC_BUILD_BENCH=OFF -DRTC_WERROR=ON \
  -DRTC_TEST_TIMEOUT="${RTC_TSAN_TEST_TIMEOUT:-3600}" >/dev/null
run_tests=${RTC_TSAN_TESTS:-1}
call_seconds=${RTC_TSAN_CALL_SECONDS:-10}
conf=${RTC_TSAN_CONF:-full}
case $conf in full | ci | none) ;; *) echo "tsan: RTC_TSAN_CONF must be full, ci or none" >&2; exit 2 ;; esac
# Only the test programs the filter selects are built (a program run in
# parts is selected by its parts' names).
targets=()
if [ "$run_tests" != 0 ]; then
  while read -r t; do
    [[ $t =~ $filter || ${t}_1of2 =~ $filter ]] && targets+=("$t")
  done < <(ninja -C build/tsan -t targets all | sed -n 's/^\([A-Za-z0-9_]*_tests\): .*/\1/p' | sort -u)
  # The programs of the data conference's tests across processes (also
  # when the filter picks only the one the media layer drives).
  if [[ dataconf_relay_end_to_end =~ $filter || dataconf_media_end_to_end =~ $filter ]]; then
    targets+=(dataconf_relay dataconf_participant dataconf_pcap_check dataconf_logic_participant
              dataconf_relay_aux_probe dataconf_relay_join_probe dataconf_export_participant
              dataconf_docshare_participant dataconf_ss_participant aux_srtp_dump_check)
  fi
fi
if [ "$call_seconds" -gt 0 ] || [ "$conf" != none ]; then
  targets+=(loopback_call)
fi
if [ "$conf" != none ]; then
  targets+=(dataconf_relay aux_srtp_dump_check)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "tsan: nothing to build: no test program matches '$filter'" >&2
  exit 1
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
export RTC_SKIP_LOG_DIR=$PWD/build/tsan/skipped
rm -rf "$RTC_SKIP_LOG_DIR" && mkdir -p "$RTC_SKIP_LOG_DIR"
if [ "$run_tests" != 0 ]; then
  # The fuzz replays and benchmark smoke runs are not built here.
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R "$filter" -E '_fuzz(_[0-9]+of[0-9]+)?$|_bench_smoke$' \
    --output-junit "$PWD/build/tsan/ctest_results.xml" || status=$?
  python3 scripts/list_skipped.py build/tsan/ctest_results.xml "$RTC_SKIP_LOG_DIR"
fi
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

# The demo's data conference: relay, sharer and viewers each in a process of
# its own, every one instrumented. Its report's own verdicts (pictures a
# second, latency) are a real-time demo's, which the sanitizer's slowdown
# may miss: here it must end with every endpoint done and no report.
if [ "$conf" != none ]; then
  conf_rc=0
  conf_args=()
  [ "$conf" = ci ] && conf_args=(--ci)
  TSAN_OPTIONS="second_deadlock_stack=1 report_thread_leaks=1 $suppressions log_path=$PWD/build/tsan/reports/conf" \
    examples/loopback_call/conf_demo.sh "${conf_args[@]}" build/tsan/examples/loopback_call \
    build/tsan/tests/dataconf_relay build/tsan/conf >build/tsan/conf.log 2>&1 || conf_rc=$?
  conf_reports=$(find build/tsan/reports -type f -name 'conf*' | wc -l)
  endpoints_failed=$(grep -c "exited with" build/tsan/conf/report.txt 2>/dev/null || true)
  echo "tsan: data conference ($conf): exit $conf_rc, ${endpoints_failed:-0} endpoint(s) failed," \
    "$conf_reports report file(s) (log build/tsan/conf.log, report build/tsan/conf/report.txt)"
  if [ "$conf_reports" -gt 0 ] || [ "${endpoints_failed:-0}" -gt 0 ]; then
    status=1
  fi
fi
t4=$(date +%s)

# A report from a process a test started (a participant, the relay) may
# leave its test passing: every report counts.
reports=$(find build/tsan/reports -type f | wc -l)
if [ "$reports" -gt 0 ]; then
  echo "tsan: $reports report file(s) in build/tsan/reports:"
  grep -h "^WARNING: ThreadSanitizer" build/tsan/reports/* | sort | uniq -c || true
  status=1
fi
echo "timing: build $((t1 - t0)) s, tests $((t2 - t1)) s, call $((t3 - t2)) s, conference $((t4 - t3)) s"
exit $status
