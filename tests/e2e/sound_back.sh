# The sound server killed and started again under a running presentation
# (a private PulseAudio with a null sink): the show goes on meanwhile, and
# its music is heard again after the restart (within a few seconds on a
# quiet machine).
source "$(dirname "$0")/lib.sh"
command -v pulseaudio >/dev/null || fail "pulseaudio is not installed"
start_x 1000 700

start_pulse
EXTRA_CLEANUP='kill -9 $PA_PID 2>/dev/null'
wait_pulse

start_show sound_back
APP_PID=$PID
wait_shown "$PID"
wait_sink_stream || true # "no music before the restart" says so below

timeout 2 parec -d resultro_sink.monitor --file-format=wav "$WORK/before.wav" || true
heard "$(rms "$WORK/before.wav")" || fail "no music before the restart"

kill -9 "$PA_PID"
wait "$PA_PID" 2>/dev/null || true
# Without a server the frames go on: two screenshots a moment apart differ.
import -window root "$WORK/gone1.png"
moved=0
for _ in $(seq 60); do
  sleep 0.5
  import -window root "$WORK/gone2.png"
  cmp -s "$WORK/gone1.png" "$WORK/gone2.png" || { moved=1; break; }
done
kill -0 "$APP_PID" 2>/dev/null || fail "the show ended with the sound server"
[ "$moved" = 1 ] || fail "the picture stood still without a sound server"

start_pulse
wait_pulse
# Heard again within a few seconds on a quiet machine; only a hang fails.
back=""
for s in $(seq 0 2 58); do
  timeout 2 parec -d resultro_sink.monitor --file-format=wav "$WORK/after.wav" || true
  heard "$(rms "$WORK/after.wav")" && { back=$s; break; }
done
[ -n "$back" ] || fail "no music in the minute after the restart"
echo "music again in the two seconds starting ${back} s after the server answered"

kill -TERM "$APP_PID"
wait_exit "$APP_PID" 30
[ "$RC" = 0 ] || fail "exit code $RC after SIGTERM"
assert_silent "$WORK/sound_back.out" "$WORK/sound_back.err"
pass "the music came back after the sound server restarted"
