#!/usr/bin/env bash
# resultro-capture end to end: determinism, frame and WAV formats, --from,
# the default span, the progress bar and every refusal.
source "$(dirname "$0")/lib.sh"
set +e # every check runs; failures are summed up at the end
src=$RESULTRO_SOURCE_DIR
tool=$RESULTRO_BIN_DIR/resultro-capture
tmp=$WORK
cd "$src" || exit 1

# u32 FILE OFFSET: a little-endian 32-bit field; u16 likewise.
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }
tag() { dd if="$1" bs=1 skip="$2" count=4 2>/dev/null; }

# --- the same span twice gives the same bytes --------------------------------
"$tool" --quiet --seconds 2 --out "$tmp/a" --wav "$tmp/a/music.wav" || fail_later "capture a exited $?"
"$tool" --quiet --seconds 2 --out "$tmp/b" --wav "$tmp/b/music.wav" || fail_later "capture b exited $?"
diff -r "$tmp/a" "$tmp/b" >/dev/null || fail_later "two captures of the same span differ"
count=$(ls "$tmp/a" | grep -c '^frame_[0-9]\{6\}\.png$')
[ "$count" -eq 120 ] || fail_later "2 s at 60 fps gave $count frames, not 120"
[ -f "$tmp/a/frame_000000.png" ] && [ -f "$tmp/a/frame_000119.png" ] &&
    [ ! -e "$tmp/a/frame_000120.png" ] || fail_later "frames are not numbered 0 to 119"

# --- frame format: an independent reader, the header, the pixels -------------
info=$(identify -format '%w %h %z %[channels]' "$tmp/a/frame_000060.png" 2>&1)
[ "$info" = "320 240 8 srgb" ] || fail_later "identify says '$info'"
# IHDR: width, height, bit depth 8, colour type 2 (RGB), no interlace.
ihdr=$(od -An -tx1 -j16 -N13 "$tmp/a/frame_000000.png" | tr -d ' \n')
[ "$ihdr" = "00000140000000f00802000000" ] || fail_later "IHDR is $ihdr"
# The credits start on a black background with no text yet.
convert "$tmp/a/frame_000000.png" -depth 8 rgb:- | cmp -s - <(head -c 230400 /dev/zero) ||
    fail_later "frame 0 is not all black"
# ...and by 1.5 s the first credit lines are up.
convert "$tmp/a/frame_000090.png" -depth 8 rgb:- | cmp -s - <(head -c 230400 /dev/zero) &&
    fail_later "frame 90 is all black"

# --- --scale: each pixel a square, checked by an independent enlarger ------------
"$tool" --quiet --from 1 --seconds 0.1 --scale 3 --out "$tmp/s/deeper/frames" ||
    fail_later "capture --scale 3 into missing folders exited $?"
info=$(identify -format '%w %h' "$tmp/s/deeper/frames/frame_000060.png" 2>&1)
[ "$info" = "960 720" ] || fail_later "--scale 3 frame is '$info'"
cmp -s <(convert "$tmp/a/frame_000060.png" -sample 300% -depth 8 rgb:-) \
    <(convert "$tmp/s/deeper/frames/frame_000060.png" -depth 8 rgb:-) ||
    fail_later "--scale 3 is not the frame enlarged with hard edges"
ls "$tmp/s/deeper/frames" | grep -qv '^frame_[0-9]\{6\}\.png$' && fail_later "stray files next to the frames"

# --- --from: the frames and the music of the same moments ------------------
"$tool" --quiet --from 1 --seconds 1 --out "$tmp/c" --wav "$tmp/c.wav" || fail_later "capture --from exited $?"
names=$(ls "$tmp/c" | tr '\n' ' ')
first=$(ls "$tmp/c" | head -1)
last=$(ls "$tmp/c" | tail -1)
[ "$(ls "$tmp/c" | wc -l)" -eq 60 ] && [ "$first" = frame_000060.png ] &&
    [ "$last" = frame_000119.png ] || fail_later "--from 1 --seconds 1 wrote ${names:0:80}..."
