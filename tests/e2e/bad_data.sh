# Damaged data folders through the real binaries. A bad image or a
# missing one stops start-up before the display opens: exit 0, no window.
# A module that is missing or does not load stops it after the display
# opened: display_close's nonzero result. Nothing is ever printed and
# nothing crashes. resultro-capture goes through the same table: one line
# on stderr and exit code 1 where start-up fails.
source "$(dirname "$0")/lib.sh"
CAPTURE="$RESULTRO_BIN_DIR/resultro-capture"
start_x 1000 700

# Window creation on the whole server, as seen by xev (x11-utils) where it
# is installed: catches a window however briefly it lived. Without it the
# checks fall back to looking for the window while the process runs.
XEV_LOG="$WORK/xev.log"
XEV_PID=""
# How many of our marks xev has reported so far.
syncs_seen() {
  local n
  n=$(grep -c '_RESULTRO_SYNC' "$XEV_LOG" 2>/dev/null || true)
  echo "${n:-0}"
}
# xev_caught_up: sets a property on the root window (again every half
# second, as xev may not be listening yet) and waits until xev reports
# it; X delivers events in order, so by then xev has also reported every
# window made before.
xev_caught_up() {
  local seen i
  seen=$(syncs_seen)
  for i in $(seq 600); do
    [ $((i % 10)) = 1 ] && xprop -root -f _RESULTRO_SYNC 32c -set _RESULTRO_SYNC "$i"
    [ "$(syncs_seen)" -gt "$seen" ] && return 0
    kill -0 "$XEV_PID" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
if command -v xev >/dev/null; then
  # Made here: the background job may open it only after the first count.
  : >"$XEV_LOG"
  stdbuf -oL xev -root -event substructure -event property >>"$XEV_LOG" 2>/dev/null &
  XEV_PID=$!
  EXTRA_CLEANUP='kill $XEV_PID 2>/dev/null'
  xev_caught_up || fail "xev does not report the root window's events"
fi
windows_created() {
  if [ -n "$XEV_PID" ]; then
    xev_caught_up || fail "xev stopped reporting"
    grep -c CreateNotify "$XEV_LOG" || true
  else
    echo 0
  fi
}

# The damage is lib.sh's (damage FILE HOW).

# --- the cases -------------------------------------------------------
# FILE HOW EXPECT: early = exit 0 before the display opens; module = a
# nonzero exit after the display opened, or (a module libmikmod still
# loads in part) a presentation that runs until SIGTERM ends it with 0.
cases=()
for img in "$PICTURE1" "$PICTURE2" "$PICTURE3" "$FONT"; do
  for how in missing empty header_only half one_short size:2147483647x128 size:16384x16384 \
    size:128x-128 size:0x128 bits:32 bits:16 compression:1 fifo folder device; do
    cases+=("$img $how early")
  done
done
cases+=("$PICTURE1 size:64x64 early" "$PICTURE3 size:128x64 early"
  "$FONT size:256x255 early" "$FONT size:128x128 early" "$FONT copy:$PICTURE1 early"
  "$PICTURE2 copy:$FONT early" "$PICTURE1 copy:$MUSIC early"
  # A good picture under a hole past the data files' one limit (no room
  # taken on disk): refused before it is read, not read into memory.
  "$PICTURE1 sparse:900M early" "$FONT sparse:67108865 early")
for how in missing empty header_only half one_short copy:$PICTURE1 fifo folder device \
  sparse:67108865; do
  cases+=("$MUSIC $how module")
done

# run_resultro NAME FILE HOW EXPECT
run_resultro() {
  local name=$1 file=$2 how=$3 expect=$4 dir pid seen=0 before
  dir=$(make_run_dir "$name")
  damage "$dir/data/$file" "$how"
  before=$(windows_created)
  (cd "$dir" && exec "$RESULTRO" >"$WORK/$name.out" 2>"$WORK/$name.err") &
  pid=$!
  RC=""
  # Until it ends, or shows a frame: then the module loaded after all.
  for _ in $(seq 1200); do
    show_state "$pid"
    [ "$STATE" = starting ] || break
    xdotool search --name "^$TITLE\$" >/dev/null 2>&1 && seen=1
    sleep 0.05
  done
  [ "$STATE" != starting ] || { kill -9 "$pid"; fail "$name: neither ended nor showed a frame within a minute"; }
  local created=$(($(windows_created) - before))
  if [ -z "$RC" ]; then
    [ "$expect" = module ] || { kill -9 "$pid"; fail "$name: still running, expected an early exit"; }
    kill -TERM "$pid"
    wait_exit "$pid" 30
    [ "$RC" = 0 ] || fail "$name: SIGTERM gave exit code $RC"
    RAN_ON+=("$name")
    pass "$name: loads in part and runs; SIGTERM ends it with 0"
  else
    [ "$RC" -lt 128 ] || fail "$name: crashed, exit code $RC"
    case $expect in
      early)
        [ "$RC" = 0 ] || fail "$name: exit code $RC, expected 0"
        [ "$seen" = 0 ] || fail "$name: a window appeared"
        [ -z "$XEV_PID" ] || [ "$created" = 0 ] || fail "$name: $created windows created"
        pass "$name: exit 0, no window"
        ;;
      module)
        [ "$RC" != 0 ] || fail "$name: exit code 0, expected display_close's nonzero result"
        [ -z "$XEV_PID" ] || [ "$created" -gt 0 ] || fail "$name: the display never opened"
        pass "$name: exit $RC after the display opened"
        ;;
    esac
  fi
  assert_silent "$WORK/$name.out" "$WORK/$name.err"
}

