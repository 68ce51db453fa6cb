#!/usr/bin/env bash
# Builds the presentation for the browser into one folder that any static
# web server can host (default build-web/): index.html, the page's scripts,
# resultro.js, resultro.wasm and resultro-plain.wasm (for browsers without
# WebAssembly SIMD), the data files, show.txt (the pages as
# plain text) and results.txt (the results as the build wrote them). Installs what it needs
# from Debian's packages first (with sudo when not root). libmikmod, the
# same version as the native library, is built once per machine from
# Debian's source package and kept in the build cache (tools/cache.sh).
set -euo pipefail

usage() { echo "usage: $0 [--show FILE.show] [OUT_DIR]" >&2; exit 2; }
given= out_arg=
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) echo "usage: $0 [--show FILE.show] [OUT_DIR]"; exit 0 ;;
    --show) [ $# -ge 2 ] || usage; given=$2; shift ;;
    -*) usage ;;
    *) [ -z "$out_arg" ] || usage; out_arg=$1 ;;
  esac
  shift
done

root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${out_arg:-$root/build-web}")
work=$root/build-web-work
mkdir -p "$work"
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

step() { echo "build-web: $*"; }
die() { echo "build-web: $*" >&2; exit 1; }

# Said first: the edition the page will show.
. "$root/tools/which-show.sh"
which_show "$root" "$given" || die "which show?"
step "building $show_said"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# --- Debian packages ---------------------------------------------------------
packages=(emscripten cmake make dpkg-dev)
bash "$root/tools/apt-missing.sh" "${packages[@]}"

# Debian's emscripten finds its Node modules there; and Node's built-in
# fetch breaks this emscripten's loader.
export NODE_PATH=/usr/share/nodejs
if node --no-experimental-fetch -e 0 2>/dev/null; then
  export NODE_OPTIONS="--no-experimental-fetch${NODE_OPTIONS:+ $NODE_OPTIONS}"
fi

# --- libmikmod for the browser -------------------------------------------------
# The native library's version when it is installed, else the one apt offers.
version=$(dpkg-query -W -f='${Version}' libmikmod-dev 2>/dev/null || true)
candidate() { apt-cache policy libmikmod-dev 2>/dev/null | awk '/Candidate:/{print $2}'; }
if [ -z "$version" ]; then
  version=$(candidate)
  if [ -z "$version" ] || [ "$version" = "(none)" ]; then
    "${sudo[@]}" apt-get update
    version=$(candidate)
  fi
fi
[ -n "$version" ] && [ "$version" != "(none)" ] || die "apt knows no libmikmod-dev package"
# Built once per machine into the shared cache (tools/cache.sh), in a folder
# named by the version, the recipe below and the compiler's version.
source "$root/tools/cache.sh"
# Only the no-sound driver: the page brings its own output driver. The
# same flags as Debian's native build otherwise, so the mix is the same.
build_mikmod() {
  emconfigure ./configure --disable-shared --enable-static --disable-alldrv \
    --disable-threads --disable-dl --disable-doc --prefix="$1" >../configure.log 2>&1
  emmake make -j"$jobs" >../make.log 2>&1
  emmake make install DESTDIR="$2" >../install.log 2>&1
}
cache=$(cache_root)/web
mikmod=$cache/mikmod-$version-$(cache_key "$(declare -f build_mikmod)" "$(emcc --version 2>/dev/null | sed -n 1p)")

make_cached_mikmod() {
  if ! apt-get source --print-uris "libmikmod=$version" >/dev/null 2>&1; then
    # Source entries beside each binary entry of the system's lists.
    step "adding Debian source package entries"
    list=/etc/apt/sources.list.d/resultro-deb-src
    lists=()
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$list.sources" ] && lists+=("$f")
    done
    if [ ${#lists[@]} -gt 0 ]; then
      sed -E 's/^Types:.*/Types: deb-src/' "${lists[@]}" | "${sudo[@]}" tee "$list.sources" >/dev/null
    fi
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo[@]}" tee "$list.list" >/dev/null
    fi
    "${sudo[@]}" apt-get update
  fi
  step "building libmikmod $version with emscripten into $mikmod"
  # Built aside and moved in whole: an interrupted build leaves nothing
  # that a later run would take for finished (and is swept up here).
  rm -rf "$cache"/mikmod-src.*
  src=$cache/mikmod-src.$$
  mkdir -p "$src"
  (cd "$src" && apt-get source --only-source "libmikmod=$version" >/dev/null 2>&1) ||
    die "apt-get source libmikmod=$version failed"
  dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'libmikmod-*' | head -n1)
  [ -n "$dir" ] || die "no libmikmod source folder in $src"
  (cd "$dir" && build_mikmod "$mikmod" "$src/installed") ||
    die "libmikmod build failed; see the logs in $src"
  [ -f "$src/installed$mikmod/lib/libmikmod.a" ] || die "libmikmod installed nothing; see $src/install.log"
  rm -rf "$mikmod"
  mv "$src/installed$mikmod" "$mikmod"
  rm -rf "$src"
}
if [ ! -f "$mikmod/lib/libmikmod.a" ]; then
  cache_lock "$cache"
  [ -f "$mikmod/lib/libmikmod.a" ] || make_cached_mikmod
  cache_unlock
