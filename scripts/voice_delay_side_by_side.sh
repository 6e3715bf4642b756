#!/usr/bin/env bash
# The voice's one-way delay in a call of the example caller, side by side
# with the same caller built at another commit: builds examples/loopback_call
# at COMMIT (in a temporary worktree, removed at the end) and from the
# current tree, both Release, then runs N calls of each, alternating (which
# build goes first swaps every round, so a machine that gets busier or
# quieter meanwhile weighs on both alike), each pinned to the same cores.
# For every side of every call it reads the example's own report: the mean
# mouth-to-ear delay (its "delay_ms"), the highest second after 3 s (its
# per-second delays, delay.csv, the seconds in which the far side speaks)
# and the largest move from one second to the next (its "delay_move_ms",
# the seconds after 2 s). It prints them per call and, per build, the
# median of the sides' means, the median and the highest of their highest
# seconds after 3 s, the median and the worst of their largest moves, and
# how many sides averaged 100 ms or more; and the machine's load average
# before each call.
#
#   scripts/voice_delay_side_by_side.sh COMMIT [CALLS] [CORES] [loopback_call options...]
#
# CALLS defaults to 8, CORES to 0,1 (taskset -c); the default call is
# `--duration 30` with video both ways on the simulated network's default
# 20 ms delay. RTC_JOBS caps the build's parallel jobs. The builds and each
# call's files go to build/side_by_side/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ $# -lt 1 ]; then
  sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
commit=$1
calls=${2:-8}
cores=${3:-0,1}
shift $(( $# < 3 ? $# : 3 ))
options=("$@")
[ ${#options[@]} -eq 0 ] && options=(--duration 30)

jobs=${RTC_JOBS:-$(nproc)}
base_rev=$(git rev-parse --short "$commit")
out=$root/build/side_by_side
mkdir -p "$out"
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rtcmedia-ccache}"
  export CCACHE_NOHASHDIR=1
fi

# The other commit in a worktree of its own, removed however the script
# ends; its build folder stays, so that a second run builds only what
# changed.
tree=$out/tree-$base_rev
cleanup() {
  git -C "$root" worktree remove --force "$tree" >/dev/null 2>&1 || rm -rf "$tree"
}
trap cleanup EXIT
git worktree remove --force "$tree" >/dev/null 2>&1 || rm -rf "$tree"
git worktree add --detach "$tree" "$commit" >/dev/null 2>&1

build() {  # source folder, build folder
  CCACHE_BASEDIR=$1 cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DRTC_BUILD_TESTS=OFF -DRTC_BUILD_BENCH=OFF -DRTC_UNITY_BUILD=ON >/dev/null
  CCACHE_BASEDIR=$1 cmake --build "$2" -j "$jobs" --target loopback_call >/dev/null
}
echo "side by side: building loopback_call at $base_rev and from the current tree"
build "$tree" "$out/build-$base_rev"
build "$root" "$out/build-current"
caller_base=$out/build-$base_rev/examples/loopback_call
caller_current=$out/build-current/examples/loopback_call

results=$out/results.txt
: >"$results"
# The video's own files are not wanted; an audio-only call has none, and
# the caller refuses the option then.
files=(--no-video-files)
for option in "${options[@]}"; do
  [ "$option" = "--no-video" ] && files=()
done
run_call() {  # label, caller, round
  local dir="$out/$1-$3"
  rm -rf "$dir"
  local load
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  taskset -c "$cores" "$2" "${options[@]}" --out "$dir" --quiet --no-chart "${files[@]}" \
    >"$dir.txt" 2>&1 || true
  local side
  for side in A B; do
    local line mean move highest
    line=$(grep "^result: side=$side " "$dir.txt" || true)
    mean=$(sed -n 's/.* delay_ms=\([0-9.]*\).*/\1/p' <<<"$line")
    move=$(sed -n 's/.* delay_move_ms=\([0-9.]*\).*/\1/p' <<<"$line")
    highest=$(awk -F, -v s="$side" '$2 == s && $1 > 3 && $5 == 1 && $3 > m { m = $3 } END { printf "%.1f", m + 0 }' \
      "$dir/delay.csv" 2>/dev/null || echo 0)
    printf '%s %s %s %s %s %s %s\n' "$1" "$3" "$side" "${mean:-nan}" "$highest" "${move:-nan}" \
      "$load" >>"$results"
    printf '  %-8s call %2s side %s: mean %6s ms, highest second after 3 s %6s ms, largest move %5s ms (load %s)\n' \
      "$1" "$3" "$side" "${mean:-n/a}" "$highest" "${move:-n/a}" "$load"
  done
}

echo "side by side: $calls calls each, pinned to cores $cores: ${options[*]}"
for round in $(seq 1 "$calls"); do
  if [ $((round % 2)) -eq 1 ]; then
    run_call "$base_rev" "$caller_base" "$round"
    run_call current "$caller_current" "$round"
  else
    run_call current "$caller_current" "$round"
    run_call "$base_rev" "$caller_base" "$round"
  fi
done

echo "side by side: per build (sides: $((calls * 2)) each)"
for label in "$base_rev" current; do
  awk -v l="$label" '
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    $1 == l && $4 != "nan" {
      n++; mean[n] = $4; high[n] = $5; move[n] = $6
      if ($5 > maxhigh) maxhigh = $5
      if ($6 > maxmove) maxmove = $6
      if ($4 >= 100) over++
    }
    END {
      printf "  %-8s mean delay: median %.1f ms; highest second after 3 s: median %.1f ms, highest %.1f ms; largest move: median %.1f ms, worst %.1f ms; sides averaging 100 ms or more: %d of %d\n",
             l, median(mean, n), median(high, n), maxhigh, median(move, n), maxmove, over + 0, n
    }' "$results"
done
echo "side by side: per-call figures in $results, each call's report and files in $out/"
