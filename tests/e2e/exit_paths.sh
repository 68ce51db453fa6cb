# The ways the presentation ends, through the real binary in a real X
# server without a sound device: each prints nothing.
source "$(dirname "$0")/lib.sh"
start_x 1000 700

# run_case NAME ACTION: ACTION is key:<keysym>, signal:<name>; each ends
# the show with 0.
run_case() {
  local name=$1 action=$2
  start_show "$name"
  wait_shown "$PID"
  case $action in
    key:*) focus_show; xdotool key "${action#key:}" ;;
    signal:*) kill -s "${action#signal:}" "$PID" ;;
  esac
  wait_exit "$PID" 30
  [ "$RC" = 0 ] || fail "$name: exit code $RC, expected 0"
  assert_silent "$WORK/$name.out" "$WORK/$name.err"
  pass "$name: exit $RC, window titled, silent"
}

run_case any_key key:space
run_case letter_key key:a
run_case escape key:Escape
run_case sigterm signal:TERM
run_case sigint signal:INT
run_case sighup signal:HUP

# Without the module start-up fails after the display was opened: the
# exit code is display_close's nonzero result.
dir=$(make_run_dir no_module)
rm "$dir/data/$MUSIC"
rc=0
(cd "$dir" && exec timeout 60 "$RESULTRO" >"$WORK/nm.out" 2>"$WORK/nm.err") || rc=$?
[ "$rc" != 0 ] && [ "$rc" != 124 ] || fail "missing module: exit code $rc"
assert_silent "$WORK/nm.out" "$WORK/nm.err"
pass "missing module: exit $rc, silent"

# With no screen at all the display cannot open: start-up fails after the
# display layer was initialised, so the exit code is 1, and nothing runs on
# invisibly.
dir=$(make_run_dir no_screen)
rc=0
(cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$RESULTRO" >"$WORK/ns.out" 2>"$WORK/ns.err") || rc=$?
[ "$rc" = 1 ] || fail "no screen: exit code $rc, expected 1"
assert_silent "$WORK/ns.out" "$WORK/ns.err"
pass "no screen: exit 1, silent"

# A display that is named but not up yet (an X server still starting): the
# show waits for it instead of giving up, and then runs as ever. The
# number is one no other test's server takes (they take the lowest free).
late=""
for n in $(shuf -i 400-899 -n 20); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { late=$n; break; }
done
[ -n "$late" ] || fail "no free display number for the late server"
dir=$(make_run_dir late_display)
(cd "$dir" && DISPLAY=":$late" exec "$RESULTRO" >"$WORK/late.out" 2>"$WORK/late.err") &
PID=$!
# The show is starting meanwhile; if it gets no further before the server
# comes, the case still holds.
sleep 1
kill -0 "$PID" 2>/dev/null || { wait "$PID" || RC=$?; fail "a display not up yet: the show gave up (exit ${RC:-0})"; }
Xvfb ":$late" -screen 0 1000x700x24 -nolisten tcp -noreset >"$WORK/late-xvfb.log" 2>&1 &
LATE_X_PID=$!
EXTRA_CLEANUP='kill $LATE_X_PID 2>/dev/null'
export DISPLAY=":$late"
wait_shown "$PID"
focus_show
xdotool key a
wait_exit "$PID" 30
[ "$RC" = 0 ] || fail "a display not up yet: exit code $RC, expected 0"
assert_silent "$WORK/late.out" "$WORK/late.err"
pass "a display that comes up late: the show waits, runs, a key ends it with 0"
