#!/usr/bin/env bash
# One long call of the example caller, audio and video both ways, watched
# for leaks: 10 % loss, 60 ms jitter, and a bandwidth cap that changes every
# 5 minutes. Beside it, for the same time, the example's data conference:
# the test relay, a sharer pushing its screen (1280x720, 10 pictures a
# second) and two viewers drawing it, each a process of its own. Once a
# minute it prints the resident memory, open file descriptors and threads
# of every process (the caller and its two endpoints, the relay, the sharer
# and the viewers; read from /proc; the conference endpoints' descriptors
# without their log files); at the end it checks that after the first 5
# minutes none of them grew (resident memory within 4 MB of its value at
# minute 5, the same descriptors and threads). Every process runs exactly
# the soak's length and then leaves, which moves its figures as it goes: so
# the last look, minute MINUTES, is taken 20 s before the soak's end, while
# every process still runs its call, and a process is only looked at then.
# A soak fails unless every process it started was judged at that last
# look (a machine stalled past the lead, a process gone early, or a soak
# too short to have a minute after minute 5 judges less).
#
#   scripts/soak.sh [MINUTES]          (default 60)
#
# RTC_SOAK_CONF=0 leaves the data conference out, RTC_SOAK_CALL=0 the call
# (the conference's part alone). RTC_SOAK_GROWER tests the soak itself: one
# more process, "grower", watched like the others, for the soak's length:
# rss, fds or threads takes 4 MB of memory, or a descriptor, or a thread
# more every sixth of a minute, and such a soak must fail; steady takes
# nothing more, and such a soak passes; quitter leaves halfway, and such a
# soak fails, having judged it at no last look. With RTC_SOAK_CALL=0 and
# RTC_SOAK_CONF=0 the grower is all there is (nothing is built).
# RTC_SOAK_MINUTE_S shortens the soak's minute (seconds, default 60) and
# RTC_SOAK_SETTLE_MINUTES the settling (default 5), for the soak's own
# test (tests/soak_self_test.sh). The call runs in real time; pin it to a
# few cores to keep it off the rest of a shared machine:
# `taskset -c 4-7 scripts/soak.sh`. The release build goes to build/release
# (RTC_JOBS caps its jobs, default 2), the call's files and the table to
# build/soak/ (RTC_SOAK_OUT: elsewhere).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

minutes=${1:-60}
if ! [[ $minutes =~ ^[0-9]+$ ]] || ((minutes < 1 || minutes > 60)); then
  echo "soak.sh: MINUTES must be a whole number from 1 to 60 (the caller's longest call)" >&2
  exit 2
fi
minute_s=${RTC_SOAK_MINUTE_S:-60}
settle=${RTC_SOAK_SETTLE_MINUTES:-5}
if ! [[ $minute_s =~ ^[0-9]+$ ]] || ((minute_s < 3)); then
  echo "soak.sh: RTC_SOAK_MINUTE_S must be a whole number of seconds, 3 or more" >&2
  exit 2
fi
if ! [[ $settle =~ ^[0-9]+$ ]] || ((settle < 1)); then
  echo "soak.sh: RTC_SOAK_SETTLE_MINUTES must be a whole number, 1 or more" >&2
  exit 2
fi
readonly kRssSlackKb=4096
# How long before the soak's end the last look is taken (a third of a
# minute: 20 s): more than a look at every process takes (about a second
# each) on a busy machine. A process is not looked at within a thirtieth
# of a minute (2 s) of the end, when it may be leaving.
minute_ms=$((minute_s * 1000))
last_look_lead_ms=$((minute_ms / 3))
leaving_ms=$((minute_ms / 30))
now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rtcmedia-ccache}"
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
fi
conf=${RTC_SOAK_CONF:-1}
call=${RTC_SOAK_CALL:-1}
grower=${RTC_SOAK_GROWER:-}
case $grower in
  "" | rss | fds | threads | steady | quitter) ;;
  *) echo "soak.sh: RTC_SOAK_GROWER must be rss, fds, threads, steady or quitter" >&2; exit 2 ;;
esac
if [ "$conf" = 0 ] && [ "$call" = 0 ] && [ -z "$grower" ]; then
  echo "soak.sh: RTC_SOAK_CALL=0 and RTC_SOAK_CONF=0 leave nothing to soak" >&2
  exit 2
fi
if [ "$conf" != 0 ] || [ "$call" != 0 ]; then
  # The test relay plays the conference's server: the tests' targets are
  # configured, as scripts/demo.sh does.
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRTC_BUILD_TESTS=ON \
    -DRTC_BUILD_BENCH=OFF -DRTC_WERROR=ON >/dev/null
  cmake --build build/release -j "${RTC_JOBS:-2}" --target loopback_call dataconf_relay >/dev/null
fi

out=${RTC_SOAK_OUT:-build/soak}
rm -rf "$out"
mkdir -p "$out"

# Caps in kbit/s, one per 5-minute phase, round and round: plenty, tight,
# middling, below what the codec and its redundancy ask.
caps=(1000 48 300 36)
profile=""
for ((phase = 0; phase * 300 < minutes * minute_s; ++phase)); do
  profile+="${profile:+,}$((phase * 300)):b${caps[phase % ${#caps[@]}]}"
