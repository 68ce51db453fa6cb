#!/usr/bin/env bash
# The PNG frames of a whole pass (--out, no WAV): wall and CPU time and the
# bytes on the disk, three runs; with another build's resultro-capture the
# two alternate run for run, the ratios are taken pair by pair, and the
# frames' decoded pixels are compared (the files' bytes may differ where
# the compressor does). Prints only; fails when a tool does. Needs ffmpeg.
# Usage: bench/png_frames.sh [BUILD_DIR] [OTHER_RESULTRO_CAPTURE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build}/bin/resultro-capture
other=${2:-}
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "the ffmpeg command is missing: tools/install-deps.sh --tests" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$root"
runs=3

# run PROGRAM DIR: "wall cpu" seconds of one whole pass into DIR.
run() {
  rm -rf "$2"
  local t
  TIMEFORMAT='%R %U %S'
  t=$( { time "$1" --quiet --out "$2" >/dev/null 2>&1; } 2>&1 | tail -n 1)
  awk '{ print $1, $2 + $3 }' <<<"$t"
}
pixels() { ffmpeg -nostdin -v error -i "$1/frame_%06d.png" -f rawvideo -pix_fmt rgb24 - | sha256sum | cut -c1-16; }
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f (%.2f to %.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

for i in $(seq $runs); do
  run "$tool" "$tmp/a" >>"$tmp/a.times"
  [ -z "$other" ] || run "$other" "$tmp/b" >>"$tmp/b.times"
done
a_bytes=$(du -sb "$tmp/a" | cut -f1)
echo "this build:  wall $(cut -d' ' -f1 "$tmp/a.times" | median) s, CPU $(cut -d' ' -f2 "$tmp/a.times" | median) s, $((a_bytes / 1000000)) MB ($tool)"
if [ -n "$other" ]; then
  b_bytes=$(du -sb "$tmp/b" | cut -f1)
  echo "the other:   wall $(cut -d' ' -f1 "$tmp/b.times" | median) s, CPU $(cut -d' ' -f2 "$tmp/b.times" | median) s, $((b_bytes / 1000000)) MB ($other)"
  paste -d' ' "$tmp/a.times" "$tmp/b.times" | awk '{ print $1 / $3 }' >"$tmp/wall.r"
  paste -d' ' "$tmp/a.times" "$tmp/b.times" | awk '{ print $2 / $4 }' >"$tmp/cpu.r"
  echo "ratio, pair by pair: wall $(median <"$tmp/wall.r"), CPU $(median <"$tmp/cpu.r"), size $(awk -v a="$a_bytes" -v b="$b_bytes" 'BEGIN { printf "%+.1f %%", (a / b - 1) * 100 }')"
  if [ "$(pixels "$tmp/a")" = "$(pixels "$tmp/b")" ]; then
    echo "  the same pixels in every frame"
  else
    echo "  the frames' pixels DIFFER"
  fi
fi
