#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing.
# Non-interactive and idempotent: with everything present it changes nothing,
# asks no package server and needs no root.
#   scripts/deps.sh            the build and the tests (scripts/test.sh)
#   scripts/deps.sh fuzz       also clang with libFuzzer (scripts/fuzz.sh)
#   scripts/deps.sh tsan       also clang with ThreadSanitizer (scripts/tsan.sh)
# Installing needs root, or sudo that asks no password; without either the
# script names the packages and the command to run, and fails.
set -euo pipefail

packages=(
  # toolchain: g++ builds the release library, clang with its sanitizer
  # runtimes the test build (scripts/test.sh), lld links the test programs
  cmake ninja-build g++ pkg-config ccache lld clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the media layer links
  libsrtp2-dev libopus-dev libyuv-dev libssl-dev zlib1g-dev libjsoncpp-dev
  libtinyxml2-dev libturbojpeg0-dev libjpeg62-turbo-dev libsimde-dev
  # the stand-in inference engine of person segmentation (OpenCV's DNN
  # module reading ONNX models) and the ONNX tools the tests check their
  # generated models with
  libopencv-dnn-dev python3-onnx
  # independent references used by tests: GF(2^8) arithmetic, wire-format
  # dissection, audio generation and measurement, picture rotation
  libisal-dev tshark sox espeak-ng imagemagick
  # well-formedness of the data conference's settings-file fixtures
  libxml2-utils
  # the example caller's chart of a call's figures, and its PNG snapshots of
  # the received pictures
  gnuplot-nox libpng-dev
  # the drawing surfaces (cairo over fontconfig and freetype) and their
  # Helvetica-metric text face (Nimbus Sans); also the text of screen-content
  # test pictures
  libcairo2-dev fonts-dejavu-core fonts-urw-base35
  # independent checks of the pictures the drawing surfaces and images
  # write: PNG structure, JPEG decoding
  pngcheck libjpeg-turbo-progs
  # OpenGL ES 3 through EGL for the camera's GL beauty path: the dispatch
  # libraries' headers (egl.pc, glesv2.pc), Mesa's EGL vendor library with
  # its surfaceless platform, and the DRI drivers holding llvmpipe (software
  # rendering: no GPU is needed)
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # PNG pictures written by the render targets
  libpng-dev
)
# clang's sanitizer runtimes (libFuzzer, ThreadSanitizer) are only
# recommended by clang, and recommends are not installed here: the test build
# needs them too, so the main list has them and the groups add nothing today.
clang_packages=(clang libclang-rt-14-dev)

for group in "$@"; do
  case "$group" in
    fuzz|tsan) packages+=("${clang_packages[@]}") ;;
    *) echo "deps: unknown package group '$group' (known: fuzz, tsan)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# One name per package even when two groups share it.
if [ ${#missing[@]} -gt 0 ]; then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
  else
    echo "deps: missing Debian packages: ${missing[*]}" >&2
    echo "deps: installing them needs root; run as root (or with sudo):" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# tshark asks whether non-root users may capture; the answer does not matter here.
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
