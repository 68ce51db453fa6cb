# The ways the presentation ends, through the real binary in a real X
# server without a sound device: each prints nothing.
source "$(dirname "$0")/lib.sh"
start_x 1000 700

# run_case NAME ACTION EXPECTED: ACTION is key:<keysym>, signal:<name>.
run_case() {
  local name=$1 action=$2 expected=$3 dir pid id
  dir=$(make_run_dir "$name")
  (cd "$dir" && exec "$RESULTRO" >"$WORK/$name.out" 2>"$WORK/$name.err") &
  pid=$!
  id=$(wait_window) || fail "$name: no window titled '$TITLE'"
  sleep 0.5
  case $action in
    key:*) xdotool windowfocus --sync "$id" key "${action#key:}" ;;
    signal:*) kill -s "${action#signal:}" "$pid" ;;
  esac
  wait_exit "$pid" 10
  [ "$RC" = "$expected" ] || fail "$name: exit code $RC, expected $expected"
  assert_silent "$WORK/$name.out" "$WORK/$name.err"
  pass "$name: exit $RC, window titled, silent"
}

run_case any_key key:space 0
run_case letter_key key:a 0
run_case escape key:Escape 0
run_case sigterm signal:TERM 0
run_case sigint signal:INT 0
run_case sighup signal:HUP 0

# Without the module start-up fails after the display was opened: the
# exit code is display_close's nonzero result.
dir=$(make_run_dir no_module)
rm "$dir/data/$MUSIC"
rc=0
(cd "$dir" && exec "$RESULTRO" >"$WORK/nm.out" 2>"$WORK/nm.err") || rc=$?
[ "$rc" != 0 ] || fail "missing module: exit code 0"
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
