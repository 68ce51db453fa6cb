#!/usr/bin/env bash
# A second edition, made as an organiser makes one: a copy of the sources
# with another show (tests/another_edition/another.show, with its results
# in tinyjam1.csv) and, in data/,
# pictures made by ImageMagick and a module of our own in place of
# make-assets' files. Built with that show, the tests that read the show
# and data/ pass there, with no edit outside the show file and data/, and
# the checks of make-assets' own files step aside.
set -euo pipefail
: "${RESULTRO_SOURCE_DIR:?}" "${RESULTRO_BIN_DIR:?}"
src=$RESULTRO_SOURCE_DIR
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }
for tool in cmake convert git; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
[ -x "$RESULTRO_BIN_DIR/tiny-xm" ] || { echo "skipped: tiny-xm not built" >&2; exit 77; }
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || { echo "skipped: $src is no git checkout" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/src
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

# The sources as they stand, without builds or anything ignored.
mkdir -p "$copy"
(cd "$src" && git ls-files -co --exclude-standard -z |
  while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done |
  tar --null -cf - -T -) | tar -C "$copy" -xf -
cp "$src/tests/another_edition/another.show" "$copy/show/tinyjam1.show"
cp "$src/tests/another_edition/tinyjam1.csv" "$copy/show/"
rm -f "$copy"/data/sfondo[123].bmp "$copy/data/strudel.xm"
convert -seed 7 -size 128x128 plasma:purple-black -type TrueColor BMP3:"$copy/data/one.bmp"
convert -size 128x128 gradient:'#100616'-'#000308' -type TrueColor BMP3:"$copy/data/two.bmp"
convert -seed 11 -size 128x128 plasma:darkgreen-black -type TrueColor BMP3:"$copy/data/three.bmp"
"$RESULTRO_BIN_DIR/tiny-xm" "$copy/data/tune.xm"
pass "a copy with show/tinyjam1.show and its own pictures and module"

# From the copy's root, as the README says.
build=$copy/build
cd "$copy"
cmake -S "$copy" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRESULTRO_SHOW=show/tinyjam1.show \
  -DRESULTRO_BENCH=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure"; }
cmake --build "$build" -j"$jobs" --target resultro resultro-capture resultro-preflight make-assets \
  make-show test_assets test_assets_images test_assets_music test_pages test_script test_sheet \
  test_startup >"$work/build.log" 2>&1 || { tail -30 "$work/build.log" >&2; fail "build"; }
[ "$("$build/bin/make-show" "$copy/show/tinyjam1.show" --print title)" = "Tiny Jam 1 Results" ] ||
  fail "the built show's title"
grep -q '^  10\.     4\.8  kestrel' "$build/results.txt" || fail "the built results text"
pass "built with RESULTRO_SHOW=show/tinyjam1.show, its results in build/results.txt"

# The show's language tags the captions, in each container's own form.
if command -v ffprobe >/dev/null; then
  for want in mp4:deu mkv:ger webm:ger; do
    video=$work/language.${want%%:*}
    "$build/bin/resultro-capture" --quiet --seconds 2 --video "$video" >/dev/null ||
      fail "the capture to $video"
    got=$(ffprobe -v error -select_streams s -show_entries stream_tags=language -of csv=p=0 "$video")
    [ "$got" = "${want#*:}" ] || fail "the captions of $video are tagged '$got', not '${want#*:}'"
  done
  pass "the captions are tagged with the show's language"
fi

# Every unit test built here, and the end-to-end checks of the data, the
# preflight, the capture and the proof sheet.
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" -E '_NOT_BUILT$|^web\.' \
  -R '^[A-Za-z]+\.|^e2e\.(assets_music|make_assets|preflight|capture|sheet)$' >"$work/ctest.log" 2>&1 ||
  status=$?
grep -E 'tests passed|\*\*\*' "$work/ctest.log" || true
[ "$status" = 0 ] || { cat "$work/ctest.log" >&2; fail "tests failed in the other edition"; }
for t in Mikmod.LoadsTheModule e2e.assets_music; do
  grep -qE "Test +#[0-9]+: $t .*Skipped" "$work/ctest.log" || fail "$t was not skipped for a module of its own"
done
grep -qE "Test +#[0-9]+: Mikmod.PlaysTheShowsModule .* Passed" "$work/ctest.log" ||
  fail "the show's own module was not played"
pass "the other edition's tests pass; make-assets' own checks step aside"
