#!/usr/bin/env bash
# Writes a seed corpus of small valid and broken BMP files into $1.
set -euo pipefail
out=${1:?usage: make-seeds.sh DIR}
mkdir -p "$out"

le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }

# header W H BITS COMPRESSION [INFO_SIZE [COLOURS]]: the file header and an
# information header of INFO_SIZE bytes (40 by default), with the pixel
# data offset right after them and the palette of COLOURS entries (8-bit,
# all 256 by default).
header() {
  local info=${5:-40} colours=${6:-0} entries=0
  [ "$3" = 8 ] && entries=${colours:-0} && [ "$entries" = 0 ] && entries=256
  printf 'BM'; le32 0; le32 0; le32 $((14 + info + 4 * entries))
  le32 "$info"; le32 "$1"; le32 "$2"; le16 1; le16 "$3"; le32 "$4"
  le32 0; le32 0; le32 0; le32 "$colours"; le32 0
  [ "$info" -gt 40 ] && head -c $((info - 40)) /dev/zero
  return 0
}
bytes() { head -c "$1" /dev/zero | tr '\0' "\\$(printf %03o "$2")"; }
palette() { for _ in $(seq "$1"); do printf '\x10\x20\x30\x00'; done; }

{ header 3 2 24 0; bytes 24 7; } >"$out/rgb-3x2.bmp"
{ header 128 1 24 0; bytes 384 200; } >"$out/rgb-128x1.bmp"
{ header 5 3 24 0 124; bytes 48 5; } >"$out/rgb-5x3-v5.bmp"
{ header 5 3 24 0 108; bytes 48 5; } >"$out/rgb-5x3-v4.bmp"
{ header 5 2 8 0; palette 256; bytes 16 3; } >"$out/pal-5x2.bmp"
{ header 5 2 8 0 124 4; palette 4; bytes 16 3; } >"$out/pal-5x2-v5-4colours.bmp"
{ header 4 4 24 1; bytes 48 1; } >"$out/rle8.bmp"
{ header 4 4 32 0; bytes 64 1; } >"$out/depth32.bmp"
{ header 2 -2 24 0; bytes 16 1; } >"$out/top-down.bmp"
{ header 16384 16384 24 0; bytes 64 1; } >"$out/huge-short.bmp"
{ header 8 8 24 0; bytes 50 9; } >"$out/truncated-rows.bmp"
# Cut from a file, not a pipe: with pipefail a writer cut off by head fails.
header 8 8 24 0 >"$out/truncated-header.bmp.full"
head -c 30 "$out/truncated-header.bmp.full" >"$out/truncated-header.bmp"
rm "$out/truncated-header.bmp.full"
