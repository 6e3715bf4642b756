#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer build in build/test and runs
# every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

t0=$(date +%s)
scripts/deps.sh

# ccache lives outside the work tree; paths are made relative to the checkout
# so a fresh clone in another folder reuses what was compiled before.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rtcmedia-ccache}"
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
fi

# RTC_JOBS caps the parallel jobs when several builds share the machine.
jobs=${RTC_JOBS:-$(nproc)}
t1=$(date +%s)
# Line tables (-g1) are all the sanitizers' reports need (file:line of every
# frame, inlined ones included); full debug info costs about a third more
# compile time. Debug with full info in a build folder of your own. The
# library is compiled at -O1; the tests, benchmarks and fuzz targets that
# drive it at -O0 (their code generation is most of a cold build; the
# sanitizer checks are the same). The codec, audio engine and voice
# enhancement tests too: clang's -Og is its -O1, which took those batches
# three times as long to compile as -O0 while their runs, whose work is in
# the library, took the same time (RTC_COMPUTE_TEST_CODE_FLAGS still sets
# their level apart in a build folder of your own).
# Unity batches are forced on so this run compiles exactly what CI compiles;
# iterate on one test file in a build folder of your own with
# -DRTC_UNITY_BUILD=OFF if a batch takes too long to rebuild.
# The sanitizer build is compiled with clang: its front end parses and
# instruments this code in about 40 % less time than GCC's, and its
# UndefinedBehaviorSanitizer also checks pointer arithmetic. A build folder
# configured with another compiler is configured afresh (CMake cannot switch
# the compiler of an existing folder).
if [ -f build/test/CMakeCache.txt ] &&
   ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' build/test/CMakeCache.txt; then
  rm -rf build/test/CMakeCache.txt build/test/CMakeFiles
fi
cmake -S . -B build/test -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RtcTest \
  -DCMAKE_C_FLAGS_RTCTEST="-O1 -g1" \
  -DCMAKE_CXX_FLAGS_RTCTEST="-O1 -g1" \
  -DRTC_TEST_CODE_FLAGS=-O0 -DRTC_COMPUTE_TEST_CODE_FLAGS=-O0 \
  -DRTC_UNITY_BUILD=ON \
  -DRTC_SANITIZE=ON -DRTC_WERROR=ON >/dev/null

# GCC's warnings in every target's own files (scripts/check_gcc.py): this
# build is clang's, while a user's default build and the demo's are GCC's.
# The check needs only the configured folder, so it starts here, beside the
# build and the tests: while they run, its compiler runs take a processor
# only when nothing of theirs wants it (the idle priority); after, the rest
# runs at the normal one. Its own process group, ended if this run stops.
busy=$root/build/test/.building_and_testing
touch "$busy"
setsid python3 scripts/check_gcc.py --idle-while "$busy" build/test "$jobs" all \
  > build/test/gcc_check.log 2>&1 &
gcc_pid=$!
trap 'kill -- -"$gcc_pid" 2>/dev/null || true' EXIT

cmake --build build/test -j "$jobs"
t2=$(date +%s)

# intercept_tls_get_addr=0: this compiler's sanitizer runtime guesses the
# extent of a dynamic TLS block (the thread locals of a dlopen'd library: the
# software GL driver's compiler library in the video tests) from the 16 bytes
# before it when the block starts 16 bytes into a page, a layout of old C
# libraries. Here those bytes are the allocator's chunk header, so now and
# then the leak check at exit scans a made-up range and dies ("Tracer caught
# signal 11") in a run whose tests all passed. With the hook off the blocks
# are still scanned: they are heap chunks the thread's TLS vector points to.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan_suppressions.txt}"
# A test that skips inside a GoogleTest program leaves ctest's summary as a
# pass: the programs record their skips here and the run names them at its
# end, with their reasons.
export RTC_SKIP_LOG_DIR=$root/build/test/skipped
rm -rf "$RTC_SKIP_LOG_DIR" && mkdir -p "$RTC_SKIP_LOG_DIR"
status=0
ctest --test-dir build/test --output-on-failure -j "$jobs" \
  --output-junit "$root/build/test/ctest_results.xml" || status=$?
t3=$(date +%s)

python3 scripts/list_skipped.py build/test/ctest_results.xml "$RTC_SKIP_LOG_DIR"

rm -f "$busy"
gcc_status=0
wait "$gcc_pid" || gcc_status=$?
trap - EXIT
t4=$(date +%s)
if [ "$gcc_status" != 0 ]; then
  echo "GCC's warnings (scripts/check_gcc.py, build/test/gcc_check.log):"
  cat build/test/gcc_check.log
  status=1
else
  tail -n 1 build/test/gcc_check.log
fi
echo "timing: deps $((t1 - t0)) s, build $((t2 - t1)) s, tests $((t3 - t2)) s," \
  "GCC check done $((t4 - t3)) s after the tests"
exit $status
