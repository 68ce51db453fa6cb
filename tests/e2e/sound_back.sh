# The sound server killed and started again under a running presentation
# (a private PulseAudio with a null sink): the show goes on meanwhile, and
# its music is heard again within a few seconds of the restart.
source "$(dirname "$0")/lib.sh"
command -v pulseaudio >/dev/null || fail "pulseaudio is not installed"
start_x 1000 700

start_pulse
EXTRA_CLEANUP='kill -9 $PA_PID 2>/dev/null; kill $APP_PID 2>/dev/null'
wait_pulse

dir=$(make_run_dir sound_back)
(cd "$dir" && exec "$RESULTRO" >"$WORK/out" 2>"$WORK/err") &
APP_PID=$!
wait_window >/dev/null || fail "no window"
sleep 0.5

# rms FILE [START LENGTH]: sox's RMS amplitude of the recording or a part.
rms() { sox "$1" -n ${2:+trim "$2" "$3"} stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }
heard() { awk -v r="$1" 'BEGIN { exit !(r > 0.002) }'; }

timeout 2 parec -d resultro_sink.monitor --file-format=wav "$WORK/before.wav" || true
heard "$(rms "$WORK/before.wav")" || fail "no music before the restart"

kill -9 "$PA_PID"
wait "$PA_PID" 2>/dev/null || true
# Without a server the frames go on: two screenshots a moment apart differ.
import -window root "$WORK/gone1.png"
sleep 0.5
import -window root "$WORK/gone2.png"
kill -0 "$APP_PID" 2>/dev/null || fail "the show ended with the sound server"
cmp -s "$WORK/gone1.png" "$WORK/gone2.png" && fail "the picture stood still without a sound server"
sleep 1

start_pulse
wait_pulse
timeout 8 parec -d resultro_sink.monitor --file-format=wav "$WORK/after.wav" || true
back=""
for s in 0 1 2 3 4 5 6; do
  heard "$(rms "$WORK/after.wav" "$s" 1)" && { back=$s; break; }
done
[ -n "$back" ] || fail "no music in the 7 s after the restart (RMS $(rms "$WORK/after.wav"))"
[ "$back" -le 5 ] || fail "the music came back only after ${back} s"
echo "music again in the second starting ${back} s after the server answered"

kill -TERM "$APP_PID"
wait_exit "$APP_PID" 10
[ "$RC" = 0 ] || fail "exit code $RC after SIGTERM"
assert_silent "$WORK/out" "$WORK/err"
pass "the music came back after the sound server restarted"
