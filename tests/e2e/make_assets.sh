#!/usr/bin/env bash
# make-assets in a folder: writes what is missing, leaves identical files
# alone, keeps a file it did not write (and says so) unless --force, and
# records exactly its own files with their checksums.
set -euo pipefail
: "${RESULTRO_SOURCE_DIR:?}" "${RESULTRO_BIN_DIR:?}"
tool="$RESULTRO_BIN_DIR/make-assets"
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }
[ -x "$tool" ] || { echo "skipped: make-assets not built" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names="font.bmp sfondo1.bmp sfondo2.bmp sfondo3.bmp strudel.xm"
out="$work/data"
record="$out/make-assets.sha256"
# recorded NAMES...: the record lists exactly these, each with its true checksum.
recorded() {
  [ "$(cut -c67- "$record" | tr '\n' ' ')" = "$* " ] || fail "recorded $(cut -c67- "$record" | tr '\n' ' '), expected $*"
  (cd "$out" && sha256sum -c --status --strict make-assets.sha256) || fail "a recorded checksum is wrong"
}

"$tool" "$out" >"$work/1.txt"
data="$RESULTRO_SOURCE_DIR/data"
for f in $names; do
  grep -qx "wrote $out/$f ([0-9]* bytes)" "$work/1.txt" || fail "first run: no 'wrote' line for $f"
  # Where data/ holds make-assets' own file, it is this one.
  if grep -s "  $f\$" "$data/make-assets.sha256" | (cd "$data" && sha256sum -c --status); then
    cmp -s "$out/$f" "$data/$f" || fail "first run: $f differs from data/$f"
  fi
done
recorded $names
cp -r "$out" "$work/first"
pass "empty folder: all five written and recorded"

# The user's own picture and music, and a file that was never one of ours.
printf 'my own picture' >"$out/sfondo2.bmp"
printf 'my own music' >"$out/strudel.xm"
touch -d '2001-01-01' "$out/font.bmp"
"$tool" "$out" >"$work/2.txt"
grep -qx "$out/font.bmp is up to date" "$work/2.txt" || fail "unchanged font.bmp not reported"
[ "$(stat -c %Y "$out/font.bmp")" = "$(date -d 2001-01-01 +%s)" ] || fail "an identical file was rewritten"
for f in sfondo2.bmp strudel.xm; do
  grep -qx "kept $out/$f: it is not what make-assets writes" "$work/2.txt" || fail "$f: no 'kept' line"
done
grep -q '^2 files kept .*--force' "$work/2.txt" || fail "no summary of the kept files"
[ "$(cat "$out/sfondo2.bmp")" = "my own picture" ] || fail "own picture overwritten"
[ "$(cat "$out/strudel.xm")" = "my own music" ] || fail "own music overwritten"
recorded font.bmp sfondo1.bmp sfondo3.bmp
pass "own files kept, named and left out of the record: $(grep -c '^kept' "$work/2.txt")"

"$tool" --force "$out" >"$work/3.txt"
grep -qx "replaced $out/sfondo2.bmp ([0-9]* bytes)" "$work/3.txt" || fail "--force: sfondo2.bmp not replaced"
for f in $names; do cmp -s "$out/$f" "$work/first/$f" || fail "--force: $f wrong"; done
recorded $names
ls -a "$out" | grep -q 'tmp' && fail "temporary file left behind"
pass "--force replaces them"

# The font from another place gives the same atlas; a missing one is named.
cp /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$work/copy.ttf"
"$tool" --font "$work/copy.ttf" "$work/other" >/dev/null
cmp -s "$work/other/font.bmp" "$RESULTRO_SOURCE_DIR/data/font.bmp" || fail "--font: another atlas"
rc=0
"$tool" --font "$work/none.ttf" "$work/third" >/dev/null 2>"$work/f.err" || rc=$?
[ "$rc" = 1 ] || fail "missing font: exit $rc, expected 1"
grep -q "$work/none.ttf" "$work/f.err" && grep -q -- '--font' "$work/f.err" ||
  fail "missing font: the message names neither the file nor --font: $(cat "$work/f.err")"
pass "--font: another copy serves, a missing one is named"

for args in "" "--bogus $out" "$out $out" "--force" "--font" "--font $out"; do
  rc=0
  # shellcheck disable=SC2086
  "$tool" $args >"$work/u.out" 2>"$work/u.err" || rc=$?
  [ "$rc" = 2 ] || fail "'$args': exit $rc, expected 2"
  grep -q '^usage: ' "$work/u.err" || fail "'$args': no usage line"
done
"$tool" --help | grep -q -- '--force' || fail "--help does not mention --force"
pass "bad command lines: exit 2 with the usage"
