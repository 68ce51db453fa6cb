#!/usr/bin/env bash
# The layers run one way: a folder of src/ includes only from folders
# below it, and the core knows no platform library nor tests for one.
set -euo pipefail
src="${RESULTRO_SOURCE_DIR:?}/src"

# Rank of each folder, bottom first; a folder may include its own rank or lower.
rank() {
  case $1 in
    base) echo 0 ;;
    background|raster) echo 1 ;;
    text) echo 2 ;;
    app) echo 3 ;;
    platform) echo 4 ;;
    *) echo 99 ;;
  esac
}

bad=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  own=$(rank "${rel%%/*}")
  while IFS= read -r line; do
    target=$(sed -E 's/^[^"]*"([^"/]+)\/.*/\1/' <<<"$line")
    up=$(rank "$target")
    if [ "$up" -gt "$own" ] || { [ "$target" = raster ] && [ "${rel%%/*}" = background ]; } ||
       { [ "$target" = background ] && [ "${rel%%/*}" = raster ]; }; then
      echo "$rel includes $target: $line" >&2
      bad=1
    fi
  done < <(grep -E '^#include "[a-z]+/' "$file" || true)
  # Platform libraries belong to src/platform alone.
  if [ "$own" -lt 4 ] && grep -qE '^#include <(SDL|emscripten|windows\.h)' "$file"; then
    echo "$rel includes a platform header" >&2
    bad=1
  fi
  # Nor any #if on the system it runs on; the processor's may be asked.
  if [ "$own" -lt 4 ] && grep -nE '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)\b.*(_WIN32|_WIN64|_MSC_VER|__MINGW|__EMSCRIPTEN__|__linux__|__APPLE__|__unix__|SDL)' "$file" >&2; then
    echo "$rel tests the platform in the core" >&2
    bad=1
  fi
done < <(find "$src" -name '*.cpp' -o -name '*.h')
# A test of the core links the core alone: no window or sound system.
core_test="${RESULTRO_BIN_DIR:?}/test_polygon"
if [ -x "$core_test" ] && ldd "$core_test" | grep -qiE 'libSDL|libpulse|libasound|libX11'; then
  echo "test_polygon links a platform library:" >&2
  ldd "$core_test" | grep -iE 'libSDL|libpulse|libasound|libX11' >&2
  bad=1
fi
[ "$bad" -eq 0 ] && echo "ok: every include runs downward; the core links no platform"
exit "$bad"
