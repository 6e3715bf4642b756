#!/usr/bin/env bash
# Runs the thread-heavy test programs of build/test again and again under
# the conditions that shake out tests depending on the scheduler: each run
# is pinned to one core (taskset) that a CPU-burning neighbour process
# shares, and the tests run in a shuffled order (a new seed every run, the
# program order shuffled every round). Prints per program how many runs
# passed and failed, with the failing tests and where their logs are, and
# exits non-zero when any run failed.
#
#   scripts/stress_tests.sh [repeat] [program filter]
#
# repeat:  runs per program (default 10).
# filter:  extended regular expression on the program names (default: the
#          thread-heavy programs: the video engine, media, transport and
#          data-conference ones (core and API proxy), '^(video_engine|media|transport|dataconf|dataconf_apiproxy)_tests$').
# Tests within a program: GTEST_FILTER=... as GoogleTest reads it.
# RTC_JOBS=N keeps N cores busy, each run on a core of its own with its own
# neighbour, a core taking the next run as soon as its last one ends (default
# 1: the machine may be shared). Each run works in a folder of its own, so
# runs of one program go at once too. RTC_STRESS_TIMEOUT=S
# counts a run longer than S seconds (default 1800) as failed (a hang).
# Builds build/test first when it is missing (as scripts/test.sh would);
# logs go to build/stress/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

repeat=${1:-10}
filter=${2:-'^(video_engine|media|transport|dataconf|dataconf_apiproxy)_tests$'}
jobs=${RTC_JOBS:-1}
limit=${RTC_STRESS_TIMEOUT:-1800}
if ! [[ "$repeat" =~ ^[1-9][0-9]*$ ]] || ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/stress_tests.sh [repeat] [program filter]  (RTC_JOBS=N)" >&2
  exit 2
fi
for tool in taskset timeout shuf; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "stress: $tool is missing (util-linux / coreutils)" >&2
    exit 2
  fi
done

if [ ! -f build/test/CMakeCache.txt ]; then
  echo "stress: build/test is missing; run scripts/test.sh first" >&2
  exit 2
fi
mapfile -t programs < <(find build/test -name '*_tests' -type f -perm -u+x -printf '%P\n' |
                        while read -r path; do
                          name=$(basename "$path")
                          if [[ "$name" =~ $filter ]]; then echo "build/test/$path"; fi
                        done | sort)
if [ ${#programs[@]} -eq 0 ]; then
  echo "stress: no test program of build/test matches '$filter'" >&2
  exit 2
fi

# The cores this process may use; each concurrent run takes its own.
mapfile -t cores < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
                     awk -F- '{ if (NF == 2) for (c = $1; c <= $2; ++c) print c; else print $1 }' | sort -rn)
if [ "$jobs" -gt ${#cores[@]} ]; then
  jobs=${#cores[@]}
fi

# The same sanitizer options as scripts/test.sh (why intercept_tls_get_addr=0:
# see there).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan_suppressions.txt}"
out=build/stress
rm -rf "$out"
mkdir -p "$out"
# The neighbours this script started, ended however the script ends.
touch "$out/burners"
stop_burners() {
  local pid
  while read -r pid; do
    kill "$pid" 2>/dev/null || true
  done <"$out/burners"
}
trap stop_burners EXIT

# One run: the program and a busy loop on one core, a fresh shuffle seed.
# Writes "<program> <run> <0|1> <seed>" to the result file.
run_once() {
  local program=$1 run=$2 core=$3
  local name log work seed rc=0
  name=$(basename "$program")
  log="$out/$name/run-$run.log"
  # What a run writes where it runs stays its own (kept when it fails).
  work="$out/$name/run-$run"
  seed=$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))
  mkdir -p "$work"
  taskset -c "$core" sh -c 'while :; do :; done' &
  local burner=$!
  echo "$burner" >>"$out/burners"
  # The tests read the source tree where the test run tells them to.
  (cd "$work" &&
   RTC_SOURCE_DIR="$root" timeout --kill-after=30 "$limit" taskset -c "$core" "$root/$program" \
     --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1) >"$log" 2>&1 || rc=$?
  kill "$burner" 2>/dev/null || true
  wait "$burner" 2>/dev/null || true
  if [ $rc -eq 0 ]; then
    rm -rf "$log" "$work"
    echo "$name $run 0 $seed" >>"$out/results"
  else
    [ $rc -eq 124 ] && echo "stress: timed out after ${limit}s" >>"$log"
    echo "$name $run 1 $seed" >>"$out/results"
  fi
}

t0=$(date +%s)
echo "stress: ${#programs[@]} program(s) x $repeat run(s), $jobs at a time on cores ${cores[*]:0:$jobs}"
# Every run in order of its round, the programs shuffled within each round;
# a core takes the next run as soon as its last one ends (the programs take
# from seconds to minutes a run: rounds overlap, never waiting for the
# slowest of a round; the slowest program's runs go on several cores at
# once).
queue=()
for ((run = 1; run <= repeat; ++run)); do
  for program in $(printf '%s\n' "${programs[@]}" | shuf); do queue+=("$run $program"); done
done
total=${#queue[@]}
free=("${cores[@]:0:$jobs}")
declare -A core_of=()
finished=0
note_done() {
  local pid
  wait -n -p pid || true
  free+=("${core_of[$pid]}")
  unset "core_of[$pid]"
  finished=$((finished + 1))
  if [ $((finished % ${#programs[@]})) -eq 0 ] || [ $finished -eq "$total" ]; then
    echo "stress: $finished of $total runs done ($(( $(date +%s) - t0 )) s)"
  fi
}
next=0
while [ $next -lt "$total" ] || [ ${#core_of[@]} -gt 0 ]; do
  if [ ${#free[@]} -eq 0 ] || [ $next -ge "$total" ]; then
    note_done
    continue
  fi
  item=${queue[$next]}
  next=$((next + 1))
  core=${free[0]}
  free=("${free[@]:1}")
  run_once "${item#* }" "${item%% *}" "$core" &
  core_of[$!]=$core
done

status=0
echo
printf '%-28s %6s %6s\n' program passed failed
for program in "${programs[@]}"; do
  name=$(basename "$program")
  passed=$(awk -v n="$name" '$1 == n && $3 == 0' "$out/results" | wc -l)
  failed=$(awk -v n="$name" '$1 == n && $3 == 1' "$out/results" | wc -l)
  printf '%-28s %6d %6d\n' "$name" "$passed" "$failed"
  if [ "$failed" -gt 0 ]; then
    status=1
    awk -v n="$name" '$1 == n && $3 == 1 { print "  run " $2 " (GTEST_RANDOM_SEED=" $4 "): '"$out/$name"'/run-" $2 ".log" }' \
      "$out/results"
    cat "$out/$name"/run-*.log | grep -h '^\[  FAILED  \]' | sort | uniq -c | sed 's/^/  /' || true
  fi
done
echo "timing: $(( $(date +%s) - t0 )) s"
exit $status