# run_capture NAME FILE HOW EXPECT: one line on stderr and exit 1 where
# start-up fails; a module that loads in part captures normally.
run_capture() {
  local name=$1 file=$2 how=$3 expect=$4 dir rc=0 lines
  dir=$(make_run_dir "cap_$name")
  damage "$dir/data/$file" "$how"
  (cd "$dir" && exec timeout -s KILL 60 "$CAPTURE" --seconds 1 --quiet \
    >"$WORK/cap_$name.out" 2>"$WORK/cap_$name.err") || rc=$?
  [ "$rc" -lt 128 ] || fail "capture $name: crashed or hung, exit code $rc"
  lines=$(wc -l <"$WORK/cap_$name.err")
  if [ "$rc" = 0 ] && [ "$expect" = module ]; then
    [ "$lines" = 0 ] || fail "capture $name: exit 0 with a message: $(cat "$WORK/cap_$name.err")"
    pass "capture $name: module loads in part; captured"
    return
  fi
  [ "$rc" = 1 ] || fail "capture $name: exit code $rc, expected 1"
  [ "$lines" = 1 ] || fail "capture $name: $lines lines on stderr, expected one"
  grep -q '^resultro-capture: ' "$WORK/cap_$name.err" || fail "capture $name: unprefixed message"
  case $how in
    sparse:*) grep -q 'is more than 64 MiB, longer than a data file may be$' "$WORK/cap_$name.err" ||
        fail "capture $name: the limit is not named: $(cat "$WORK/cap_$name.err")" ;;
  esac
  [ ! -s "$WORK/cap_$name.out" ] || fail "capture $name: stdout not empty"
  pass "capture $name: exit 1, '$(cat "$WORK/cap_$name.err")'"
}

RAN_ON=()
n=0
for c in "${cases[@]}"; do
  set -- $c
  n=$((n + 1))
  name="$n-${1%%.*}-${2//[:\/]/_}"
  run_resultro "$name" "$1" "$2" "$3"
  [ -x "$CAPTURE" ] && run_capture "$name" "$1" "$2" "$3"
  rm -rf "$WORK/$name" "$WORK/cap_$name"
done
# Not the data but the same path: a display that cannot open ends
# start-up before the music; the layer never came up, so the code is 0.
dir=$(make_run_dir no_display)
rc=0
(cd "$dir" && SDL_VIDEODRIVER=no-such-driver exec timeout -s KILL 30 "$RESULTRO" \
  >"$WORK/nd.out" 2>"$WORK/nd.err") || rc=$?
[ "$rc" = 0 ] || fail "no display: exit code $rc, expected 0"
assert_silent "$WORK/nd.out" "$WORK/nd.err"
pass "no display: exit 0"

[ -n "$XEV_PID" ] || echo "note: xev not installed; windows were looked for while each run lasted"
[ ${#RAN_ON[@]} = 0 ] || echo "note: modules libmikmod loads in part: ${RAN_ON[*]}"
pass "$n damaged data folders"
