# resultro-preflight, the night before: good data, each kind of damaged
# data file, no data folder, no display, no sound device and a sound
# device, and bad command lines. Each finding is checked by its words, and
# the verdict against the show itself: exit 0 exactly when resultro runs.
# The files are named as the show names them; the damaged ones are
# make-assets' own, whatever data/ holds, so their findings are known.
source "$(dirname "$0")/lib.sh"
PREFLIGHT="$RESULTRO_BIN_DIR/resultro-preflight"
[ -x "$PREFLIGHT" ] || { echo "skipped: resultro-preflight not built" >&2; exit 77; }
[ -x "$RESULTRO_BIN_DIR/make-assets" ] || { echo "skipped: make-assets not built" >&2; exit 77; }
command -v convert >/dev/null || fail "ImageMagick's convert is not installed"
start_x 1000 700
# No sound server: the machine has no sound device until one is started.
export PULSE_SERVER=unix:/nonexistent

# preflight NAME DIR: runs it in DIR; sets RC, OUT and ERR.
preflight() {
  OUT="$WORK/$1.out" ERR="$WORK/$1.err" RC=0
  (cd "$2" && exec timeout 60 "$PREFLIGHT" >"$OUT" 2>"$ERR") || RC=$?
}
# has NAME TEXT: the report says TEXT (a fixed string).
has() {
  grep -qF -- "$2" "$OUT" || { cat "$OUT" >&2; fail "$1: nothing says '$2'"; }
}
# show_runs DIR: 0 when resultro, started there, gets as far as showing a
# frame; 1 when it ends before.
show_runs() {
  local pid
  (cd "$1" && exec "$RESULTRO" >/dev/null 2>&1) &
  pid=$!
  for _ in $(seq 1200); do
    show_state "$pid"
    case $STATE in
      shown) kill -TERM "$pid"; wait_exit "$pid" 30; return 0 ;;
      ended) return 1 ;;
    esac
    sleep 0.05
  done
  kill -9 "$pid"
  fail "resultro in $1 neither showed a frame nor ended within a minute"
}
# verdict NAME DIR EXPECTED: the exit code, silence on stderr, and the
# show agreeing.
verdict() {
  [ "$RC" = "$3" ] || { cat "$OUT" >&2; fail "$1: exit $RC, expected $3"; }
  [ ! -s "$ERR" ] || fail "$1: stderr not empty: $(head -c 300 "$ERR")"
  if show_runs "$2"; then ran=0; else ran=1; fi
  [ "$ran" = "$3" ] || fail "$1: preflight says $3 but the show $([ "$ran" = 0 ] && echo ran || echo did not run)"
}

# --- good data: the edition's own -------------------------------------
dir=$(make_run_dir good)
preflight good "$dir"
# What make-assets made is known to the letter; an organiser's files only
# have to be readable and the right size.
all_own=1
for f in "$PICTURE1" "$PICTURE2" "$PICTURE3"; do
  if own_data_file "$f"; then has good "ok      data/$f: 128 × 128, 24 bits per pixel"
  else has good "data/$f: 128 × 128, "; all_own=0; fi
done
has good "ok      data/$FONT: 256 × 256, 8 bits per pixel with a palette"
has good "ok      data folder: $dir/data"
has good "ok      processor: MMX present"
has good "ok      display: 1000 × 700"
has good "the 320 × 240 frame is scaled 2 × to 640 × 480, centred on black"
has good "warning sound: no sound device"
has good "the show will run silent"
if own_data_file "$MUSIC"; then
  has good "ok      data/$MUSIC: make-assets (XM format 1.04), 10 channels, 2:00 a pass, then again from position 1"
else
  has good "ok      data/$MUSIC: "; all_own=0
fi
if [ "$all_own" = 1 ]; then has good "The show will run, with 1 warning above."; else has good "The show will run"; fi
# A page under the readable ratio is never ok: a note when only the show's
# own colours can mend it, a warning (and counted) when a picture can.
if grep -q '^ok .*letters at only' "$OUT"; then cat "$OUT" >&2; fail "good: a weak page is said to be ok"; fi
if [ "$all_own" = 1 ] && [ "$(realpath "$SHOW_FILE")" = "$(realpath "$RESULTRO_SOURCE_DIR/show/quorvanta25.show")" ]; then
  has good "note    page bonus-malus: letters at only"
fi
verdict good "$dir" 0
pass "good data: $(grep -c '^ok' "$OUT") ok, exit 0, the show runs"

