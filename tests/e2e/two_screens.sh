# A laptop and a beamer, on Xorg's dummy driver with two outputs: the
# laptop (1368 x 768) at the left, the beamer (1920 x 1080, the primary)
# at its right. The show takes the screen the mouse pointer is on, covers
# it and scales for it, and the preflight says so; under a window manager
# it keeps presenting while another window on the laptop has the focus,
# and rests while minimised.
source "$(dirname "$0")/lib.sh"
for tool in Xorg xrandr openbox xev xwininfo import; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh --tests)"
done
[ -f /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
  fail "Xorg's dummy driver is not installed (tools/install-deps.sh --tests)"
# Xorg reads a configuration file of our own only when started by root.
[ "$(id -u)" = 0 ] || { echo "skipped: Xorg with a configuration of its own needs root" >&2; exit 77; }

LAPTOP=1368x768+0+0
BEAMER=1920x1080+1368+0

# start_two_screens: a private Xorg with the two outputs; sets DISPLAY.
start_two_screens() {
  cat >"$WORK/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2048
  EndSubSection
EndSection
CONF
  # A virtual terminal of its own, shared and never switched to, so the
  # machine's consoles stay as they are.
  Xorg -displayfd 3 -config "$WORK/xorg.conf" -noreset -nolisten tcp -br \
    -logfile "$WORK/xorg.log" vt63 -sharevts -novtswitch 3>"$WORK/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  take_display Xorg 'grep EE "$WORK/xorg.log" | tail -5'
  # Right after start-up the server may still be setting its first mode:
  # set the layout until it holds.
  xrandr --addmode DUMMY1 1920x1080 2>/dev/null || true
  for _ in $(seq 50); do
    xrandr --output DUMMY0 --mode 1368x768 --pos 0x0 \
      --output DUMMY1 --mode 1920x1080 --pos 1368x0 --primary 2>/dev/null || true
    sleep 0.1
    [ "$(xrandr | grep -cE "^DUMMY0 connected 1368x768\+0\+0|^DUMMY1 connected primary 1920x1080\+1368\+0")" = 2 ] &&
      return 0
  done
  fail "xrandr could not set up the two screens: $(xrandr | grep ' connected')"
}

# geometry WIN: WxH+X+Y of the window on the root.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}'
}
# covers WIN SCREEN: waits up to 10 s for the window to cover exactly SCREEN.
covers() {
  for _ in $(seq 100); do [ "$(geometry "$1")" = "$2" ] && return 0; sleep 0.1; done
  return 1
}
# shot NAME GEOMETRY: a screenshot of that part of the root.
shot() { import -window root -crop "$2" +repage "$WORK/$1.png"; }
# changes NAME GEOMETRY: waits up to 10 s for that part of the root to
# show something else than it does now.
changes() {
  shot "$1-a" "$2"
  for _ in $(seq 50); do
    sleep 0.2
    shot "$1-b" "$2"
    [ "$(compare -metric AE "$WORK/$1-a.png" "$WORK/$1-b.png" null: 2>&1 || true)" != 0 ] && return 0
  done
  return 1
}
# main_thread PID: the main thread's CPU time in clock ticks and its
# voluntary context switches (one for each sleep).
main_thread() {
  echo "$(awk '{print $14 + $15}' "/proc/$1/task/$1/stat") $(awk '/^voluntary_ctxt/{print $2}' "/proc/$1/task/$1/status")"
}

start_two_screens
dir=$(make_run_dir two)
PREFLIGHT="$RESULTRO_BIN_DIR/resultro-preflight"
export PULSE_SERVER=unix:/nonexistent

