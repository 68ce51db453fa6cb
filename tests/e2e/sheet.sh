#!/usr/bin/env bash
# resultro-capture --sheet: one picture whose cells are exactly the frames
# the capture itself draws at the frames it names, laid out in a grid; and
# its refusals.
source "$(dirname "$0")/lib.sh"
set +e # every check runs; failures are summed up at the end
src=$RESULTRO_SOURCE_DIR
tool=$RESULTRO_BIN_DIR/resultro-capture
command -v convert >/dev/null && command -v compare >/dev/null ||
    { echo "skipped: ImageMagick not installed" >&2; exit 77; }
tmp=$WORK
cd "$src" || exit 1

out=$("$tool" --quiet --sheet "$tmp/sheet.png") || fail_later "--sheet exited $?"
# "FILE: N frames in a W x H sheet (frames A B ..., as --out numbers them)"
read -r cells width height frames <<<"$(sed -E 's/.*: ([0-9]+) frames in a ([0-9]+) x ([0-9]+) sheet \(frames ([0-9 ]+),.*/\1 \2 \3 \4/' <<<"$out")"
[ -n "${frames:-}" ] || fail_later "unexpected summary: $out"
[ "$(identify -format '%w %h' "$tmp/sheet.png")" = "$width $height" ] || fail_later "sheet size"
ls "$tmp" | grep -q "\.tmp$" && fail_later "temporary file left behind"
cols=1
while [ $((cols * cols)) -lt "$cells" ]; do cols=$((cols + 1)); done
[ "$width" -eq $((cols * 320 + (cols + 1) * 8)) ] || fail_later "width $width for $cells cells"

# A cell is the very frame a plain capture writes under that number: the
# credits', the loop's first scene and the last page's.
set -- $frames
[ "$#" -eq "$cells" ] || fail_later "$# frames named for $cells cells"
for i in 0 1 $((cells - 1)); do
    k=$(eval "echo \${$((i + 1))}")
    x=$((8 + (i % cols) * 328)) y=$((8 + (i / cols) * 248))
    ms=$((k * 1000 / 60))
    "$tool" --quiet --from "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))" --seconds 0.001 \
        --out "$tmp/f$i" || fail_later "capture of frame $k exited $?"
    frame=$(printf '%s/f%d/frame_%06d.png' "$tmp" "$i" "$k")
    convert "$tmp/sheet.png" -crop "320x240+$x+$y" +repage "$tmp/cell$i.png"
    diff=$(compare -metric AE "$tmp/cell$i.png" "$frame" null: 2>&1) || true
    [ "$diff" = 0 ] || fail_later "cell $i differs from frame $k in $diff pixels"
done

# The same sheet on every run.
"$tool" --quiet --sheet "$tmp/again.png" >/dev/null || fail_later "second --sheet exited $?"
cmp -s "$tmp/sheet.png" "$tmp/again.png" || fail_later "two sheets differ"

# Refusals: with options that pick frames themselves, and where nothing can be written.
"$tool" --sheet "$tmp/x.png" --out "$tmp/x" 2>"$tmp/err"
[ $? -eq 2 ] && grep -q -- "--sheet picks its own frames" "$tmp/err" || fail_later "--sheet with --out"
"$tool" --sheet "$tmp/none/x.png" 2>"$tmp/err"
[ $? -eq 1 ] && grep -q "cannot write $tmp/none/x.png" "$tmp/err" || fail_later "unwritable sheet"

finish_checks "all sheet checks passed"