for f in "$tmp"/c/*.png; do
    cmp -s "$f" "$tmp/a/$(basename "$f")" || { fail_later "--from differs at $(basename "$f")"; break; }
done
# 735 samples a frame at 60 fps: the late capture is the full one's second half.
cmp -s <(tail -c +$((44 + 44100 * 4 + 1)) "$tmp/a/music.wav") <(tail -c +45 "$tmp/c.wav") ||
    fail_later "music of --from 1 is not the second second of the full capture"

# --- WAV header and sample count ---------------------------------------------
# fps seconds expected-frames: floor(frames * 44100 / fps) sample frames.
while read -r fps seconds frames; do
    wav="$tmp/m$fps.wav"
    "$tool" --quiet --fps "$fps" --seconds "$seconds" --wav "$wav" || fail_later "--fps $fps exited $?"
    n=$((frames * 44100 / fps))
    [ "$(tag "$wav" 0)$(tag "$wav" 8)$(tag "$wav" 12)$(tag "$wav" 36)" = "RIFFWAVEfmt data" ] ||
        fail_later "$fps fps: chunk tags wrong"
    got="$(u32 "$wav" 4) $(u32 "$wav" 16) $(u16 "$wav" 20) $(u16 "$wav" 22) $(u32 "$wav" 24)"
    got="$got $(u32 "$wav" 28) $(u16 "$wav" 32) $(u16 "$wav" 34) $(u32 "$wav" 40)"
    want="$((36 + 4 * n)) 16 1 2 44100 176400 4 16 $((4 * n))"
    [ "$got" = "$want" ] || fail_later "$fps fps: header fields '$got', want '$want'"
    size=$(stat -c %s "$wav")
    [ "$size" -eq $((44 + 4 * n)) ] || fail_later "$fps fps: file is $size bytes, want $((44 + 4 * n))"
    soxi=$(sox --i -s "$wav" 2>&1)
    [ "$soxi" = "$n" ] || fail_later "$fps fps: sox reads '$soxi' samples, want $n"
done <<'CASES'
25 1.3 33
50 1.3 65
60 1.3 78
48 0.1 5
7 0.5 4
60 0 0
CASES
# The music is not silence.
peak=$(sox "$tmp/m25.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
[ "$peak" != "0.000000" ] || fail_later "the music is silent"

# --- the default span: the credits and one pass of the loop ---------------------
# Every wait runs frames until its length has passed on the clock
# floor(k * 1000 / fps), so it lasts one frame more than its length.
span_frames() {
    local fps=$1 k=0 ms start
    for ms in $("$RESULTRO_BIN_DIR/make-show" "${RESULTRO_SHOW:-$src/show/quorvanta25.show}" \
        --print waits); do
        start=$((k * 1000 / fps))
        while :; do
            now=$((k * 1000 / fps))
            k=$((k + 1))
            [ $((now - start)) -ge "$ms" ] && break
        done
    done
    echo "$k"
}
out=$("$tool" --fps 20)
want=$(span_frames 20)
[[ "$out" == "$want frames "* ]] || fail_later "default span at 20 fps: '$out', want $want frames"

# --- progress bar only on a terminal -------------------------------------------
tty_out=$(script -qec "'$tool' --seconds 1 --wav '$tmp/p.wav'" /dev/null 2>&1)
[[ "$tty_out" == *"60/60 frames"*fps*left* ]] || fail_later "no progress bar on a terminal: '$tty_out'"
quiet_out=$(script -qec "'$tool' --quiet --seconds 1 --wav '$tmp/p.wav'" /dev/null 2>&1)
[ -z "$quiet_out" ] || fail_later "--quiet still printed '$quiet_out'"
pipe_err=$("$tool" --seconds 1 --wav "$tmp/p.wav" 2>&1 >/dev/null)
[ -z "$pipe_err" ] || fail_later "printed '$pipe_err' to a stderr that is no terminal"

help=$("$tool" --help) || fail_later "--help exited $?"
[[ "$help" == Usage:*--out*--wav*--video*--scale*--lossless*--fps*--seconds*--from*--quiet* ]] ||
    fail_later "--help text incomplete"
# The default span --help states is the one the tool runs.
span=$(tr '\n' ' ' <<<"$help" | sed -n 's/.*pass of the pages, \([0-9]*\) frames at 60 fps, *\([0-9.]*\) s.*/\1 \2/p')
want=$(span_frames 60)
[ "$span" = "$want $(awk -v k="$want" 'BEGIN { printf "%.1f", int(k * 1000 / 60) / 1000 }')" ] ||
    fail_later "--help gives the default span as '$span', the script walks $want frames"

