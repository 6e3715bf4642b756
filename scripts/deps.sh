#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that
# are missing. Non-interactive and idempotent: with everything present it
# changes nothing and asks no package server.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ pkg-config ccache
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the media layer links
  libsrtp2-dev libopus-dev libyuv-dev libssl-dev zlib1g-dev libjsoncpp-dev
  libtinyxml2-dev libturbojpeg0-dev libsimde-dev
  # independent references used by tests: GF(2^8) arithmetic, wire-format
  # dissection, audio generation and measurement
  libisal-dev tshark sox espeak-ng
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# tshark asks whether non-root users may capture; the answer does not matter here.
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
