# With a PulseAudio server (a null sink, private to this test) the music
# reaches the sink: its monitor, recorded while the presentation runs, is
# not silent.
source "$(dirname "$0")/lib.sh"
command -v pulseaudio >/dev/null || fail "pulseaudio is not installed"
start_x 1000 700

pa="$WORK/pulse"
mkdir -p "$pa/runtime" "$pa/home"
cat >"$pa/default.pa" <<'PA'
load-module module-null-sink sink_name=resultro_sink
load-module module-native-protocol-unix
set-default-sink resultro_sink
PA
export XDG_RUNTIME_DIR="$pa/runtime" HOME="$pa/home" PULSE_STATE_PATH="$pa/home"
unset PULSE_SERVER
pulseaudio -n -F "$pa/default.pa" --exit-idle-time=-1 --daemonize=no --use-pid-file=no \
  --log-target=file:"$pa/log" >/dev/null 2>&1 &
PA_PID=$!
EXTRA_CLEANUP='kill $PA_PID 2>/dev/null; kill $APP_PID 2>/dev/null'
for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(tail -3 "$pa/log")"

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
