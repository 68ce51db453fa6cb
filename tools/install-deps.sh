#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# skipping what is already there. Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libmikmod-dev
  libfreetype-dev libpng-dev fonts-dejavu-core
  googletest libgtest-dev libbenchmark-dev
  clang
  xvfb xdotool x11-apps x11-utils imagemagick
  pulseaudio pulseaudio-utils sox
  openmpt123 xmp
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
