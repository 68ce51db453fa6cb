#!/usr/bin/env bash
# resultro-capture --sheet: one picture whose cells are exactly the frames
# the capture itself draws at the frames it names, laid out in a grid; and
# its refusals.
set -uo pipefail

src=${RESULTRO_SOURCE_DIR:?}
tool=${RESULTRO_BIN_DIR:?}/resultro-capture
command -v convert >/dev/null && command -v compare >/dev/null ||
    { echo "skipped: ImageMagick not installed" >&2; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$src" || exit 1

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

out=$("$tool" --quiet --sheet "$tmp/sheet.png") || fail "--sheet exited $?"
# "FILE: N frames in a W x H sheet (frames A B ..., as --out numbers them)"
read -r cells width height frames <<<"$(sed -E 's/.*: ([0-9]+) frames in a ([0-9]+) x ([0-9]+) sheet \(frames ([0-9 ]+),.*/\1 \2 \3 \4/' <<<"$out")"
[ -n "${frames:-}" ] || fail "unexpected summary: $out"
[ "$(identify -format '%w %h' "$tmp/sheet.png")" = "$width $height" ] || fail "sheet size"
ls "$tmp" | grep -q "\.tmp$" && fail "temporary file left behind"
cols=1
while [ $((cols * cols)) -lt "$cells" ]; do cols=$((cols + 1)); done
[ "$width" -eq $((cols * 320 + (cols + 1) * 8)) ] || fail "width $width for $cells cells"

# A cell is the very frame a plain capture writes under that number: the
# credits', the loop's first scene and the last page's.
set -- $frames
[ "$#" -eq "$cells" ] || fail "$# frames named for $cells cells"
for i in 0 1 $((cells - 1)); do
    k=$(eval "echo \${$((i + 1))}")
    x=$((8 + (i % cols) * 328)) y=$((8 + (i / cols) * 248))
    ms=$((k * 1000 / 60))
    "$tool" --quiet --from "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))" --seconds 0.001 \
        --out "$tmp/f$i" || fail "capture of frame $k exited $?"
    frame=$(printf '%s/f%d/frame_%06d.png' "$tmp" "$i" "$k")
    convert "$tmp/sheet.png" -crop "320x240+$x+$y" +repage "$tmp/cell$i.png"
    diff=$(compare -metric AE "$tmp/cell$i.png" "$frame" null: 2>&1) || true
    [ "$diff" = 0 ] || fail "cell $i differs from frame $k in $diff pixels"
done

# The same sheet on every run.
"$tool" --quiet --sheet "$tmp/again.png" >/dev/null || fail "second --sheet exited $?"
cmp -s "$tmp/sheet.png" "$tmp/again.png" || fail "two sheets differ"

# Refusals: with options that pick frames themselves, and where nothing can be written.
"$tool" --sheet "$tmp/x.png" --out "$tmp/x" 2>"$tmp/err"
[ $? -eq 2 ] && grep -q -- "--sheet picks its own frames" "$tmp/err" || fail "--sheet with --out"
"$tool" --sheet "$tmp/none/x.png" 2>"$tmp/err"
[ $? -eq 1 ] && grep -q "cannot write $tmp/none/x.png" "$tmp/err" || fail "unwritable sheet"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all sheet checks passed"
