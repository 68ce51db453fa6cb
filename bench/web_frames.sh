#!/usr/bin/env bash
# The page's frame time against native's: the web folder's two programs
# (SIMD and plain) in headless Chromium beside resultro-capture, over the
# whole first pass and the busiest stretch, in rounds that run each once in
# turn (tests/web/bench.mjs); with another web folder (e.g. an older
# build's) its programs join each round and the ratio is taken round by
# round. Prints medians and spreads against the goal (the SIMD program at
# most 1.3 x native); fails only when a tool does.
# Usage: bench/web_frames.sh [BUILD_DIR] [OTHER_WEB_DIR]   (ROUNDS=N, default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
other=${2:-}
web=$build/web
capture=$build/bin/resultro-capture
[ -x "$capture" ] || { echo "no $capture: build first" >&2; exit 1; }
[ -f "$web/resultro.wasm" ] || { echo "no $web: bash tools/build-web.sh $web" >&2; exit 1; }
[ -z "$other" ] || [ -f "$other/resultro.wasm" ] || { echo "$other is no web folder" >&2; exit 1; }
here=$root/tests/web
# The browser driver, as the web tests install it.
if ! cmp -s "$here/package-lock.json" "$here/node_modules/.resultro-lock" 2>/dev/null; then
  (cd "$here" && npm ci --no-audit --no-fund)
  cp "$here/package-lock.json" "$here/node_modules/.resultro-lock"
fi
exec node "$here/bench.mjs" "$web" "$capture" "$root" ${other:+"$(realpath "$other")"}
