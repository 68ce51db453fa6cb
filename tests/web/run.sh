#!/usr/bin/env bash
# The browser tests for CTest: "build" writes the web folder and installs
# the test driver (a fixture), "test" runs the page in headless Chromium.
# Outside CI a machine without the toolchain skips them (exit 77); in CI
# they must run.
set -euo pipefail
mode=${1:?usage: run.sh build|test}
: "${RESULTRO_SOURCE_DIR:?}" "${RESULTRO_BIN_DIR:?}"
web_dir=$RESULTRO_BIN_DIR/../web
here=$RESULTRO_SOURCE_DIR/tests/web

missing=()
for tool in em++ chromium node npm; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  message="the browser toolchain is missing (${missing[*]}): bash tools/install-deps.sh --tests"
  if [ -n "${CI:-}" ]; then
    echo "web tests: $message" >&2
    exit 1
  fi
  echo "web tests skipped: $message"
  exit 77
fi

case $mode in
  build)
    bash "$RESULTRO_SOURCE_DIR/tools/build-web.sh" "$web_dir"
    # npm ci starts from scratch each time; skip it while the lock is unchanged.
    if ! cmp -s "$here/package-lock.json" "$here/node_modules/.resultro-lock" 2>/dev/null; then
      (cd "$here" && npm ci --no-audit --no-fund)
      cp "$here/package-lock.json" "$here/node_modules/.resultro-lock"
    fi
    ;;
  test)
    # The page's heading is the show's title, whichever show was built, and
    # it fetches the module that show names.
    title=$("$RESULTRO_BIN_DIR/make-show" "${RESULTRO_SHOW:?}" --print title)
    music=$("$RESULTRO_BIN_DIR/make-show" "$RESULTRO_SHOW" --print music)
    # The SIMD module's kernels against their plain twins first, under Node
    # (tools/build-web.sh leaves the check in its work folder).
    rc=0
    node "$RESULTRO_SOURCE_DIR/build-web-work/cmake/bin/kernel-paths.js" || rc=1
    cd "$here"
    RESULTRO_SHOW_TITLE=$title RESULTRO_SHOW_MUSIC=$music RESULTRO_WEB_DIR=$web_dir \
      RESULTRO_CAPTURE=$RESULTRO_BIN_DIR/resultro-capture RESULTRO_MAKE_SHOW=$RESULTRO_BIN_DIR/make-show \
      RESULTRO_REPLAY=$RESULTRO_BIN_DIR/clock-replay \
      RC=$rc bash -c 'rc=$RC; for f in web_test.mjs fallback_test.mjs stream_test.mjs; do node --test "$f" || rc=1; done; exit $rc'
    ;;
  *)
    echo "usage: run.sh build|test" >&2
    exit 2
    ;;
esac