done

# A copy of its own: a rebuild during the hour does not touch the running call.
# No Y4M of the pictures shown: at 640x360 each side's grows by about 17 GB
# an hour.
if [ "$conf" != 0 ] || [ "$call" != 0 ]; then
  cp build/release/examples/loopback_call "$out/loopback_call"
fi
seconds=$((minutes * minute_s))
# Every process starts after this moment and runs for `seconds`, so each
# still runs its call until start + seconds at least.
start_ms=$(now_ms)
end_ms=$((start_ms + seconds * 1000))
caller=
if [ "$call" != 0 ]; then
  "$out/loopback_call" --duration "$seconds" --loss 10 --jitter 60 \
    --net-profile "$profile" --out "$out/call" --no-compare --no-chart --no-video-files --quiet \
    >"$out/call.log" 2>&1 &
  caller=$!
fi
conf_pids=()
grower_pid=
trap 'kill $caller $grower_pid "${conf_pids[@]}" 2>/dev/null || true' INT TERM EXIT

# The conference: the relay first (its first line is its port), then the
# sharer and the viewers, which stay as long as the call. The relay keeps no
# capture (30 minutes of the share would fill the disk).
conf_names=()
if [ "$conf" != 0 ]; then
  cp build/release/tests/dataconf_relay "$out/dataconf_relay"
  mkdir -p "$out/conf"
  "$out/dataconf_relay" --participants 3 --pcap /dev/null --seconds $((seconds + 120)) \
    --silence-limit 5 >"$out/conf/relay.port" 2>"$out/conf/relay.log" &
  relay=$!
  for ((i = 0; i < 300; ++i)); do
    [ -s "$out/conf/relay.port" ] && break
    sleep 0.1
  done
  port=$(head -n 1 "$out/conf/relay.port")
  if [ -z "$port" ]; then
    echo "soak.sh: the relay gave no port" >&2
    exit 1
  fi
  conf_pids+=("$relay")
  conf_names+=(relay)
  common=(--relay "127.0.0.1:$port" --screen 1280x720 --fps 10 --seconds "$seconds" --out "$out/conf")
  "$out/loopback_call" --conf sharer --user 1 --share-fps 10 "${common[@]}" >"$out/conf/a.log" 2>&1 &
  conf_pids+=($!)
  conf_names+=(sharer)
  for user in 2 3; do
    "$out/loopback_call" --conf viewer --user "$user" "${common[@]}" >"$out/conf/u$user.log" 2>&1 &
    conf_pids+=($!)
    conf_names+=("viewer$user")
  done
fi

# The soak's own test: a process that grows as a leak would, for as long as
# the others run.
watch_pids=("${conf_pids[@]}")
watch_names=("${conf_names[@]}")
if [ -n "$grower" ]; then
  python3 - "$grower" "$seconds" "$minute_s" <<'PY' &
import os, sys, threading, time
kind, seconds, minute = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
held, stop = [], threading.Event()
end = time.monotonic() + (seconds / 2 if kind == "quitter" else seconds)
while time.monotonic() < end:
    if kind == "rss":
        held.append(b"x" * (4 << 20))  # written, so resident
    elif kind == "fds":
        held.append(os.open("/dev/null", os.O_RDONLY))
    elif kind == "threads":
        held.append(threading.Thread(target=stop.wait, daemon=True))
        held[-1].start()
    time.sleep(minute / 6)
stop.set()
PY
  grower_pid=$!
  watch_pids+=("$grower_pid")
  watch_names+=(grower)
fi

# status field (kB or a count) of a process, or "-" once it is gone.
status_of() { awk -v k="$2:" '$1 == k { print $2; found = 1 } END { if (!found) print "-" }' \
  "/proc/$1/status" 2>/dev/null || echo "-"; }
