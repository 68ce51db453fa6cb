#!/usr/bin/env bash
# Installs the Debian packages that building and running need, skipping
# what is already there; with --tests also what the tests and benchmarks
# need. Uses sudo when not run as root.
set -euo pipefail

usage() { echo "usage: $0 [--tests]" >&2; exit 2; }
with_tests=0
for arg in "$@"; do
  case $arg in
    --tests) with_tests=1 ;;
    -h|--help) echo "usage: $0 [--tests]"; exit 0 ;;
    *) usage ;;
  esac
done

# Building and running the presentation and its tools.
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libmikmod-dev
  libfreetype-dev libpng-dev libdeflate-dev fonts-dejavu-core
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
)
# The tests, the benchmarks and the fuzzer.
test_packages=(
  googletest libgtest-dev libbenchmark-dev
  clang
  xvfb xdotool x11-apps x11-utils imagemagick openbox
  xserver-xorg-video-dummy x11-xserver-utils
  pulseaudio pulseaudio-utils sox
  openmpt123 xmp
  emscripten dpkg-dev chromium
  ffmpeg
  stress-ng
  git # e2e.another_edition copies the sources git lists
)
# The browser tests drive Chromium from Node; a Node installed otherwise
# (which may bring its own npm) is left alone.
command -v node >/dev/null 2>&1 || test_packages+=(nodejs)
command -v npm >/dev/null 2>&1 || test_packages+=(npm)
[ "$with_tests" -eq 1 ] && packages+=("${test_packages[@]}")

bash "$(dirname "$0")/apt-missing.sh" "${packages[@]}"
