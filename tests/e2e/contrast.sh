#!/usr/bin/env bash
# A picture too bright for the letters: the proof sheet and the preflight
# name the pages it spoils and the picture, and the darkening they advise
# makes those pages readable.
source "$(dirname "$0")/lib.sh"
command -v convert >/dev/null || { echo "skipped: ImageMagick not installed" >&2; exit 77; }
CAPTURE="$RESULTRO_BIN_DIR/resultro-capture"

mkdir -p "$WORK/show"
cp -r "$RESULTRO_SOURCE_DIR/data" "$WORK/show/"
cd "$WORK/show"
for p in "$PICTURE1" "$PICTURE2" "$PICTURE3"; do
  convert "data/$p" -evaluate multiply 2.5 -type TrueColor "BMP3:data/$p"
done

"$CAPTURE" --quiet --sheet sheet.png >sheet.txt 2>&1 || { cat sheet.txt >&2; fail "--sheet exited $?"; }
grep -E '^warning: page [^ ]+ reaches only [0-9.]+:1 over ' sheet.txt >weak.txt ||
  { cat sheet.txt >&2; fail "the sheet names no weak page over the brightened pictures"; }
pass "the sheet names $(wc -l <weak.txt) weak page(s): $(cut -d' ' -f3 weak.txt | tr '\n' ' ')"

# The preflight says the same of the same pages (its display verdict does
# not matter here).
"$RESULTRO_BIN_DIR/resultro-preflight" >preflight.txt 2>&1 || true
while read -r _ _ page _ _ _ _ picture _; do
  picture=${picture%;}
  grep -qE "^warning +page $page: letters at only .* over data/$picture," preflight.txt ||
    { cat preflight.txt >&2; fail "the preflight does not name page $page over $picture"; }
done <weak.txt
pass "the preflight names the same pages"

# Each picture darkened by the strongest factor advised for it.
grep -oE 'convert data/[^ ]+ -evaluate multiply [0-9.]+' weak.txt | sort -t' ' -k5,5n |
  awk '!seen[$2]++' >advice.txt
[ -s advice.txt ] || fail "no darkening advised: $(cat weak.txt)"
while read -r _ file _ _ factor; do
  convert "$file" -evaluate multiply "$factor" -type TrueColor "BMP3:$file"
done <advice.txt
"$CAPTURE" --quiet --sheet again.png >again.txt 2>&1 || fail "second --sheet exited $?"
while read -r _ _ page _; do
  line=$(grep -E "^  page $page +[0-9.]+:1" again.txt) || fail "page $page missing: $(cat again.txt)"
  figure=$(awk '{print $3}' <<<"$line")
  awk -v f="${figure%:1}" 'BEGIN { exit !(f >= 4.5) }' ||
    fail "page $page still at $figure after: $(tr '\n' ';' <advice.txt)"
done <weak.txt
pass "after the advised darkening every named page reads at 4.5:1 or better"