# --- the README's two-step recipe gives the frames --video gives ---------------
if command -v ffmpeg >/dev/null; then
    recipe=$(awk '/<!-- two-step recipe -->/{r=1; next} r&&/^```/{n++; if (n==2) exit; next} r&&n==1' \
        "$src/README.md" | sed -e ':a' -e '/\\$/N; s/\\\n//; ta')
    capture=$(grep '^\./build/bin/resultro-capture ' <<<"$recipe")
    encode=$(grep '^ffmpeg ' <<<"$recipe")
    if [ -z "$capture" ] || [ -z "$encode" ]; then
        fail_later "no two-step recipe in the README"
    else
        # Run as written, in a folder of its own that holds data/; one second.
        mkdir -p "$tmp/recipe" && ln -s "$src/data" "$tmp/recipe/data" && cd "$tmp/recipe" || exit 1
        eval "\"$tool\" --quiet --seconds 1 ${capture#./build/bin/resultro-capture }" ||
            fail_later "the recipe's capture exited $?"
        eval "${encode/ffmpeg /ffmpeg -nostdin -v error -y }" || fail_later "the recipe's ffmpeg exited $?"
        cd "$src" || exit 1
        RESULTRO_VIDEO_ENCODERS=1 "$tool" --quiet --seconds 1 --canvas 1920x1080 \
            --video "$tmp/recipe/one.mp4" >/dev/null ||
            fail_later "--video --canvas exited $?"
        a=$(ffmpeg -v error -i "$tmp/recipe/one.mp4" -map 0:v -f framemd5 - | grep -v '^#')
        b=$(ffmpeg -v error -i "$tmp/recipe/resultro.mp4" -map 0:v -f framemd5 - | grep -v '^#')
        [ -n "$a" ] && [ "$a" = "$b" ] || fail_later "the README's two-step recipe gives other frames than --video"
    fi
fi

