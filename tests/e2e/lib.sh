# Shared helpers for the end-to-end scripts: a private X server, a
# scratch working folder with a copy of data/, the show started and
# waited for on its own signs rather than on the clock, damaged data
# files, a private sound server, and small assertions. On a failure the
# logs in the scratch folder are shown, so a red run explains itself.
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
  local rc=$? f
  [ -n "${PID:-}" ] && kill -9 "$PID" 2>/dev/null || true
  [ -n "${EXTRA_CLEANUP:-}" ] && eval "$EXTRA_CLEANUP" || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  if [ "$rc" != 0 ] && [ "$rc" != 77 ]; then
    for f in $(find "$WORK" -maxdepth 3 -type f \( -name '*.out' -o -name '*.err' -o -name '*.log' \) -size +0 -size -256k | sort); do
      echo "--- ${f#"$WORK"/} (last lines)" >&2
      tail -n 20 "$f" >&2
    done
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# fail says what went wrong and stops the script; fail_later says it and
# goes on, for scripts that run every check and sum up with finish_checks.
fail() { echo "FAIL: $*" >&2; exit 1; }
FAILURES=0
fail_later() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}
finish_checks() {
  [ "$FAILURES" -eq 0 ] || { echo "$FAILURES failure(s)" >&2; exit 1; }
  echo "$1"
}
pass() { echo "ok: $*"; }

# take_display NAME LOG_COMMAND: waits for the X server just started as
# XVFB_PID with -displayfd 3>"$WORK/display" to say its number, and exports
# DISPLAY; if it dies first, fails with what LOG_COMMAND prints.
take_display() {
  local n=""
  for _ in $(seq 300); do
    n=$(cat "$WORK/display" 2>/dev/null || true)
    [ -n "$n" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || fail "$1 did not start: $(eval "$2")"
    sleep 0.05
  done
  [ -n "$n" ] || fail "$1 gave no display number"
  export DISPLAY=":$n"
}

# start_x WIDTH HEIGHT: a private X server; it picks a free display
# number itself, so parallel tests never share one.
start_x() {
  local w=$1 h=$2
  # -noreset: a server that resets whenever its last client leaves hangs
  # up on whoever connects meanwhile.
  Xvfb -displayfd 3 -screen 0 "${w}x${h}x24" -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  take_display Xvfb 'cat "$WORK/xvfb.log"'
  for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  fail "X server on $DISPLAY does not answer"
}

# make_run_dir NAME: a working folder holding a copy of the data files.
# make_run_dir --own NAME: one holding make-assets' own files under the
# names the show gives them, whatever data/ holds, so that what is wrong
# with a damaged one is known to the letter.
make_run_dir() {
  local f
  if [ "$1" = --own ]; then
    local dir="$WORK/$2" made="$WORK/made-assets"
    [ -x "$RESULTRO_BIN_DIR/make-assets" ] || { echo "skipped: make-assets not built" >&2; exit 77; }
    [ -d "$made" ] || "$RESULTRO_BIN_DIR/make-assets" "$made" >/dev/null
    mkdir -p "$dir/data"
    cp "$made/sfondo1.bmp" "$dir/data/$PICTURE1"
    cp "$made/sfondo2.bmp" "$dir/data/$PICTURE2"
    cp "$made/sfondo3.bmp" "$dir/data/$PICTURE3"
    cp "$made/font.bmp" "$dir/data/$FONT"
    cp "$made/strudel.xm" "$dir/data/$MUSIC"
    echo "$dir"
    return
  fi
  local dir="$WORK/$1"
  for f in $DATA_FILES; do
    [ -f "$RESULTRO_SOURCE_DIR/data/$f" ] || { echo "skipped: data/$f not generated yet" >&2; exit 77; }
  done
  mkdir -p "$dir"
  cp -r "$RESULTRO_SOURCE_DIR/data" "$dir/data"
  echo "$dir"
}

# put32 FILE OFFSET VALUE: a little-endian 32-bit field (VALUE may be
# negative); put16 likewise.
put32() {
  local v=$(($3 & 0xFFFFFFFF))
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((v & 255)) $((v >> 8 & 255)) \
    $((v >> 16 & 255)) $((v >> 24 & 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
put16() {
  printf "$(printf '\\%03o\\%03o' $(($3 & 255)) $(($3 >> 8 & 255)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
cut_to() { head -c "$2" "$1" >"$1.cut" && mv "$1.cut" "$1"; }

# damage FILE HOW: spoils a data file in one way. BMP fields are width at
# 18, height at 22, bits per pixel at 28, compression at 30; copy:NAME
# takes another file of the same folder; the rest re-save a picture with
# ImageMagick as someone might.
damage() {
  local f=$1 how=$2 size
  size=$(stat -c %s "$f")
  case $how in
    missing) rm "$f" ;;
    empty) : >"$f" ;;
    header_only) cut_to "$f" 54 ;;
    half) cut_to "$f" $((size / 2)) ;;
    one_short) cut_to "$f" $((size - 1)) ;;
    cut:*) cut_to "$f" "${how#cut:}" ;;
    # Its own bytes followed by a hole: huge, yet no room taken on disk.
    sparse:*) truncate -s "${how#sparse:}" "$f" ;;
    size:*) local wh=${how#size:}; put32 "$f" 18 "${wh%x*}"; put32 "$f" 22 "${wh#*x}" ;;
    bits:*) put16 "$f" 28 "${how#bits:}" ;;
    compression:*) put32 "$f" 30 "${how#compression:}" ;;
    copy:*) cp "$(dirname "$f")/${how#copy:}" "$f" ;;
    # Not a regular file: start-up must neither wait on it nor read it for ever.
    fifo) rm "$f" && mkfifo "$f" ;;
    folder) rm "$f" && mkdir "$f" ;;
    device) rm "$f" && ln -s /dev/zero "$f" ;;
    alpha) convert "$f" -alpha on "$f" ;;
    default) convert "$f" "$f.png" && convert "$f.png" "$f" && rm "$f.png" ;;
    rle) convert "$f" -colors 64 -type Palette "$f" ;;
    small) convert "$f" -resize 64x64 "$f" ;;
    # Every picture of the show, so whichever stands behind a page spoils it.
    bright) for p in "$PICTURE1" "$PICTURE2" "$PICTURE3"; do
              convert "$(dirname "$f")/$p" -evaluate add 60% "$(dirname "$f")/$p"; done ;;
    png) convert "$f" "png:$f" ;;
    *) fail "unknown damage $how" ;;
  esac
}

