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
# The links run the same way: no object of a folder needs a symbol that
# only a higher folder (or a sibling) defines. Each member of the core's
# archive is placed by its source's folder. The edition's generated
# tables are no member: the programs link them, the core never.
lib=${RESULTRO_CORE_LIB:-}
if [ -n "$lib" ]; then
  if [ ! -f "$lib" ]; then
    echo "no core library at $lib" >&2
    exit 1
  fi
  ranks=$(mktemp)
  trap 'rm -f "$ranks"' EXIT
  while IFS= read -r file; do
    rel=${file#"$src"/}
    echo "$(basename "$file").o ${rel%%/*} $(rank "${rel%%/*}")"
  done < <(find "$src" -name '*.cpp' -not -path "$src/platform/*") > "$ranks"
  # "archive:member:value type name" or "archive:member: U name"; only
  # strong definitions count (an inline one is in every user).
  if [ "$(nm -A "$lib" 2>/dev/null | grep -c 'show_tables' || true)" != 0 ]; then
    echo "the core holds the edition's tables (show_tables.cpp): they belong to resultro_edition" >&2
    bad=1
  fi
  upward=$(nm -A -g "$lib" | awk -v ranks="$ranks" '
    BEGIN { while ((getline l < ranks) > 0) { split(l, f, " "); folder[f[1]] = f[2]; rank[f[1]] = f[3] } }
    {
      n = split($0, part, ":"); member = part[n - 1]; nw = split(part[n], w, " ")
      if (nw == 2) { type = w[1]; sym = w[2] } else { type = w[2]; sym = w[3] }
      if (!(member in rank)) { print "unplaced " member; next }
      if (type == "U") { want[member, sym] = 1; users[sym] = users[sym] " " member }
      else if (type ~ /^[TDBRC]$/) { owner[sym] = member }
    }
    END {
      for (key in want) {
        split(key, k, SUBSEP); m = k[1]; s = k[2]
        if (!(s in owner)) continue
        o = owner[s]
        if (rank[o] > rank[m] || (rank[o] == rank[m] && folder[o] != folder[m]))
          print folder[m] "/" m " needs " s " from " folder[o] "/" o
      }
    }' | sort)
  if [ -n "$upward" ]; then
    echo "$upward" | c++filt >&2
    bad=1
  fi
fi

# A test of the core links the core alone: no window or sound system.
core_test="${RESULTRO_BIN_DIR:?}/test_polygon"
if [ -x "$core_test" ] && ldd "$core_test" | grep -qiE 'libSDL|libpulse|libasound|libX11'; then
  echo "test_polygon links a platform library:" >&2
  ldd "$core_test" | grep -iE 'libSDL|libpulse|libasound|libX11' >&2
  bad=1
fi
[ "$bad" -eq 0 ] && echo "ok: every include and every link runs downward; the core links no platform"
exit "$bad"