# --- the pointer chooses the screen, without a window manager ----------
# SDL numbers the primary first: the beamer is screen 1, the laptop 2.
#   pointer  screen  its bounds, in words      frame area on the root  scale, in words
cases=(
  "2000,500 1 $BEAMER 1920|×|1080 1280x960+1688+60 4 1280|×|960"
  "100,100  2 $LAPTOP 1368|×|768  960x720+204+24   3 960|×|720"
)
ROOT_GEOMETRY="$(xdotool getdisplaygeometry | tr ' ' x)+0+0"
for c in "${cases[@]}"; do
  set -- $c
  pointer=$1 number=$2 bounds=$3 screen_words=${4//|/ } frame=$5 scale=$6 frame_words=${7//|/ }
  other=$([ "$bounds" = "$BEAMER" ] && echo "$LAPTOP" || echo "$BEAMER")
  xdotool mousemove "${pointer%,*}" "${pointer#*,}"

  out="$WORK/preflight-$number.out"
  (cd "$dir" && exec timeout 60 "$PREFLIGHT" >"$out" 2>"$WORK/preflight.err") || true
  for line in \
    "ok      screen 1: \"DUMMY1\", 1920 × 1080 at (1368, 0), 60 Hz" \
    "ok      screen 2: \"DUMMY0\", 1368 × 768 at (0, 0), 60 Hz" \
    "the show takes this one: the mouse pointer is on it (at ${pointer%,*}, ${pointer#*,})" \
    "ok      display: $screen_words on screen $number, x11," \
    "the 320 × 240 frame is scaled $scale × to $frame_words, centred on black" \
    "ok      pacing: "; do
    grep -qF -- "$line" "$out" || { cat "$out" >&2; fail "pointer at $pointer: the preflight does not say '$line'"; }
  done
  [ "$(grep -c 'the show takes this one' "$out")" = 1 ] &&
    grep -q "^ok      screen $number: .*the show takes this one" "$out" ||
    { cat "$out" >&2; fail "pointer at $pointer: the preflight does not take screen $number alone"; }

  start_show two "$dir"
  wait_shown "$PID"
  win=$WIN
  covers "$win" "$bounds" || fail "pointer at $pointer: the window covers $(geometry "$win"), not $bounds"
  # Credits letters over black, inside the frame only; the other screen
  # shows nothing of it.
  for _ in $(seq 50); do
    shot root "$ROOT_GEOMETRY"
    [ "$(maxof "$WORK/root.png" "$frame")" != 0 ] && break
    sleep 0.2
  done
  [ "$(maxof "$WORK/root.png" "$frame")" != 0 ] || fail "pointer at $pointer: nothing in the frame area $frame"
  [ "$(maxof "$WORK/root.png" "$other")" = 0 ] || fail "pointer at $pointer: the other screen ($other) shows something"
  fw=${frame%%x*} fh=${frame#*x} fh=${fh%%+*}
  convert "$WORK/root.png" -crop "$frame" +repage "$WORK/frame.png"
  convert "$WORK/frame.png" -sample 320x240 -sample "${fw}x${fh}" "$WORK/blocky.png"
  diff=$(compare -metric AE "$WORK/frame.png" "$WORK/blocky.png" null: 2>&1 || true)
  [ "$diff" = 0 ] || fail "pointer at $pointer: pixels are not hard-edged $scale x $scale blocks ($diff differ)"
  # Outside the frame its screen is black.
  IFS='x+' read -r _ _ fx fy <<<"$frame"
  convert "$WORK/root.png" -fill black -draw "rectangle $fx,$fy $((fx + fw - 1)),$((fy + fh - 1))" \
    -crop "$bounds" +repage "$WORK/outside.png"
  [ "$(convert "$WORK/outside.png" -format '%[fx:maxima]' info:)" = 0 ] ||
    fail "pointer at $pointer: something shows outside the frame on its screen"
  kill -TERM "$PID"
  wait_exit "$PID" 30
  [ "$RC" = 0 ] || fail "pointer at $pointer: exit code $RC"
  assert_silent "$WORK/two.out" "$WORK/two.err"
  pass "pointer at $pointer: screen $number covered, frame ×$scale at $frame, the preflight agrees"
done

# --- under a window manager: focus elsewhere, minimised ----------------
start_openbox
EXTRA_CLEANUP='kill $WM_PID 2>/dev/null'
# The streaming software's window, on the laptop.
xev -geometry 300x200+100+100 -name other >/dev/null 2>&1 &
OTHER_PID=$!
EXTRA_CLEANUP='kill $WM_PID $OTHER_PID 2>/dev/null'
other=""
for _ in $(seq 50); do
  other=$(xdotool search --onlyvisible --name '^other$' 2>/dev/null | head -n1) || true
  [ -n "$other" ] && break
  sleep 0.1
done
[ -n "$other" ] || fail "the other window did not appear"

xdotool mousemove 2000 500
start_show wm "$dir"
wait_shown "$PID"
win=$WIN
covers "$win" "$BEAMER" || fail "under openbox: the window covers $(geometry "$win"), not the beamer"
xdotool windowactivate --sync "$other" 2>/dev/null || xdotool windowfocus --sync "$other"
for _ in $(seq 50); do [ "$(xdotool getwindowfocus)" = "$other" ] && break; sleep 0.1; done
[ "$(xdotool getwindowfocus)" = "$other" ] || fail "the other window did not take the focus"
changes unfocused "$BEAMER" || fail "with the focus on the laptop, the beamer shows a still picture"
covers "$win" "$BEAMER" || fail "with the focus elsewhere the window left the beamer: $(geometry "$win")"
pass "focus on the laptop's other window: the beamer's frames go on changing"

# Shown (unfocused), then minimised, each for the same span: minimised,
# the loop sleeps a refresh per frame (one sleep each, 60 a second) and
# spends well under the CPU of presenting.
span=4
read -r cpu0 sleeps0 <<<"$(main_thread "$PID")"
sleep "$span"
read -r cpu1 sleeps1 <<<"$(main_thread "$PID")"
xdotool windowminimize --sync "$win" 2>/dev/null || xdotool windowminimize "$win"
for _ in $(seq 50); do xprop -id "$win" WM_STATE | grep -q Iconic && break; sleep 0.1; done
xprop -id "$win" WM_STATE | grep -q Iconic || fail "the window did not minimise"
sleep 0.5
read -r cpu2 sleeps2 <<<"$(main_thread "$PID")"
sleep "$span"
read -r cpu3 sleeps3 <<<"$(main_thread "$PID")"
shown_cpu=$((cpu1 - cpu0)) rest_cpu=$((cpu3 - cpu2)) rest_sleeps=$((sleeps3 - sleeps2))
echo "main thread over ${span}s: shown $shown_cpu ticks, minimised $rest_cpu ticks and $rest_sleeps sleeps"
# A spinning loop sleeps a millisecond a pass: hundreds a second.
[ "$rest_sleeps" -le $((span * 60 * 2)) ] || fail "minimised, the loop slept $rest_sleeps times in ${span}s: it spins"
[ $((rest_cpu * 10)) -lt $((shown_cpu * 7)) ] ||
  fail "minimised, the main thread spent $rest_cpu ticks against $shown_cpu shown"
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowmap "$win"
covers "$win" "$BEAMER" || fail "restored, the window covers $(geometry "$win"), not the beamer"
changes restored "$BEAMER" || fail "restored, the beamer shows a still picture"
kill -TERM "$PID"
wait_exit "$PID" 30
[ "$RC" = 0 ] || fail "under openbox: exit code $RC"
assert_silent "$WORK/wm.out" "$WORK/wm.err"
pass "minimised the loop rests ($rest_cpu against $shown_cpu ticks, $rest_sleeps sleeps in ${span}s); restored it presents again"