# own_data_file NAME: data/NAME is make-assets' own, as it recorded it (an
# organiser's own files get only the checks every edition must pass).
own_data_file() {
  local data="$RESULTRO_SOURCE_DIR/data"
  grep -s "  $1\$" "$data/make-assets.sha256" | (cd "$data" && sha256sum -c --status)
}

# start_show NAME [DIR]: runs the presentation in DIR (by default a fresh
# make_run_dir NAME), its output kept in $WORK/NAME.out and .err; sets PID.
start_show() {
  local dir=${2:-}
  [ -n "$dir" ] || dir=$(make_run_dir "$1")
  (cd "$dir" && exec "$RESULTRO" >"$WORK/$1.out" 2>"$WORK/$1.err") &
  PID=$!
}

# show_state PID: sets STATE to "shown" once the window titled as the
# show has its first frame on the screen (the program marks it
# _RESULTRO_PRESENTED; it may have recreated its window before), and WIN
# to that window; to "ended" once the process has ended, and RC to its
# exit code; else to "starting". (Not in a subshell: only the parent can
# wait, and the variables would be lost.)
show_state() {
  local id
  STATE=starting
  if ! kill -0 "$1" 2>/dev/null; then
    RC=0
    wait "$1" || RC=$?
    STATE=ended
    return
  fi
  for id in $(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null); do
    if xprop -id "$id" _RESULTRO_PRESENTED 2>/dev/null | grep -q '= 1$'; then
      WIN=$id
      STATE=shown
      return
    fi
  done
}

# wait_shown PID: waits until the show's window has its first frame on the
# screen and so takes keys; sets WIN. Fails, naming the exit code, when
# the program ends first.
wait_shown() {
  for _ in $(seq 1200); do
    show_state "$1"
    case $STATE in
      shown) return 0 ;;
      ended) fail "resultro ended with exit code $RC before its window showed a frame" ;;
    esac
    sleep 0.05
  done
  kill -9 "$1" 2>/dev/null || true
  fail "no window titled '$TITLE' showed a frame within a minute"
}

# focus_show: gives the show's window the keyboard focus (through the
# window manager where there is one) and waits until it has it.
focus_show() {
  timeout 30 xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 ||
    timeout 30 xdotool windowfocus --sync "$WIN" >/dev/null 2>&1 || true
  has_focus YES || fail "the show's window did not get the keyboard focus"
}

# has_focus YES|NO: waits up to 30 s for the show's window to have (or not
# to have) the keyboard focus.
has_focus() {
  local f
  for _ in $(seq 300); do
    f=$(xdotool getwindowfocus 2>/dev/null || true)
    if [ "$1" = YES ]; then [ "$f" = "$WIN" ] && return 0; else [ "$f" != "$WIN" ] && return 0; fi
    sleep 0.1
  done
  return 1
}

# wait_window: the id of a window titled as the show, once it is mapped
# and stable, for programs that do not mark their first frame (the Windows
# build under Wine); SDL may recreate its window while setting up the
# renderer.
wait_window() {
  local id last="" same=0
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -n1) || true
    if [ -n "$id" ] && [ "$id" = "$last" ]; then same=$((same + 1)); else same=0; fi
    [ "$same" -ge 5 ] && { echo "$id"; return 0; }
    last=$id
    sleep 0.1
  done
  return 1
}

# wait_exit PID SECONDS: sets RC to the exit code; fails if the process
# is still running by then (a hang: give ten times the usual time or more).
# (Not in a subshell: only the parent can wait.)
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

# start_openbox: a window manager on the display, answering; sets WM_PID
# (the caller adds it to its cleanup).
start_openbox() {
  openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$WORK/openbox.log" 2>&1 &
  WM_PID=$!
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$WM_PID" 2>/dev/null || fail "openbox did not start: $(cat "$WORK/openbox.log")"
    sleep 0.1
  done
  fail "openbox does not answer"
}

# maxof IMAGE GEOMETRY: the brightest channel value in that part of it (0:
# all black).
maxof() { convert "$1" -crop "$2" +repage -format '%[fx:maxima]' info:; }

# wait_sink_stream: waits until a program plays into the server's sink;
# 1 if none does within 30 s.
wait_sink_stream() {
  for _ in $(seq 300); do
    [ -n "$(pactl list short sink-inputs 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

# rms FILE [START LENGTH]: sox's RMS amplitude of a recording or a part of
# it; heard RMS: whether that is more than silence.
rms() { sox "$1" -n ${2:+trim "$2" "$3"} stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }
heard() { awk -v r="$1" 'BEGIN { exit !(r > 0.002) }'; }
