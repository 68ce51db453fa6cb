#!/usr/bin/env bash
# The correction before the show: how long an organiser waits after
# editing one line of the show. Times, three runs each (median and spread):
#   make-show SHOW --data data   the check without building
#   resultro-capture --sheet     the proof sheet alone
#   the fastest rebuild          cmake --build BUILD -jN --target proof-sheet
#                                after a one-line edit (the title), which
#                                rebuilds the program and the sheet
#   the whole build              cmake --build BUILD -jN after the same edit (N: $JOBS, 8)
# against the goal of 3 s for the fastest rebuild. The edit is made to the
# build's own show file and undone at the end (the build is brought back
# to it). Prints only; fails when a tool does.
# Usage: bench/correction.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin=$build/bin
[ -x "$bin/resultro-capture" ] && [ -x "$bin/make-show" ] || { echo "no $bin: build first" >&2; exit 1; }
show=$(cat "$build/generated/show_choice.txt")
[ -f "$show" ] || { echo "the build names no show file" >&2; exit 1; }
tmp=$(mktemp -d)
cp -p "$show" "$tmp/show.orig"
restore() {
  cp -p "$tmp/show.orig" "$show"
  touch "$show" # newer than the edits, so the build takes it again
  cmake --build "$build" -j"$jobs" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap restore EXIT
cd "$root"
runs=3
jobs=${JOBS:-8}

# seconds CMD...: wall seconds of one run.
seconds() {
  local s e
  s=$(date +%s%N)
  "$@" >/dev/null 2>&1
  e=$(date +%s%N)
  awk -v a="$s" -v b="$e" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f s (%.2f to %.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
# edit N: the show's title line with a mark of its own, so every run rebuilds.
edit() { sed "s/^title .*/& $1/" "$tmp/show.orig" >"$show"; }

cmake --build "$build" -j"$jobs" >/dev/null 2>&1 # start from a built tree
for i in $(seq $runs); do
  seconds "$bin/make-show" "$show" --data data >>"$tmp/check"
  seconds "$bin/resultro-capture" --quiet --sheet "$tmp/sheet.png" >>"$tmp/sheet"
  edit "a$i"
  seconds cmake --build "$build" -j"$jobs" --target proof-sheet >>"$tmp/fastest"
  edit "b$i"
  seconds cmake --build "$build" -j"$jobs" >>"$tmp/whole"
done
echo "make-show --data:                  $(median <"$tmp/check")"
echo "the proof sheet alone:             $(median <"$tmp/sheet")"
echo "fastest rebuild after a line edit: $(median <"$tmp/fastest")  (--target proof-sheet)"
sort -n "$tmp/fastest" | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]
  print m <= 3 ? "  meets the goal of 3 s" : "  misses the goal of 3 s" }'
echo "the whole build after a line edit: $(median <"$tmp/whole")"
