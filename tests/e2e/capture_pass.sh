#!/usr/bin/env bash
# resultro-capture over the default span at 60 fps to PNG and WAV: as many
# frames as the benchmark mode draws, and the music exact. How fast it goes
# is bench/capture_speed.sh's business.
source "$(dirname "$0")/lib.sh"
set +e # every check runs; failures are summed up at the end
tool=$RESULTRO_BIN_DIR/resultro-capture
cd "$RESULTRO_SOURCE_DIR" || exit 1

bench=$("$tool" --quiet) || fail_later "benchmark run exited $?"
echo "benchmark: $bench"
frames=${bench%% frames*}
"$tool" --quiet --out "$WORK/out" --wav "$WORK/out/music.wav" || fail_later "capture exited $?"
written=$(find "$WORK/out" -name 'frame_*.png' | wc -l)
echo "capture: $written frames and the music"
[ "$written" -eq "$frames" ] || fail_later "capture wrote $written frames, the benchmark ran $frames"
samples=$(sox --i -s "$WORK/out/music.wav")
[ "$samples" -eq $((frames * 735)) ] || fail_later "music has $samples samples, want $((frames * 735))"
finish_checks "whole-pass capture checks passed"
