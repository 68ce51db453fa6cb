#!/usr/bin/env bash
# How long resultro takes from its start to its first frame on the screen
# under X: a private Xvfb, the program run from the repository root until
# its window carries the first-frame mark (_RESULTRO_PRESENTED), seven
# times; with a second program (e.g. an older build's) the two alternate,
# run for run, and the ratio is taken pair by pair. Prints the median and
# the spread against the goal (400 ms); fails only when a tool does.
# Usage: bench/first_picture.sh [BUILD_DIR] [OTHER_RESULTRO]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prog=${1:-$root/build}/bin/resultro
other=${2:-}
[ -x "$prog" ] || { echo "no $prog: build first" >&2; exit 1; }
for tool in Xvfb xprop xdotool; do
  command -v $tool >/dev/null || { echo "$tool is missing: tools/install-deps.sh --tests" >&2; exit 1; }
done
runs=7
tmp=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$tmp/display")"
# No sound device here: the show runs silent, as it does without one.
export SDL_AUDIODRIVER=dummy
cd "$root"

# ms PROGRAM: start to first frame, in milliseconds.
ms() {
  local start pid win="" t
  start=$(date +%s%N)
  "$1" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 4000); do
    for w in $(xdotool search --pid "$pid" 2>/dev/null); do
      if xprop -id "$w" _RESULTRO_PRESENTED 2>/dev/null | grep -q '= 1'; then win=$w; break 2; fi
    done
    kill -0 "$pid" 2>/dev/null || break
  done
  t=$((($(date +%s%N) - start) / 1000000))
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$win" ] || { echo "$1 showed no frame" >&2; exit 1; }
  echo "$t"
}

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%s (%s to %s)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
: >"$tmp/a"
: >"$tmp/b"
: >"$tmp/r"
ms "$prog" >/dev/null # warm-up: the files in the page cache
for _ in $(seq $runs); do
  a=$(ms "$prog")
  echo "$a" >>"$tmp/a"
  if [ -n "$other" ]; then
    b=$(ms "$other")
    echo "$b" >>"$tmp/b"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f\n", a / b }' >>"$tmp/r"
  fi
done
m=$(sort -n "$tmp/a" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "first frame on the screen: $(median <"$tmp/a") ms, median of $runs ($prog)"
awk -v m="$m" 'BEGIN { print m <= 400 ? "  meets the goal of 400 ms" : "  misses the goal of 400 ms" }'
if [ -n "$other" ]; then
  echo "the other program:         $(median <"$tmp/b") ms ($other)"
  echo "ratio, pair by pair:       $(median <"$tmp/r")"
fi
