# With a PulseAudio server (a null sink, private to this test) the music
# reaches the sink: its monitor, recorded while the presentation runs, is
# not silent.
source "$(dirname "$0")/lib.sh"
command -v pulseaudio >/dev/null || fail "pulseaudio is not installed"
start_x 1000 700

start_pulse
EXTRA_CLEANUP='kill $PA_PID 2>/dev/null'
wait_pulse

start_show sound
wait_shown "$PID"
# Record once the show's stream is playing into the sink.
wait_sink_stream || fail "the show opened no stream on the sink"
timeout 4 parec -d resultro_sink.monitor --file-format=wav "$WORK/rec.wav" || true
kill -TERM "$PID"
wait_exit "$PID" 30
[ "$RC" = 0 ] || fail "exit code $RC after SIGTERM"
assert_silent "$WORK/sound.out" "$WORK/sound.err"

level=$(rms "$WORK/rec.wav")
len=$(sox "$WORK/rec.wav" -n stat 2>&1 | awk '/Length/ {print $3}')
echo "recorded ${len}s, RMS amplitude $level"
heard "$level" || fail "the sink heard silence (RMS $level)"
pass "music reached the PulseAudio sink"
