#!/usr/bin/env bash
# Builds the NEON kernels and their checkers natively for arm64 (the
# compiler's own arm_neon.h, no emulation) and runs them under qemu-aarch64.
# Off ARM the main build checks the same kernels through SIMDe; this run
# checks what a phone executes. Installs g++-aarch64-linux-gnu and qemu-user
# when they are missing (apt, like scripts/deps.sh), then configures
# cmake/neon_arm64 in build/arm64 with cmake/aarch64-linux-gnu.cmake.
#   RTC_JOBS   caps the parallel compile jobs (default: all processors)
# Exits non-zero when a package cannot be installed, the build fails or any
# checker fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
t0=$(date +%s)

packages=(g++-aarch64-linux-gnu qemu-user cmake ninja-build googletest)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      SUDO="sudo -n"
    else
      echo "neon_arm64: missing Debian packages: ${missing[*]}" >&2
      echo "neon_arm64: installing them needs root; run as root (or with sudo):" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "neon_arm64: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rtcmedia-ccache}"
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
else
  launcher=()
fi

jobs=${RTC_JOBS:-$(nproc)}
t1=$(date +%s)
cmake -S cmake/neon_arm64 -B build/arm64 -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build build/arm64 -j "$jobs"
t2=$(date +%s)

# The toolchain file names qemu as the emulator, so ctest runs each checker
# under it.
status=0
ctest --test-dir build/arm64 --output-on-failure -j "$jobs" || status=$?
t3=$(date +%s)

echo "neon_arm64 timing: deps $((t1 - t0)) s, build $((t2 - t1)) s, tests $((t3 - t2)) s"
exit $status
