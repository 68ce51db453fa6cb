#!/usr/bin/env bash
# How fast resultro-capture goes on this machine, set against its goals:
# the benchmark mode's multiple of real time (goal 100x; under 30x would
# mean the frame loop does something slow of its own, as drawing the
# frames bounds the rest), a whole pass to PNG and WAV (goal: 20 s), and
# the SDL2 display's present rate against the refresh, in a private X
# server. Prints the figures; fails only when a tool does.
# Usage: bench/capture_speed.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build}/bin
tool=$bin/resultro-capture
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
tmp=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
cd "$root"
# against GOAL BETTER VALUE: "meets the goal" or "misses the goal".
against() {
  awk -v g="$1" -v v="$3" -v b="$2" 'BEGIN { ok = b == "higher" ? v >= g : v <= g
    print ok ? "meets the goal" : "misses the goal" }'
}

bench=$("$tool" --quiet)
speed=$(sed -n 's/.*, \([0-9.]*\)x real time$/\1/p' <<<"$bench")
echo "benchmark mode: $bench"
echo "  ${speed}x real time: $(against 100 higher "$speed") of 100x; $(against 30 higher "$speed") of 30x"

start=$(date +%s%N)
"$tool" --quiet --out "$tmp/out" --wav "$tmp/out/music.wav"
ms=$((($(date +%s%N) - start) / 1000000))
echo "whole pass to PNG and WAV: $(find "$tmp/out" -name 'frame_*.png' | wc -l) frames in $ms ms"
echo "  $(against 20000 lower "$ms") of 20 s"
rm -rf "$tmp/out"

if [ -x "$bin/bench_display" ] && command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1000x700x24 -nolisten tcp -noreset 3>"$tmp/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
  DISPLAY=":$(cat "$tmp/display")" "$bin/bench_display"
fi
