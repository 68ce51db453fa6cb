# Shared helpers for the end-to-end scripts: a private X server, a
# scratch working folder with a copy of data/, and small assertions.
set -euo pipefail

: "${RESULTRO_SOURCE_DIR:?}" "${RESULTRO_BIN_DIR:?}"
RESULTRO="$RESULTRO_BIN_DIR/resultro"
# The show that was built names the window and the data files.
SHOW_FILE="${RESULTRO_SHOW:-$RESULTRO_SOURCE_DIR/show/quorvanta25.show}"
TITLE=$("$RESULTRO_BIN_DIR/make-show" "$SHOW_FILE" --print title)
# Start-up's order: pictures 1 to 3, the font, the module.
read -r PICTURE1 PICTURE2 PICTURE3 FONT MUSIC <<<"$("$RESULTRO_BIN_DIR/make-show" "$SHOW_FILE" --print data-files | tr '\n' ' ')"
DATA_FILES="$PICTURE1 $PICTURE2 $PICTURE3 $FONT $MUSIC"

WORK=$(mktemp -d)
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "${EXTRA_CLEANUP:-}" ] && eval "$EXTRA_CLEANUP" || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

# start_x WIDTH HEIGHT: a private X server; it picks a free display
# number itself, so parallel tests never share one.
start_x() {
  local w=$1 h=$2 n=""
  Xvfb -displayfd 3 -screen 0 "${w}x${h}x24" -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 200); do
    n=$(cat "$WORK/display" 2>/dev/null || true)
    [ -n "$n" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    sleep 0.05
  done
  [ -n "$n" ] || fail "Xvfb gave no display number"
  export DISPLAY=":$n"
  for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  fail "X server on $DISPLAY does not answer"
}

# make_run_dir NAME: a working folder holding a copy of the data files.
make_run_dir() {
  local dir="$WORK/$1" f
  for f in $DATA_FILES; do
    [ -f "$RESULTRO_SOURCE_DIR/data/$f" ] || { echo "skipped: data/$f not generated yet" >&2; exit 77; }
  done
  mkdir -p "$dir"
  cp -r "$RESULTRO_SOURCE_DIR/data" "$dir/data"
  echo "$dir"
}

# own_data_file NAME: data/NAME is make-assets' own, as it recorded it (an
# organiser's own files get only the checks every edition must pass).
own_data_file() {
  local data="$RESULTRO_SOURCE_DIR/data"
  grep -s "  $1\$" "$data/make-assets.sha256" | (cd "$data" && sha256sum -c --status)
}

# wait_window: the presentation's window id, once it is mapped and
# stable (SDL may recreate its window while setting up the renderer).
wait_window() {
  local id last="" same=0
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -n1) || true
    if [ -n "$id" ] && [ "$id" = "$last" ]; then same=$((same + 1)); else same=0; fi
    [ "$same" -ge 5 ] && { echo "$id"; return 0; }
    last=$id
    sleep 0.1
  done
  return 1
}

# wait_exit PID SECONDS: sets RC to the exit code; fails if the process
# is still running by then. (Not in a subshell: only the parent can wait.)
wait_exit() {
  local pid=$1 secs=$2
  for _ in $(seq $((secs * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      RC=0
      wait "$pid" || RC=$?
      return 0
    fi
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
  fail "process $pid still running after ${secs}s"
}

assert_silent() {
  local out=$1 err=$2
  [ ! -s "$out" ] || fail "stdout not empty: $(head -c 200 "$out")"
  [ ! -s "$err" ] || fail "stderr not empty: $(head -c 200 "$err")"
}

# start_pulse: a private PulseAudio server whose default sink is the null
# sink resultro_sink; sets PA_PID and points this shell's clients at it.
# wait_pulse: waits until it answers (the caller sets its cleanup between).
start_pulse() {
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
}

wait_pulse() {
  for _ in $(seq 200); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "PulseAudio did not start: $(tail -3 "$pa/log")"
}
