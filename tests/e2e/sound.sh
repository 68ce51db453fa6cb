# With a PulseAudio server (a null sink, private to this test) the music
# reaches the sink: its monitor, recorded while the presentation runs, is
# not silent.
source "$(dirname "$0")/lib.sh"
command -v pulseaudio >/dev/null || fail "pulseaudio is not installed"
start_x 1000 700

start_pulse
EXTRA_CLEANUP='kill $PA_PID 2>/dev/null; kill $APP_PID 2>/dev/null'
wait_pulse

dir=$(make_run_dir sound)
(cd "$dir" && exec "$RESULTRO" >"$WORK/out" 2>"$WORK/err") &
APP_PID=$!
wait_window >/dev/null || fail "no window"
sleep 0.5
timeout 4 parec -d resultro_sink.monitor --file-format=wav "$WORK/rec.wav" || true
kill -TERM "$APP_PID"
wait_exit "$APP_PID" 10
[ "$RC" = 0 ] || fail "exit code $RC after SIGTERM"
assert_silent "$WORK/out" "$WORK/err"

rms=$(sox "$WORK/rec.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
len=$(sox "$WORK/rec.wav" -n stat 2>&1 | awk '/Length/ {print $3}')
echo "recorded ${len}s, RMS amplitude $rms"
awk -v r="$rms" 'BEGIN { exit !(r > 0.002) }' || fail "the sink heard silence (RMS $rms)"
pass "music reached the PulseAudio sink"
