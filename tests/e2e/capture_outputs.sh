#!/usr/bin/env bash
# resultro-capture's outputs never destroy: two options naming one file or
# a data file are refused, a pipe is streamed or refused before anything
# is rendered, and a frame folder serves one capture at a time.
source "$(dirname "$0")/lib.sh"
set +e # every check runs; failures are summed up at the end
src=$RESULTRO_SOURCE_DIR
tool=$RESULTRO_BIN_DIR/resultro-capture
music=$MUSIC
tmp=$WORK
pids=()
EXTRA_CLEANUP='for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done'
cd "$src" || exit 1
[ -f "data/$music" ] || { echo "skipped: data/$music not generated yet"; exit 77; }

# A generous bound for a hang: each run here takes a second or two.
run() { timeout -s KILL 120 "$tool" --quiet "$@"; }

# --- refused before rendering: exit 2, nothing written -----------------------
mkdir -p "$tmp/sub" "$tmp/f"
printf keep >"$tmp/x.mkv"
ln -s x.mkv "$tmp/link.wav"
mkfifo "$tmp/p.mp4" "$tmp/p.png"
# Deep enough that a message naming it is longer than 600 bytes.
long=$tmp/$(printf 'a%.0s' {1..200})/$(printf 'b%.0s' {1..200})/$(printf 'c%.0s' {1..200})
mkdir -p "$long"
data_sum=$(sha256sum "data/$music")
# WHAT|WORDS OF THE MESSAGE|ARGUMENTS
while IFS='|' read -r what says args; do
    rc=0
    # shellcheck disable=SC2086
    run $args 2>"$tmp/err" || rc=$?
    [ "$rc" = 2 ] || fail_later "$what: exit code $rc, expected 2"
    grep -qF -- "$says" "$tmp/err" || fail_later "$what: said '$(head -1 "$tmp/err")'"
done <<EOF2
the same file twice|--wav and --video name the same file|--seconds 1 --wav $tmp/x.mkv --video $tmp/x.mkv
the same file through a link|--wav and --video name the same file|--seconds 1 --wav $tmp/link.wav --video $tmp/x.mkv
the same file spelt two ways|--wav and --video name the same file|--seconds 1 --wav $tmp/sub/../y.mkv --video $tmp/./y.mkv
a folder and a file|--out and --wav name the same file|--seconds 1 --out $tmp/f --wav $tmp/f
a data file|--wav names the data file data/$music|--seconds 1 --wav data/$music
a data file by another path|--wav names the data file|--seconds 1 --wav $src/data/../data/$music
an MP4 to a pipe|only a .mkv or .webm video can be written to a pipe|--seconds 1 --video $tmp/p.mp4
a sheet to a pipe|the sheet is written as a file|--sheet $tmp/p.png
the same file at a long path, said whole|x.mkv: each output needs its own|--seconds 1 --wav $long/x.mkv --video $long/x.mkv
EOF2
[ "$(cat "$tmp/x.mkv")" = keep ] || fail_later "a refused capture changed x.mkv"
[ ! -e "$tmp/y.mkv" ] || fail_later "a refused capture created y.mkv"
[ "$(sha256sum "data/$music")" = "$data_sum" ] || fail_later "a refused capture changed data/$music"
[ -z "$(ls "$tmp/f")" ] || fail_later "a refused capture wrote into $tmp/f"
# A path is said so that it cannot drive the terminal.
odd=$tmp/odd$'\e'[2J
printf x >"$odd"
rc=0
run --seconds 1 --wav "$odd/x.wav" 2>"$tmp/err" || rc=$?
[ "$rc" = 1 ] && grep -qF -- "cannot create $tmp/odd\\x1B[2J/x.wav" "$tmp/err" && ! grep -q $'\e' "$tmp/err" ||
    fail_later "a path with an escape: exit $rc, said '$(cat -v "$tmp/err")'"

# --- streamed to a pipe: whole, with a header that says its length ----------
mkfifo "$tmp/music.pipe" "$tmp/video.mkv"
cat "$tmp/music.pipe" >"$tmp/music.wav" &
reader=$!
run --seconds 1 --wav "$tmp/music.pipe" || fail_later "WAV to a pipe exited $?"
wait "$reader"
size=$(stat -c %s "$tmp/music.wav")
data_bytes=$(od -An -tu4 -j40 -N4 "$tmp/music.wav" | tr -d ' ')
[ "$size" = $((44 + 44100 * 4)) ] && [ "$data_bytes" = $((44100 * 4)) ] ||
    fail_later "WAV through a pipe: $size bytes, header says $data_bytes of data"
cat "$tmp/video.mkv" >"$tmp/got.mkv" &
reader=$!
run --seconds 1 --video "$tmp/video.mkv" 2>"$tmp/err" || fail_later "Matroska to a pipe exited $?: $(cat "$tmp/err")"
wait "$reader"
if command -v ffprobe >/dev/null; then
    frames=$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames \
        -of csv=p=0 "$tmp/got.mkv")
    [ "$frames" = 60 ] || fail_later "Matroska through a pipe holds $frames frames, not 60"
fi
run --seconds 1 --wav /dev/null || fail_later "WAV to /dev/null exited $?"
[ -c /dev/null ] || fail_later "/dev/null is no longer a device"
# A pipe nobody reads is waited on, and a stop signal still ends the wait.
mkfifo "$tmp/unread.mkv"
"$tool" --seconds 1 --video "$tmp/unread.mkv" 2>"$tmp/err" &
pid=$!
pids+=("$pid")
for _ in $(seq 100); do grep -q 'waiting for a program to read' "$tmp/err" && break; sleep 0.1; done
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
[ "$rc" = 143 ] || fail_later "SIGTERM while waiting for a reader: exit code $rc, expected 143"

# --- one frame folder, one capture ----------------------------------------
"$tool" --quiet --seconds 600 --out "$tmp/shared" 2>"$tmp/first.err" &
first=$!
pids+=("$first")
for _ in $(seq 600); do [ -e "$tmp/shared/frame_000010.png" ] && break; sleep 0.05; done
rc=0
run --seconds 1 --out "$tmp/shared" 2>"$tmp/err" || rc=$?
[ "$rc" = 1 ] || fail_later "a second capture into a busy folder: exit code $rc, expected 1"
grep -qF "another resultro-capture (process $first) is writing frames into $tmp/shared" "$tmp/err" ||
    fail_later "a second capture into a busy folder said '$(cat "$tmp/err")'"
kill -INT "$first"
rc=0
wait "$first" || rc=$?
[ "$rc" = 130 ] || fail_later "the first capture: exit code $rc, expected 130"
kept=$(sed -n 's/.*kept \([0-9]*\) frames.*/\1/p' "$tmp/first.err")
[ -n "$kept" ] && [ "$(ls "$tmp/shared" | wc -l)" = "$kept" ] ||
    fail_later "the first capture kept '$kept' frames, the folder holds $(ls "$tmp/shared" | wc -l)"
last=$(printf 'frame_%06d.png' $((kept - 1)))
identify "$tmp/shared/$last" >/dev/null 2>&1 || fail_later "$last is not a whole picture"
[ -z "$(ls -A "$tmp/shared" | grep -v '^frame_[0-9]\{6\}\.png$')" ] || fail_later "stray files: $(ls -A "$tmp/shared" | grep -v '^frame_')"
run --seconds 0.5 --out "$tmp/shared" || fail_later "a capture into the folder once free exited $?"

finish_checks "ok: outputs refused, streamed and shared as they should be"
