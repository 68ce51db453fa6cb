#!/usr/bin/env bash
# A second edition, made as an organiser makes one: a copy of the sources
# with another show (tests/another_edition/another.show, a night of three
# competitions with their results in tinyjam1.csv, chip.csv and stream.csv,
# two of them counted down) and, in data/,
# pictures made by ImageMagick and a module of our own in place of
# make-assets' files. Built with that show, the tests that read the show
# and data/ pass there, with no edit outside the show file and data/, and
# the checks of make-assets' own files step aside. The night, built once:
# every competition's pages in the show's order on screen, in the proof
# sheet and in the web folder (which starts at a competition by its name),
# and the results text as worked out apart.
set -euo pipefail
: "${RESULTRO_SOURCE_DIR:?}" "${RESULTRO_BIN_DIR:?}"
src=$RESULTRO_SOURCE_DIR
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }
for tool in cmake convert git python3 sha256sum; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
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
cp "$src/tests/another_edition/"{tinyjam1,chip,stream}.csv "$copy/show/"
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
pass "built with RESULTRO_SHOW=show/tinyjam1.show"

# The results text: each competition under its name, in the show's order,
# its ranked entries as worked out here from its file, and the files'
# checksums on the last line.
text=$build/results.txt
[ "$(head -3 "$text")" = "$(printf 'Tiny Jam 1\n==========\n\303\230rebro, the old mill, 2026-12-28')" ] ||
  { head -3 "$text" >&2; fail "the results text's header"; }
previous=0
for part in "Tracked music:tinyjam1" "Chip music:chip" "Streaming music:stream"; do
  name=${part%%:*} file=${part#*:}.csv
  at=$(grep -n -x -F "$name" "$text" | head -1 | cut -d: -f1)
  [ -n "$at" ] && [ "$at" -gt "$previous" ] || fail "'$name' is not next in the results text"
  previous=$at
  # Its ranked lines: the block after its count of entries and voters.
  awk -v from="$at" 'NR > from && /^$/ { blank++ } NR > from && blank >= 2 { exit }
    NR > from && /^ +=?[0-9]+\. / { sub(/^ +/, ""); print }' "$text" >"$work/got-$file"
  python3 "$src/tests/another_edition/ranks.py" "$copy/show/$file" >"$work/want-$file"
  diff "$work/want-$file" "$work/got-$file" >&2 || fail "$name's ranks and points in the results text"
  grep -q "$(sha256sum "$copy/show/$file" | cut -c1-64)" <(tail -1 "$text") ||
    fail "the last line names $file's checksum"
done
pass "the results text: the party, three competitions in order, ranks and points as worked out apart"

# On screen, through the captions of one pass: the competitions in the
# show's order, the counted-down ones from the last place to the first.
"$build/bin/resultro-capture" --quiet --subtitles "$work/night.vtt" >"$work/capture.log" 2>&1 ||
  { cat "$work/capture.log" >&2; fail "the captions of a pass"; }
order=""
for words in "Morning Fog" "Slow Rivers" "Low Battery" "Noise Channel" "Arpeggio Rain" \
  "Pulse Width" "Square Dance" "Loud Minute" "Glass Garden" "Rain on the Roof" "Window Seat" \
  "Slow Elevator" "Marble Stairs"; do
  line=$(grep -n -F "$words" "$work/night.vtt" | head -1 | cut -d: -f1)
  [ -n "$line" ] || fail "'$words' is never on screen"
  order="$order $line"
done
sorted=$(tr ' ' '\n' <<<"$order" | sed '/^$/d' | sort -n | tr '\n' ' ')
[ "$(echo $order) " = "$sorted" ] || fail "the entries come on screen out of the show's order:$order"
for file in tinyjam1 chip stream; do
  while IFS= read -r entry; do
    song=${entry#*. } song=${song% by *}
    grep -q -F "$song" "$work/night.vtt" || fail "$song ($file) is never on screen"
  done <"$work/want-$file.csv"
done
pass "on screen: every competition's entries in the show's order, counted down where it says"

# The proof sheet names every page by its competition and its page.
"$build/bin/resultro-capture" --quiet --sheet "$work/sheet.png" >"$work/sheet.log" 2>&1 ||
  { cat "$work/sheet.log" >&2; fail "the sheet"; }
for label in "Streaming music: stream" "Chip music: chip 2/2" "Chip music: chip 1/2" \
  "Tracked music: out" "Tracked music: adjusted" "Tracked music: top 2/2" "Tracked music: top 1/2"; do
  grep -q -F "page $label" "$work/sheet.log" || { cat "$work/sheet.log" >&2; fail "the sheet misses $label"; }
done
pass "the sheet names every page by competition and page"

# A vote corrected on the night: the show alone is rebuilt, and the
# results text and its checksum follow.
sed -i 's/^quokka,Low Battery,4,4$/quokka,Low Battery,4,9/' "$copy/show/chip.csv"
cmake --build "$build" --target resultro >"$work/again.log" 2>&1 || { cat "$work/again.log" >&2; fail "the rebuild"; }
grep -q "Reading the show" "$work/again.log" || fail "a changed vote did not rebuild the show"
grep "Building" "$work/again.log" | grep -v show_tables && fail "a changed vote rebuilt more than the show"
grep -q '^   4\. Low Battery by quokka  6\.5$' "$text" || fail "the corrected vote is not in the results text"
grep -q "$(sha256sum "$copy/show/chip.csv" | cut -c1-64)" <(tail -1 "$text") ||
  fail "the last line does not name the corrected file's checksum"
cp "$src/tests/another_edition/chip.csv" "$copy/show/chip.csv"
cmake --build "$build" --target resultro >"$work/again.log" 2>&1 || fail "the rebuild back"
pass "a corrected vote rebuilds the show alone, its results text and checksum with it"

# The web folder of the same build, where the toolchain is at hand.
if command -v emcc >/dev/null; then
  (cd "$copy" && env -u RESULTRO_SHOW bash "$copy/tools/build-web.sh" --show "$copy/show/tinyjam1.show" \
    "$work/web") >"$work/web.log" 2>&1 || { head -3 "$work/web.log" >&2; tail -20 "$work/web.log" >&2; fail "the web folder"; }
  # Both after the byte order mark the web folder puts first.
  tail -c +4 "$work/web/results.txt" | cmp -s - "$text" || fail "the web folder's results text is not the build's"
  "$build/bin/make-show" "$copy/show/tinyjam1.show" --print pages 2>/dev/null |
    cmp -s - <(tail -c +4 "$work/web/show.txt") ||
    fail "the web folder's pages are not the show's"
  grep -c -F "[1] " "$work/web/show.txt" | grep -qx 3 || fail "the web folder's pages lack a competition's winner"
  pass "the web folder: the night's pages and results"
  # ?from a competition, in the browser (the web tests' driver, installed by web.build).
  if [ -d "$src/tests/web/node_modules" ] && command -v chromium >/dev/null && command -v node >/dev/null; then
    (cd "$src/tests/web" && RESULTRO_WEB_DIR=$work/web RESULTRO_CAPTURE=$build/bin/resultro-capture \
      RESULTRO_SOURCE_DIR=$copy node --test night_test.mjs) >"$work/night.log" 2>&1 ||
      { cat "$work/night.log" >&2; fail "the web folder started at a competition"; }
    pass "the web folder starts at a competition, where its first page enters"
  else
    echo "note: no browser test driver (tests/web/node_modules, chromium); ?from a competition not tried" >&2
  fi
else
  echo "note: no emscripten; the web folder of the night is not built" >&2
fi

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
