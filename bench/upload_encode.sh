#!/usr/bin/env bash
# The upload encode's preset and CRF, chosen by measurement: a stretch of
# the show (60 s of pages from 20 s in, at 60 fps) captured losslessly once,
# then encoded as --video up.mp4 --canvas 1920x1080 encodes it (enlarged 4
# times, 4:2:0 BT.709, a closed key-frame group every half second, two
# B-frames) with each candidate. Prints the encode's wall and CPU time, the
# file's size and SSIM / PSNR of the picture (the 1280 x 960 middle, not
# the black around it) against the lossless frames, each set against the
# first (by default the earlier setting, preset fast at CRF 18): time and
# CPU of the ffmpeg command, whose own single-threaded enlarging bounds its
# wall time, so the CPU is what tells the presets apart (the capture does
# its enlarging on threads of its own). Prints only; fails when a tool does.
# SPAN="" measures the whole default span instead of the stretch.
# Usage: bench/upload_encode.sh [BUILD_DIR] [PRESET:CRF ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build}/bin
shift || true
tool=$bin/resultro-capture
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "the ffmpeg command is missing: tools/install-deps.sh --tests" >&2; exit 1; }
candidates=("$@")
[ ${#candidates[@]} -gt 0 ] ||
  candidates=(fast:18 faster:17 veryfast:18 veryfast:17 veryfast:16 superfast:16)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$root"

span=${SPAN---from 20 --seconds 60}
# shellcheck disable=SC2086 # the span is options
"$tool" --quiet $span --video "$tmp/ref.mkv" --lossless
enlarge="scale=iw*4:ih*4:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p"

printf '%-14s %8s %8s %9s %9s %9s\n' "preset:crf" "wall s" "cpu s" "MB" "SSIM" "PSNR dB"
base_wall="" base_cpu="" base_size="" base_ssim=""
for c in "${candidates[@]}"; do
  preset=${c%%:*} crf=${c#*:}
  TIMEFORMAT='%R %U %S'
  t=$( { time ffmpeg -nostdin -v error -y -i "$tmp/ref.mkv" -an -sn \
      -vf "$enlarge,pad=1920:1080:320:60" -c:v libx264 -preset "$preset" -crf "$crf" \
      -g 30 -bf 2 -flags +cgop "$tmp/up.mp4" 2>&1; } 2>&1 | tail -n 1)
  wall=$(awk '{ print $1 }' <<<"$t")
  cpu=$(awk '{ print $2 + $3 }' <<<"$t")
  size=$(stat -c %s "$tmp/up.mp4")
  quality=$(ffmpeg -nostdin -hide_banner -i "$tmp/up.mp4" -i "$tmp/ref.mkv" -lavfi \
      "[0:v]crop=1280:960:320:60,split[a][b];[1:v]$enlarge,split[c][d];[a][c]ssim;[b][d]psnr" \
      -f null - 2>&1)
  ssim=$(sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p' <<<"$quality")
  psnr=$(sed -n 's/.*PSNR .* average:\([0-9.inf]*\).*/\1/p' <<<"$quality")
  printf '%-14s %8.1f %8.1f %9.1f %9s %9s' "$c" "$wall" "$cpu" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" "$ssim" "$psnr"
  if [ -z "$base_wall" ]; then
    base_wall=$wall base_cpu=$cpu base_size=$size base_ssim=$ssim
    printf '   (the yardstick)\n'
  else
    awk -v w="$wall" -v bw="$base_wall" -v u="$cpu" -v bu="$base_cpu" -v s="$size" -v bs="$base_size" \
        -v q="$ssim" -v bq="$base_ssim" 'BEGIN {
      printf "   %.2f x the time, %.2f x the CPU, %+.1f %% size, SSIM %s (goal, 1.5 x less CPU at equal or better SSIM: %s)\n",
        w / bw, u / bu, (s / bs - 1) * 100, (q >= bq ? "equal or better" : "worse"),
        ((bu / u >= 1.5 && q >= bq) ? "met" : "missed") }'
  fi
done