fi

# --- the presentation ------------------------------------------------------------
# Twice: with WebAssembly SIMD (the SSE2 kernels), and with the kernels'
# plain twins for browsers without SIMD, which the page loads instead.
show=(-DRESULTRO_SHOW="$show_file")
build_module() { # NAME FOLDER SIMD TARGET...
  local name=$1 dir=$2 simd=$3
  shift 3
  emcmake cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${show[@]}" -DRESULTRO_WEB_SIMD="$simd" \
    -DRESULTRO_WEB_MIKMOD="$mikmod" -DRESULTRO_WERROR="${RESULTRO_WERROR:-OFF}" >"$work/cmake-$name.log" 2>&1 ||
    { cat "$work/cmake-$name.log" >&2; die "cmake failed ($name module)"; }
  # The Asyncify list names functions the optimiser may inline; those notes
  # are left out.
  if ! cmake --build "$dir" -j"$jobs" "$@" >"$work/build-$name.log" 2>&1; then
    grep -v 'onlylist contained a non-' "$work/build-$name.log" >&2
    die "compiling failed ($name module)"
  fi
  grep -v 'onlylist contained a non-' "$work/build-$name.log" | grep -iE 'warning|error' || true
}
step "building the presentation"
cmake_dir=$work/cmake
build_module simd "$cmake_dir" ON
step "building its module without SIMD"
plain_dir=$work/cmake-plain
build_module plain "$plain_dir" OFF --target resultro_web
# The page loads one emscripten loader for either module.
cmp -s "$cmake_dir/bin/resultro.js" "$plain_dir/bin/resultro.js" ||
  die "the two modules' loaders differ ($cmake_dir/bin/resultro.js, $plain_dir/bin/resultro.js)"
# The fallback must hold no SIMD instruction, and the SIMD module some.
objdump=$(sed -n 's/^WASM_OBJDUMP:[A-Z]*=//p' "$cmake_dir/CMakeCache.txt")
simd_ops() { "$objdump" -d "$1" | grep -cE '\b(v128|[if](8|16|32|64)x[0-9]+)\.' || true; }
[ "$(simd_ops "$plain_dir/bin/resultro.wasm")" -eq 0 ] ||
  die "$plain_dir/bin/resultro.wasm holds SIMD instructions"
[ "$(simd_ops "$cmake_dir/bin/resultro.wasm")" -gt 0 ] ||
  die "$cmake_dir/bin/resultro.wasm holds no SIMD instructions"

step "writing $out"
# The folder is written anew; never wipe one that holds something else.
case "$root/" in "$out"/*) die "$out holds the sources; choose another folder" ;; esac
if [ -e "$out" ] && [ -n "$(ls -A "$out" 2>/dev/null)" ] && [ ! -f "$out/resultro.wasm" ]; then
  die "$out exists and is not a web build; remove it or choose another folder"
fi
rm -rf "$out"
mkdir -p "$out/data"
bin=$cmake_dir/bin
cp "$bin/index.html" "$bin/page.js" "$bin/audio.js" "$bin/resultro.js" "$bin/resultro.wasm" "$out/"
cp "$plain_dir/bin/resultro.wasm" "$out/resultro-plain.wasm"
# The files the built show reads, as the build's own make-show names them,
# and its pages as text for the page's link.
show_file=$(cat "$cmake_dir/generated/show_choice.txt")
make_show=$cmake_dir/host-make-show/make-show
for f in $("$make_show" "$show_file" --print data-files); do
  cp "$root/data/$f" "$out/data/"
done
# Each after a byte-order mark, so that a browser reads them as UTF-8 from
# a static server that names no charset.
bom=$'\xEF\xBB\xBF'
{ printf '%s' "$bom"; "$make_show" "$show_file" --print pages; } >"$out/show.txt"
{ printf '%s' "$bom"; cat "$cmake_dir/results.txt"; } >"$out/results.txt"
size=$(du -sk "$out" | cut -f1)
step "done: $out, ${size} KB; watch it with: cd $out && python3 -m http.server --bind 127.0.0.1"
