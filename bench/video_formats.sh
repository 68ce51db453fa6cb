#!/usr/bin/env bash
# How fast resultro-capture writes each video format for upload at
# --canvas 1920x1080, against its goals (every format at least at real
# time, as the MP4 is), and how close each file's picture is to the
# lossless frames: SSIM in RGB of the enlarged frame inside the canvas
# against the PNG frames enlarged alike (ffmpeg's ssim filter; skipped
# without ffmpeg). Prints the figures; fails only when a tool does.
# Usage: bench/video_formats.sh [BUILD_DIR] [SECONDS]   (default: the whole span)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build}/bin
tool=$bin/resultro-capture
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
span=()
[ -z "${2:-}" ] || span=(--seconds "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$root"

"$tool" --quiet "${span[@]}" --out "$tmp/png" >/dev/null
frames=$(find "$tmp/png" -name 'frame_*.png' | wc -l)
seconds=$(awk -v f="$frames" 'BEGIN { printf "%.1f", f / 60 }')
echo "$frames frames, $seconds s at 60 fps, at --canvas 1920x1080:"
for ext in mp4 mkv webm; do
  start=$(date +%s%N)
  "$tool" --quiet "${span[@]}" --canvas 1920x1080 --video "$tmp/v.$ext" >/dev/null
  ms=$((($(date +%s%N) - start) / 1000000))
  line=$(awk -v ms="$ms" -v s="$seconds" -v b="$(stat -c %s "$tmp/v.$ext")" 'BEGIN {
    x = s * 1000 / ms
    printf "%.1f s, %.2fx real time (%s the goal of 1x), %.0f MB", ms / 1000, x,
           (x >= 1 ? "meets" : "misses"), b / 1e6 }')
  if command -v ffmpeg >/dev/null; then
    ssim=$(ffmpeg -nostdin -v info -i "$tmp/v.$ext" -framerate 60 -i "$tmp/png/frame_%06d.png" \
      -lavfi "[0:v]setpts=N/60/TB,crop=1280:960:320:60,scale=in_color_matrix=bt709:in_range=tv:flags=bilinear+accurate_rnd+full_chroma_int,format=gbrp[a];[1:v]setpts=N/60/TB,scale=iw*4:ih*4:flags=neighbor,format=gbrp[b];[a][b]ssim" \
      -f null - 2>&1 | sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p' | tail -1)
    line="$line, SSIM $ssim against the lossless frames"
  fi
  echo "  .$ext: $line"
  rm -f "$tmp/v.$ext"
done