# --- refusals: a line naming the problem, the usage, the right exit code -------
# expect CODE WORD ARGS...: exits with CODE, a first line on stderr containing
# WORD, then the usage lines (a bad command line) or nothing more.
expect() {
    local code=$1 word=$2
    shift 2
    local err rc bad=0
    err=$("$@" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq "$code" ] || { fail_later "'${*:2}' exited $rc, want $code ($err)"; bad=1; }
    local first=${err%%$'\n'*} rest='' want_rest
    [ "$first" = "$err" ] || rest=${err#*$'\n'}
    if [ "$code" -eq 2 ]; then want_rest=$(usage_lines); else want_rest=; fi
    [[ "$first" == "resultro-capture: "*"$word"* ]] && [ "$rest" = "$want_rest" ] ||
        { fail_later "'${*:2}' said '$err', want a line about $word"; bad=1; }
    return $bad
}
usage_lines() { sed '/^$/q' <<<"$help" | sed '$d'; }
while read -r code word args; do
    # shellcheck disable=SC2086
    expect "$code" "$word" "$tool" $args || true
done <<'CASES'
2 --bogus --bogus
2 -x -x
2 --fps --fps 0
2 --fps --fps 1001
2 --fps --fps -5
2 --fps --fps abc
2 --fps --fps 2.5
2 --fps --fps=
2 --seconds --seconds -1
2 --seconds --seconds abc
2 --seconds --seconds 1e3
2 --seconds --seconds nan
2 --seconds --seconds 99999999999
2 --from --from -0.5
2 --from --from 1..2
2 --out --out
2 --quiet --quiet=yes
2 --from --from 1000
2 --video --video out.avi
2 --video --video .mp4
2 --video --video=
2 --scale --scale 0
2 --scale --scale 9
2 --scale --scale two
2 --scale --scale 2 --wav x.wav
2 --lossless --lossless
2 --lossless --lossless --out x
2 --lossless --lossless --video x.webm
2 --lossless --lossless=yes --video x.mkv
2 --seconds --seconds 0 --video x.mp4
2 --canvas --canvas 1920 --video x.mp4
2 --canvas --canvas 1921x1080 --video x.mp4
2 --canvas --canvas 300x200 --video x.mp4
2 --canvas --canvas 1920x1080 --out x
2 --scale --scale 5 --canvas 1920x1080 --video x.mp4
2 --quality --quality 52 --video x.mp4
2 --quality --quality 20 --lossless --video x.mkv
2 --quality --quality 20 --wav x.wav
2 --loop --loop --seconds 5
2 --loop --loop --from 5
2 --subtitles --subtitles x.txt
2 --sheet --sheet x.png --subtitles x.vtt
CASES
# --quality's range is the format's own, and the one range said.
expect 2 "--quality: 99 is out of range for .mp4 (0 to 51)" "$tool" --quality 99 --video "$tmp/q.mp4"
expect 2 "--quality: 52 is out of range for .mp4 (0 to 51)" "$tool" --quality 52 --video "$tmp/q.mp4"
expect 2 "--quality: -1 is out of range for .webm (0 to 63)" "$tool" --quality -1 --video "$tmp/q.webm"
# Refused before anything is made.
expect 2 "out.avi" "$tool" --out "$tmp/never" --wav "$tmp/never.wav" --video "$tmp/out.avi"
[ -e "$tmp/never" ] || [ -e "$tmp/never.wav" ] && fail_later "a refused command line still made files"
touch "$tmp/plain"
expect 1 "$tmp/plain" "$tool" --seconds 1 --out "$tmp/plain"
expect 1 "$tmp/plain/x" "$tool" --seconds 1 --out "$tmp/plain/x"
expect 1 "$tmp/none/x.wav" "$tool" --seconds 1 --wav "$tmp/none/x.wav"
expect 1 "No space left" "$tool" --seconds 1 --wav /dev/full
expect 1 "$tmp/none/x.mp4" "$tool" --seconds 1 --video "$tmp/none/x.mp4"
ln -s /dev/full "$tmp/full.mkv"
expect 1 "cannot write $tmp/full.mkv: No space left" "$tool" --seconds 1 --video "$tmp/full.mkv"

# A missing data file is named; a broken one fails start-up.
# The show that was built names them, in start-up's order; the module last.
files=$("$RESULTRO_BIN_DIR/make-show" "${RESULTRO_SHOW:-$src/show/quorvanta25.show}" --print data-files | tr '\n' ' ')
music=${files% }
music=${music##* }
for missing in $files; do
    rm -rf "$tmp/run" && mkdir -p "$tmp/run/data"
    for f in $files; do [ "$f" = "$missing" ] || ln -s "$src/data/$f" "$tmp/run/data/$f"; done
    (cd "$tmp/run" && expect 1 "data/$missing" "$tool" --seconds 1) ||
        FAILURES=$((FAILURES + 1))
done
rm -rf "$tmp/run" && mkdir -p "$tmp/run/data"
for f in $files; do ln -s "$src/data/$f" "$tmp/run/data/$f"; done
rm "$tmp/run/data/$music" && head -c 100 "$src/data/$music" >"$tmp/run/data/$music"
(cd "$tmp/run" && expect 1 "start-up failed" "$tool" --seconds 1 --wav "$tmp/run/x.wav") ||
    FAILURES=$((FAILURES + 1))

finish_checks "all capture checks passed"
