#!/usr/bin/env bash
# resultro.exe under Wine in a private X server: the window appears, a key
# ends it with 0, Escape and the close request end it with 0; through a
# private PulseAudio null sink its music is as loud as the native build's.
set -euo pipefail
app=${RESULTRO_APP_DIR:?the unpacked zip}
native=${RESULTRO_NATIVE_BIN:?the native build\'s bin folder}
root=$(cd "$(dirname "$0")/../.." && pwd)
# lib.sh's helpers: the private X server, waiting for the window and the exit.
RESULTRO_SOURCE_DIR=$root RESULTRO_BIN_DIR=$native source "$root/tests/e2e/lib.sh"
wine_run=$root/tools/wine-run.sh
export WINEPREFIX=${RESULTRO_WINEPREFIX:-$root/build-win/wine}

start_x 1000 700

start_pulse
APP_PID=""
EXTRA_CLEANUP='[ -n "$APP_PID" ] && kill -9 $APP_PID; kill $PA_PID; wineserver -k'
wait_pulse

start_app() {
  (cd "$app" && exec bash "$wine_run" resultro.exe >"$WORK/$1.out" 2>"$WORK/$1.err") &
  APP_PID=$!
  WINDOW=$(wait_window) || fail "$1: no window titled '$TITLE'"
}

# run_case NAME ACTION: ACTION is key:<keysym>, close, or keep:<keysym>
# (a key that leaves the show running; Escape then ends it).
run_case() {
  local name=$1 action=$2
  start_app "$name"
  sleep 1
  case $action in
    key:*) xdotool key --window "$WINDOW" "${action#key:}" ;;
    # What the close box sends: WM_CLOSE to the program's window.
    close) bash "$wine_run" taskkill /im resultro.exe >/dev/null 2>&1 ;;
    keep:*)
      xdotool key --window "$WINDOW" "${action#keep:}"
      sleep 1.5
      kill -0 "$APP_PID" 2>/dev/null || fail "$name: ${action#keep:} ended the show"
      xdotool key --window "$WINDOW" Escape
      ;;
  esac
  wait_exit "$APP_PID" 20
  APP_PID=""
  [ "$RC" = 0 ] || fail "$name: exit code $RC, expected 0"
  [ ! -s "$WORK/$name.out" ] || fail "$name: wrote to stdout: $(head -c 200 "$WORK/$name.out")"
  pass "$name: window appeared, exit 0"
}

run_case any_key key:space
run_case escape key:Escape
run_case close close
run_case shift_alone keep:Shift_L
# Started from another folder, it takes the data beside itself.
(cd "$WORK" && exec bash "$wine_run" "$app/resultro.exe" >"$WORK/elsewhere.out" 2>&1) &
APP_PID=$!
WINDOW=$(wait_window) || fail "elsewhere: no window (data beside the program not found)"
xdotool key --window "$WINDOW" Escape
wait_exit "$APP_PID" 20
APP_PID=""
[ "$RC" = 0 ] || fail "elsewhere: exit code $RC"
pass "started from another folder: the data beside it, exit 0"
run_case ctrl_alt_shortcut keep:ctrl+alt+t

# The preflight in the same folder and session: the show will run, and the
# data folder it names is spelt as the folder is.
rc=0
out=$(cd "$app" && bash "$wine_run" resultro-preflight.exe 2>&1 | tr -d '\r') || rc=$?
[ "$rc" = 0 ] || fail "preflight: exit code $rc: $out"
[[ "$out" == *"The show will run"* ]] || fail "preflight: $out"
[[ "$out" == *"$(basename "$(dirname "$app")")"* ]] || fail "preflight names another data folder: $out"
pass "resultro-preflight.exe: the show will run"

# Loudness: the same four seconds from the start of the music, recorded
# from the sink's monitor, for the native program and the Windows one.
record() {
  local name=$1
  shift
  (cd "$app" && exec "$@" >/dev/null 2>&1) &
  APP_PID=$!
  wait_window >/dev/null || fail "$name: no window"
  sleep 1
  timeout 4 parec -d resultro_sink.monitor --file-format=wav "$WORK/$name.wav" || true
  kill -TERM "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
  sox "$WORK/$name.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'
}
native_rms=$(record native "$native/resultro")
wine_rms=$(record wine bash "$wine_run" resultro.exe)
echo "RMS amplitude: native $native_rms, Windows under Wine $wine_rms"
awk -v n="$native_rms" 'BEGIN { exit !(n > 0.002) }' || fail "the native program was silent"
# Noise from a wrongly read sample format is several times louder.
awk -v n="$native_rms" -v w="$wine_rms" 'BEGIN { exit !(w > n / 2 && w < n * 2) }' ||
  fail "the Windows program's loudness $wine_rms is not the native $native_rms"
pass "the music is as loud as the native program's"
