#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer in build/fuzz and runs
# each one for a while on its corpus. New inputs that libFuzzer finds are
# written to build/fuzz/found/<target>/; copy a crashing one into
# fuzz/corpus/<target>/ once it is fixed so the replay test guards it.
#   scripts/fuzz.sh [seconds per target] [target name filter]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
filter=${2:-}

scripts/deps.sh
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is needed (apt-get install clang)" >&2
  exit 1
fi
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake -S . -B build/fuzz -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DRTC_SANITIZE=ON -DRTC_FUZZ=ON -DRTC_BUILD_TESTS=OFF -DRTC_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)"

status=0
for src in fuzz/*_fuzz.cc; do
  name=$(basename "$src" .cc)
  [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
  mkdir -p "build/fuzz/found/$name"
  echo "fuzz: $name for ${seconds}s"
  build/fuzz/fuzz/"$name" -max_total_time="$seconds" -print_final_stats=1 \
    "build/fuzz/found/$name" "fuzz/corpus/$name" || status=$?
done
exit $status