# The fewest of three looks 0.2 s apart: a process writing a file as the
# minute strikes (a snapshot, a log line) holds one more for a moment.
# With a second argument, descriptors of files in a folder of that name
# are not counted: the conference's endpoints open a log module's file at
# its first line (an error file with the first error, any minute of the
# hour) and keep it, one per module, which is not a leak.
fds_of() {
  local n least=
  for _ in 1 2 3; do
    if [ -n "${2:-}" ]; then
      n=$(find "/proc/$1/fd" -mindepth 1 -maxdepth 1 -printf '%l\n' 2>/dev/null | grep -vc "/$2[^/]*/" || true)
    else
      n=$(ls "/proc/$1/fd" 2>/dev/null | wc -l)
    fi
    [[ $n -gt 0 ]] && { [[ -z $least || $n -lt $least ]] && least=$n; }
    sleep 0.2
  done
  echo "${least:--}"
}
children_of() { cat /proc/"$1"/task/*/children 2>/dev/null | tr ' ' '\n' | sed '/^$/d' | sort -n; }

# The process whose end ends the soak: the call, or without it the sharer,
# or without either the grower.
if [ -n "$caller" ]; then
  lead=$caller
elif [ "$conf" != 0 ]; then
  lead=${conf_pids[1]}
else
  lead=$grower_pid
fi
# Every process the soak watches, by name: the caller and its two
# endpoints, the conference's, the grower.
started=("${watch_names[@]}")
[ -n "$caller" ] && started=(caller A B "${started[@]}")
table=$out/table.txt
printf '%-6s %-8s %10s %5s %8s   %s\n' minute process rss_kb fds threads load | tee "$table"
declare -A at_settle
declare -A judged
grew=()
unlooked=()
for ((minute = 1; minute <= minutes; ++minute)); do
  # Wait for the minute's mark (the last one before the end), or the
  # call's end.
  mark=$((minute < minutes ? start_ms + minute * minute_ms : end_ms - last_look_lead_ms))
  while kill -0 "$lead" 2>/dev/null && (($(now_ms) < mark)); do
    sleep 0.1
  done
  kill -0 "$lead" 2>/dev/null || break
  names=("${watch_names[@]}")
  pids=("${watch_pids[@]}")
  if [ -n "$caller" ]; then
    mapfile -t kids < <(children_of "$caller")
    names=(caller A B "${names[@]}")
    pids=("$caller" "${kids[@]:0:2}" "${pids[@]}")
  fi
  load=$(cut -d' ' -f1 /proc/loadavg)
  for i in "${!pids[@]}"; do
    pid=${pids[i]}
    name=${names[i]}
    # A process past its call's length may be leaving, and its figures
    # with it: not looked at (only a machine stalled for the whole lead
    # gets here).
    if (($(now_ms) + leaving_ms >= end_ms)); then
      unlooked+=("minute $minute, $name")
      continue
    fi
    rss=$(status_of "$pid" VmRSS)
    threads=$(status_of "$pid" Threads)
    case $name in
      sharer | viewer*) fds=$(fds_of "$pid" logs_u) ;;
      *) fds=$(fds_of "$pid") ;;
    esac
    printf '%-6s %-8s %10s %5s %8s   %s\n' "$minute" "$name" "$rss" "$fds" "$threads" "$load" |
      tee -a "$table"
    # A process ending between the looks has some of them "-".
    [[ $rss == - || $fds == - || $threads == - ]] && continue
    if ((minute == settle)); then
      at_settle[$name]="$rss $fds $threads"
    elif ((minute > settle)) && [[ -n ${at_settle[$name]:-} ]]; then
      read -r rss0 fds0 threads0 <<<"${at_settle[$name]}"
      if ((rss > rss0 + kRssSlackKb || fds > fds0 || threads > threads0)); then
        grew+=("minute $minute, $name: rss $rss0 -> $rss kB, fds $fds0 -> $fds, threads $threads0 -> $threads")
      fi
      ((minute == minutes)) && judged[$name]=1
    fi
  done
done

code=0
if [ -n "$grower_pid" ]; then
  wait "$grower_pid" || true
fi
if [ -n "$caller" ]; then
  wait "$caller" || code=$?
  grep '^result:' "$out/call.log" || true
  if ((code != 0)); then
    tail -n 20 "$out/call.log" >&2
    echo "soak.sh: the call failed (exit $code)" >&2
    exit 1
  fi
fi
# The conference's endpoints leave at the call's length; the relay ends
# once they have said goodbye.
for i in "${!conf_pids[@]}"; do
  rc=0
  wait "${conf_pids[i]}" || rc=$?
  if ((rc != 0)); then
    echo "soak.sh: the conference's ${conf_names[i]} failed (exit $rc; logs in $out/conf/)" >&2
    code=1
  fi
done
grep -h "^sharer\|^viewer" "$out"/conf/*.log 2>/dev/null || true
((code == 0)) || exit 1
if ((${#unlooked[@]} > 0)); then
  echo "soak.sh: the looks ran into the soak's end; not looked at: ${unlooked[*]}" >&2
fi
if ((${#grew[@]} > 0)); then
  printf 'soak.sh: grew after minute %d: %s\n' "$settle" "${grew[0]}" >&2
  ((${#grew[@]} == 1)) || printf '  %s\n' "${grew[@]:1}" >&2
  exit 1
fi
# Growth is judged at the last look against minute `settle`: a process
# without both looks was not judged, and a soak that judged fewer than it
# started says nothing of the others.
missed=()
for name in "${started[@]}"; do
  [[ -n ${judged[$name]:-} ]] || missed+=("$name")
done
judged_count=$((${#started[@]} - ${#missed[@]}))
if ((${#missed[@]} > 0)); then
  if ((minutes <= settle)); then
    echo "soak.sh: $minutes minutes, too short to judge growth after minute $settle: judged none of the ${#started[@]} processes (table: $table)" >&2
  else
    echo "soak.sh: judged $judged_count of the ${#started[@]} processes it started; not judged at minute $minutes against minute $settle: ${missed[*]} (table: $table)" >&2
  fi
  exit 1
fi
echo "soak.sh: $minutes minutes, nothing grew after minute $settle in any of the ${#started[@]} processes (table: $table)"
