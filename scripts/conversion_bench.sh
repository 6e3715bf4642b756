#!/usr/bin/env bash
# The picture conversions' table: runs bench/video_conversion_bench (Release
# build) pinned to one core, repeats every benchmark, keeps the minimum
# processor time of each (other work on the machine only ever adds time)
# and prints, per conversion and size, nanoseconds per picture and the
# ratios to memcpy of the larger of its two pictures and of the I420
# picture. The machine's load is printed with the table.
#
#   scripts/conversion_bench.sh [core] [repetitions] [filter regex]
#
# BENCH=path runs another build of the program; OUT=file keeps the JSON.
set -euo pipefail
cd "$(dirname "$0")/.."
core=${1:-1}
reps=${2:-9}
filter=${3:-.}
bench=${BENCH:-build/release/bench/video_conversion_bench}
if [ ! -x "$bench" ]; then
  echo "build it first: cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release" \
       "-DRTC_BUILD_TESTS=OFF && cmake --build build/release --target video_conversion_bench" >&2
  exit 1
fi
out=${OUT:-$(mktemp)}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), core $core, $reps repetitions"
# BM_Copy always runs: every ratio needs it.
taskset -c "$core" "$bench" --benchmark_filter="BM_Copy|$filter" \
  --benchmark_repetitions="$reps" --benchmark_min_time=0.05 \
  --benchmark_format=json >"$out" 2>/dev/null
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$out" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
best, bytes_of = {}, {}
for r in runs:
    if r.get("run_type") != "iteration" or r.get("error_occurred"):
        continue
    name = r["name"]
    best[name] = min(best.get(name, float("inf")), r["cpu_time"])
    bytes_of[name] = int(r.get("copy_bytes", 0))
copy = {int(n.split("/")[1]): t for n, t in best.items() if n.startswith("BM_Copy/")}
sizes = {"0": ("720p", 1280 * 720), "1": ("1080p", 1920 * 1080)}
print(f"{'conversion':34s} {'size':>5s} {'ns/picture':>11s} {'x copy':>7s} {'x I420 copy':>11s}")
for name, t in best.items():
    if name.startswith("BM_Copy/"):
        continue
    label, area = sizes[name.rsplit("/", 1)[1]]
    ref = copy.get(bytes_of[name])
    i420 = copy.get(area * 3 // 2)
    ratio = f"{t / ref:7.2f}" if ref else "      ?"
    ratio420 = f"{t / i420:11.2f}" if i420 else "          ?"
    print(f"{name.rsplit('/', 1)[0]:34s} {label:>5s} {t:11.0f} {ratio} {ratio420}")
for n in sorted(copy):
    print(f"memcpy {n} bytes: {copy[n]:.0f} ns")
EOF
