#!/usr/bin/env bash
# make-assets' data/strudel.xm in two independent players: openmpt123
# reads it without a warning, xmp renders it, and sox measures xmp's
# rendering: long enough, never silent for five seconds, never clipping.
set -euo pipefail

data="${RESULTRO_SOURCE_DIR:?}/data"
module="$data/strudel.xm"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in openmpt123 xmp sox soxi; do
  command -v "$tool" > /dev/null || fail "$tool is not installed"
done
# An organiser's own module in its place, or none, is theirs to judge.
grep -s '  strudel\.xm$' "$data/make-assets.sha256" | (cd "$data" && sha256sum -c --status) || {
  echo "skipped: data/strudel.xm is missing or not make-assets' own (data/make-assets.sha256)"
  exit 77
}

size=$(stat -c %s "$module")
[ "$size" -lt 1048576 ] || fail "module is $size bytes, not under 1 MB"
echo "size: $size bytes"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# openmpt123 logs loader complaints as warning or error lines.
openmpt123 --info "$module" > "$work/info.txt" 2>&1 || fail "openmpt123 --info failed: $(cat "$work/info.txt")"
if grep -iE 'warn|error' "$work/info.txt"; then fail "openmpt123 complained about the module"; fi
duration=$(sed -n 's/^Duration\.*: *//p' "$work/info.txt")
echo "openmpt123 duration: $duration"
minutes=${duration%%:*}
seconds=${duration#*:}
seconds=${seconds%%.*}
[ $((10#$minutes * 60 + 10#$seconds)) -ge 90 ] || fail "song lasts $duration, under 90 s"

xmp -q -o "$work/song.wav" "$module" > "$work/xmp.txt" 2>&1 || fail "xmp failed: $(cat "$work/xmp.txt")"
length=$(soxi -D "$work/song.wav")
echo "xmp rendering: $length s"
awk -v l="$length" 'BEGIN { exit !(l >= 90) }' || fail "xmp rendered only $length s"

peak=$(sox "$work/song.wav" -n stats 2>&1 | awk '/^Pk lev dB/ { print $4 }')
rms=$(sox "$work/song.wav" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }')
echo "peak $peak dBFS, RMS $rms dBFS"
# Keep a decibel of headroom for other players' mixers.
awk -v p="$peak" 'BEGIN { exit !(p < -1.0) }' || fail "peak $peak dBFS: the mix clips or nearly does"

quietest=0
t=0
while awk -v t="$t" -v l="$length" 'BEGIN { exit !(t + 5 <= l) }'; do
  level=$(sox "$work/song.wav" -n trim "$t" 5 stats 2>&1 | awk '/^RMS lev dB/ { print $4 }')
  awk -v v="$level" 'BEGIN { exit !(v > -40.0) }' || fail "near silence ($level dBFS) in the 5 s from $t s"
  if awk -v v="$level" -v q="$quietest" 'BEGIN { exit !(q == 0 || v < q) }'; then quietest=$level; fi
  t=$((t + 5))
done
echo "quietest 5 s window: $quietest dBFS RMS"
echo "PASS"
