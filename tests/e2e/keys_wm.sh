# Keys under a real window manager (openbox with its stock bindings): what
# someone at the machine does while the show runs. Modifiers, lock keys,
# media keys and the manager's own shortcuts (switching windows, showing
# the desktop) leave it running, even while it is away; a real key, Escape
# and the manager's close command still end it with 0, silently.
source "$(dirname "$0")/lib.sh"
for tool in openbox xprop xev; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh --tests)"
done
start_x 1000 700

start_openbox
EXTRA_CLEANUP='kill $WM_PID 2>/dev/null'
# Another window to switch to, as the streaming software would be.
xev -geometry 120x120+10+10 -name other >/dev/null 2>&1 &
OTHER_PID=$!
EXTRA_CLEANUP='kill $WM_PID $OTHER_PID 2>/dev/null'

# start NAME: runs the show in a fresh folder and waits until its window
# shows a frame and has the focus; sets PID and WIN.
start() {
  start_show "$1"
  wait_shown "$PID"
  focus_show
}

# still_running WHAT: fails, naming WHAT, if the show has ended.
still_running() {
  kill -0 "$PID" 2>/dev/null || { wait "$PID" || RC=$?; fail "$1 ended the show (exit ${RC:-0})"; }
}

start harmless
# Switch to the other window and back, as to the streaming software.
xdotool key alt+Tab
has_focus NO || fail "alt+Tab did not take the focus away"
still_running "alt+Tab"
sleep 1
still_running "being in the background"
xdotool key alt+Tab
has_focus YES || fail "alt+Tab did not bring the show back"
still_running "alt+Tab back"
# Show the desktop and back.
xdotool key super+d
sleep 0.8
still_running "super+d"
xdotool key super+d
sleep 0.8
still_running "super+d back"
pass "alt+Tab away and back, super+d and back: the show goes on"
# The keys below must reach the show to mean anything.
focus_show

# Keys xdotool has to map in first come last: openbox's Alt+Tab can stick
# after such a remapping.
harmless=(Shift_L Shift_R Control_L Control_R Alt_L Alt_R ISO_Level3_Shift Super_L Super_R
  Caps_Lock Caps_Lock Num_Lock Num_Lock Scroll_Lock Scroll_Lock
  XF86AudioRaiseVolume XF86AudioLowerVolume XF86AudioMute XF86AudioMute
  XF86AudioPlay XF86AudioNext XF86AudioPrev XF86AudioStop Print
  ctrl+a alt+x super+e ctrl+shift+t)
for k in "${harmless[@]}"; do
  xdotool key "$k"
  sleep 0.15
  still_running "$k"
done
pass "modifiers, lock and media keys, shortcuts: the show goes on"

# Back in front, a real key still ends it after the orderly shut-down.
focus_show
xdotool key a
wait_exit "$PID" 30
[ "$RC" = 0 ] || fail "a real key after all that: exit $RC"
assert_silent "$WORK/harmless.out" "$WORK/harmless.err"
pass "then a letter ends it: exit 0, silent"

# end_case NAME KEYS: under the manager these end the show with 0.
end_case() {
  start "$1"
  xdotool key "$2"
  wait_exit "$PID" 30
  [ "$RC" = 0 ] || fail "$1: exit $RC"
  assert_silent "$WORK/$1.out" "$WORK/$1.err"
  pass "$1 ($2): exit 0, silent"
}
end_case space space
end_case enter Return
end_case arrow Right
end_case digit 7
end_case escape Escape
end_case close_command alt+F4
