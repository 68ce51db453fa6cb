#!/usr/bin/env bash
# One command against two steps, for the same video of a whole pass:
#   one: resultro-capture --video out.mp4 --scale 4
#   two: resultro-capture --out DIR --wav DIR/music.wav, then the ffmpeg
#        command with the encoder settings --video uses for .mp4
# Prints the time and the disk each takes. Needs the ffmpeg command
# (tools/install-deps.sh --tests). Usage: bench/video_vs_two_step.sh [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build}/bin
tool=$bin/resultro-capture
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "the ffmpeg command is missing: tools/install-deps.sh --tests" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$root"

now() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }
mb() { awk -v n="$1" 'BEGIN { printf "%.0f", n / 1e6 }'; }
bytes() { du -sb "$1" | cut -f1; }

echo "one command: resultro-capture --video one.mp4 --scale 4"
t0=$(now)
"$tool" --quiet --video "$tmp/one.mp4" --scale 4
t1=$(now)
one_s=$(seconds "$t0" "$t1")
one_file=$(bytes "$tmp/one.mp4")

echo "two steps: PNG frames and WAV, then ffmpeg"
t0=$(now)
"$tool" --quiet --out "$tmp/frames" --wav "$tmp/frames/music.wav"
t1=$(now)
frames_bytes=$(bytes "$tmp/frames")
# The settings of --video for .mp4, as the README's two-step recipe has
# them: nearest-neighbour enlarging, libx264 preset veryfast at CRF 16 in 4:2:0
# tagged BT.709, a closed key-frame group every half second with two
# B-frames, AAC at 48 kHz and 384 kbit/s, the index at the front.
ffmpeg -nostdin -v error -y -framerate 60 -i "$tmp/frames/frame_%06d.png" -i "$tmp/frames/music.wav" \
    -vf "scale=iw*4:ih*4:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p" \
    -c:v libx264 -preset veryfast -crf 16 -g 30 -bf 2 -flags +cgop \
    -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv \
    -af aresample=48000:resampler=soxr:precision=28 -c:a aac -aac_coder fast -b:a 384k \
    -movflags +faststart -movie_timescale 48000 "$tmp/two.mp4"
t2=$(now)
capture_s=$(seconds "$t0" "$t1")
encode_s=$(seconds "$t1" "$t2")
two_s=$(seconds "$t0" "$t2")
two_file=$(bytes "$tmp/two.mp4")

printf '\n%-34s %10s %22s\n' "path" "time" "disk"
printf '%-34s %9ss %14s MB file, no temporary\n' "one command (--video --scale 4)" "$one_s" "$(mb "$one_file")"
printf '%-34s %9ss %14s MB temporary\n' "two steps: PNG + WAV" "$capture_s" "$(mb "$frames_bytes")"
printf '%-34s %9ss %14s MB file\n' "two steps: ffmpeg encoding" "$encode_s" "$(mb "$two_file")"
printf '%-34s %9ss %14s MB at the peak\n' "two steps: total" "$two_s" "$(mb $((frames_bytes + two_file)))"
awk -v a="$one_s" -v b="$encode_s" 'BEGIN {
    printf "\none command / two-step encoding alone: %.2f (goal at most 1)\n", a / b }'
