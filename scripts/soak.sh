#!/usr/bin/env bash
# One long audio call of the example caller, watched for leaks: 10 % loss,
# 60 ms jitter, and a bandwidth cap that changes every 5 minutes. Once a
# minute it prints the resident memory, open file descriptors and threads of
# the caller and of each endpoint process (read from /proc); at the end it
# checks that after the first 5 minutes none of them grew (resident memory
# within 2 MB of its value at minute 5).
#
#   scripts/soak.sh [MINUTES]          (default 60)
#
# The call runs in real time; pin it to two cores to keep it off the rest
# of a shared machine: `taskset -c 4,5 scripts/soak.sh`. The release build
# goes to build/release (RTC_JOBS caps its jobs, default 2), the call's
# files and the table to build/soak/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

minutes=${1:-60}
if ! [[ $minutes =~ ^[0-9]+$ ]] || ((minutes < 1 || minutes > 60)); then
  echo "soak.sh: MINUTES must be a whole number from 1 to 60 (the caller's longest call)" >&2
  exit 2
fi
readonly kSettleMinutes=5
readonly kRssSlackKb=2048

if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rtcmedia-ccache}"
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "${RTC_JOBS:-2}" --target loopback_call >/dev/null

out=build/soak
rm -rf "$out"
mkdir -p "$out"

# Caps in kbit/s, one per 5-minute phase, round and round: plenty, tight,
# middling, below what the codec and its redundancy ask.
caps=(1000 48 300 36)
profile=""
for ((phase = 0; phase * 300 < minutes * 60; ++phase)); do
  profile+="${profile:+,}$((phase * 300)):b${caps[phase % ${#caps[@]}]}"
done

# A copy of its own: a rebuild during the hour does not touch the running call.
cp build/release/examples/loopback_call "$out/loopback_call"
seconds=$((minutes * 60))
"$out/loopback_call" --duration "$seconds" --loss 10 --jitter 60 \
  --net-profile "$profile" --out "$out/call" --no-compare --no-chart --quiet \
  >"$out/call.log" 2>&1 &
caller=$!
trap 'kill "$caller" 2>/dev/null || true' INT TERM

# status field (kB or a count) of a process, or "-" once it is gone.
status_of() { awk -v k="$2:" '$1 == k { print $2; found = 1 } END { if (!found) print "-" }' \
  "/proc/$1/status" 2>/dev/null || echo "-"; }
fds_of() { local n; n=$(ls "/proc/$1/fd" 2>/dev/null | wc -l) && [[ $n -gt 0 ]] && echo "$n" || echo "-"; }
children_of() { cat /proc/"$1"/task/*/children 2>/dev/null | tr ' ' '\n' | sed '/^$/d' | sort -n; }

table=$out/table.txt
printf '%-6s %-8s %10s %5s %8s   %s\n' minute process rss_kb fds threads load | tee "$table"
declare -A at_settle
grew=()
start=$(date +%s)
for ((minute = 1; minute <= minutes; ++minute)); do
  # Wait for the minute's mark, or the call's end.
  while kill -0 "$caller" 2>/dev/null && (($(date +%s) - start < minute * 60)); do
    sleep 1
  done
  kill -0 "$caller" 2>/dev/null || break
  mapfile -t kids < <(children_of "$caller")
  names=(caller A B)
  pids=("$caller" "${kids[@]:0:2}")
  load=$(cut -d' ' -f1 /proc/loadavg)
  for i in "${!pids[@]}"; do
    pid=${pids[i]}
    name=${names[i]}
    rss=$(status_of "$pid" VmRSS)
    threads=$(status_of "$pid" Threads)
    fds=$(fds_of "$pid")
    printf '%-6s %-8s %10s %5s %8s   %s\n' "$minute" "$name" "$rss" "$fds" "$threads" "$load" |
      tee -a "$table"
    [[ $rss == - ]] && continue
    if ((minute == kSettleMinutes)); then
      at_settle[$name]="$rss $fds $threads"
    elif ((minute > kSettleMinutes)) && [[ -n ${at_settle[$name]:-} ]]; then
      read -r rss0 fds0 threads0 <<<"${at_settle[$name]}"
      if ((rss > rss0 + kRssSlackKb || fds > fds0 || threads > threads0)); then
        grew+=("minute $minute, $name: rss $rss0 -> $rss kB, fds $fds0 -> $fds, threads $threads0 -> $threads")
      fi
    fi
  done
done

code=0
wait "$caller" || code=$?
grep '^result:' "$out/call.log" || true
if ((code != 0)); then
  tail -n 20 "$out/call.log" >&2
  echo "soak.sh: the call failed (exit $code)" >&2
  exit 1
fi
if ((${#grew[@]} > 0)); then
  printf 'soak.sh: grew after minute %d: %s\n' "$kSettleMinutes" "${grew[0]}" >&2
  printf '  %s\n' "${grew[@]:1}" >&2
  exit 1
fi
if ((minutes > kSettleMinutes)); then
  echo "soak.sh: $minutes minutes, nothing grew after minute $kSettleMinutes (table: $table)"
else
  echo "soak.sh: $minutes minutes, too short to judge growth after minute $kSettleMinutes (table: $table)"
fi