# --- damaged data, one file at a time ---------------------------------
P1=$PICTURE1 P2=$PICTURE2 P3=$PICTURE3
cases=(
  "$P2 alpha 1|problem data/$P2: 32 bits per pixel; save it as a 24-bit BMP, e.g. convert in.png -type TrueColor BMP3:data/$P2"
  "$P1 default 0|ok      data/$P1: 128 × 128, 24 bits per pixel"
  "$P3 missing 1|problem data/$P3: missing; save it as a 24-bit BMP"
  "$P1 small 1|problem data/$P1: 64 × 64 pixels; a background must be 128 × 128"
  "$P3 rle 1|problem data/$P3: compressed (run-length); save it as a 24-bit BMP"
  "$P2 bright 0|warning page "
  "$P1 empty 1|problem data/$P1: empty; the file is incomplete: copy it again"
  "$FONT half 1|problem data/$FONT: cut short: "
  "$FONT copy:$P1 1|problem data/$FONT: 128 × 128 pixels; the font atlas must be 256 × 256"
  "$FONT png 1|problem data/$FONT: a PNG picture, not a BMP file; save it as a 24-bit BMP"
  "$P1 device 1|problem data/$P1: is a device, not a regular file; save it as a 24-bit BMP"
  "$FONT fifo 1|problem data/$FONT: is a named pipe, not a regular file"
  "$MUSIC fifo 1|problem data/$MUSIC: a named pipe, not a regular file; put an XM module there"
  "$MUSIC missing 1|problem data/$MUSIC: missing; put an XM module there"
  "$MUSIC copy:$FONT 1|problem data/$MUSIC: libmikmod cannot load it"
  "$MUSIC empty 1|problem data/$MUSIC: libmikmod cannot load it"
  "$MUSIC half 1|problem data/$MUSIC: libmikmod cannot load it (Module sample format not recognized)"
  "$MUSIC cut:100000 0|warning data/$MUSIC: make-assets (XM format 1.04), 10 channels, 1:56 a pass, but the file ends early (in instrument 4 of 8)"
  # Past the one limit every reader of data files keeps (64 MiB).
  "$P1 sparse:900M 1|problem data/$P1: is 943718400 bytes, more than the 64 MiB a data file may be"
  "$MUSIC sparse:67108865 1|problem data/$MUSIC: is 67108865 bytes, more than the 64 MiB a data file may be"
  "$MUSIC one_short 0|but the file ends early (in instrument 8 of 8): the show plays what is there"
)
for c in "${cases[@]}"; do
  line=${c#*|}
  set -- ${c%%|*}
  name="${1%%.*}-${2//[:\/.]/_}"
  dir=$(make_run_dir --own "$name")
  damage "$dir/data/$1" "$2"
  preflight "$name" "$dir"
  has "$name" "$line"
  [ "$3" = 0 ] || has "$name" "The show will not run: 1 problem above."
  verdict "$name" "$dir" "$3"
  pass "$1 $2: exit $3, '$line'"
  rm -rf "$dir"
done

# --- the surroundings -------------------------------------------------
mkdir -p "$WORK/elsewhere"
preflight no_data "$WORK/elsewhere"
has no_data "problem data folder: $WORK/elsewhere/data is missing; resultro reads data/ in the folder it is started from"
verdict no_data "$WORK/elsewhere" 1
pass "no data folder: exit 1"
odd=$WORK/odd$'\e'[2J
mkdir -p "$odd"
preflight odd "$odd"
has odd "problem data folder: $WORK/odd\\x1B[2J/data is missing"
! grep -q $'\e' "$OUT" || fail "a folder named with an escape: the report holds the escape byte"
pass "a folder named with an escape: said as \\x1B"
mkdir -p "$WORK/looped"
ln -s data "$WORK/looped/data"
preflight looped "$WORK/looped"
has looped "problem data folder: $WORK/looped/data is a loop of symbolic links"
verdict looped "$WORK/looped" 1
rc=0
(cd "$WORK/looped" && "$RESULTRO_BIN_DIR/make-assets" data) >/dev/null 2>"$WORK/looped.err" || rc=$?
[ "$rc" = 1 ] && grep -qF "make-assets: data is a loop of symbolic links, which leads to no folder; remove the link (rm data)" "$WORK/looped.err" ||
  fail "make-assets into a loop of links: exit $rc, $(cat "$WORK/looped.err")"
pass "data/ as a link to itself: named a loop, by the preflight and make-assets"

dir=$(make_run_dir no_display)
OUT="$WORK/nd.out" ERR="$WORK/nd.err" RC=0
(cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$PREFLIGHT" >"$OUT" 2>"$ERR") || RC=$?
has no_display "problem display: no screen to show on"
[ "$RC" = 1 ] || fail "no display: exit $RC"
[ ! -s "$ERR" ] || fail "no display: stderr not empty: $(head -c 300 "$ERR")"
pass "no display: exit 1"

# A sound device: a private PulseAudio server with a null sink.
command -v pulseaudio >/dev/null || fail "pulseaudio is not installed"
start_pulse
EXTRA_CLEANUP='kill $PA_PID 2>/dev/null'
wait_pulse
dir=$(make_run_dir --own sound)
OUT="$WORK/snd.out" ERR="$WORK/snd.err" RC=0
(cd "$dir" && exec timeout 60 "$PREFLIGHT" >"$OUT" 2>"$ERR") || RC=$?
has sound "ok      sound: pulseaudio"
# make-assets' pictures under another show's names may make a page weak
# (a warning); the verdict on the sound is what counts here.
has sound "The show will run"
[ "$RC" = 0 ] || fail "sound: exit $RC"
pass "a sound device: '$(grep '^ok      sound' "$OUT")'"

# --- the command line -------------------------------------------------
for args in "--bogus" "data" "-v"; do
  rc=0
  "$PREFLIGHT" $args >"$WORK/u.out" 2>"$WORK/u.err" || rc=$?
  [ "$rc" = 2 ] || fail "'$args': exit $rc, expected 2"
  grep -q '^usage: ' "$WORK/u.err" || fail "'$args': no usage line on stderr"
  grep -qF -- "'$args'" "$WORK/u.err" || fail "'$args': the message does not name it"
  [ ! -s "$WORK/u.out" ] || fail "'$args': stdout not empty"
done
"$PREFLIGHT" --help >"$WORK/help.out" || fail "--help: exit $?"
grep -q '^usage: ' "$WORK/help.out" || fail "--help: no usage"
grep -q '2 bad command line' "$WORK/help.out" || fail "--help: exit code 2 not listed"
pass "bad command lines: exit 2 with the usage, naming the argument; --help with the exit codes"
