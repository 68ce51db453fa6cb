#!/usr/bin/env bash
# Cross-builds the presentation and its tools for 64-bit Windows with
# Debian's mingw-w64 and writes resultro-win64.zip. The libraries come from
# Debian's source packages and are built once per machine into the build
# cache (tools/cache.sh), which build-win/prefix points to; later runs, in
# any checkout, reuse them. With --tests it also builds the unit tests for
# Windows.
set -euo pipefail

usage() { echo "usage: $0 [--tests] [--zip FILE] [--show FILE.show]" >&2; exit 2; }
with_tests=0
given=
root=$(cd "$(dirname "$0")/.." && pwd)
zip_out=$root/resultro-win64.zip
while [ $# -gt 0 ]; do
  case $1 in
    --tests) with_tests=1 ;;
    --zip) [ $# -ge 2 ] || usage; zip_out=$(realpath -m "$2"); shift ;;
    --show) [ $# -ge 2 ] || usage; given=$2; shift ;;
    -h|--help) echo "usage: $0 [--tests] [--zip FILE] [--show FILE.show]"; exit 0 ;;
    *) usage ;;
  esac
  shift
done
# Said first: the edition the zip will hold.
. "$root/tools/which-show.sh"
which_show "$root" "$given" || { echo "build-windows: which show?" >&2; exit 1; }
echo "build-windows: building $show_said"

work=${RESULTRO_WIN_WORK:-$root/build-win}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
host=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64.cmake
mkdir -p "$work"
source "$root/tools/cache.sh"
cache=$(cache_root)/windows
src=$cache/src

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# --- packages ---------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev cmake make pkg-config dpkg-dev zip fonts-dejavu-core)
# Running the Windows tests: Wine and what the native desktop tests use.
[ "$with_tests" -eq 1 ] && packages+=(googletest wine wine64 unzip xvfb xdotool
  pulseaudio pulseaudio-utils sox)
bash "$root/tools/apt-missing.sh" "${packages[@]}"

# --- source packages --------------------------------------------------------
# apt-get source needs deb-src entries: mirror the system's own deb entries
# for this release (not other vendors' lists, which may have no sources).
have_deb_src() {
  grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! have_deb_src; then
  echo "Adding deb-src entries beside the deb entries"
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  list=/etc/apt/sources.list.d/resultro-deb-src
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v RS= -v ORS='\n\n' -v c="$codename" \
      '/(^|\n)Types:[^\n]*deb/ && /(^|\n)Suites:[^\n]*/ && index($0, c) {
         sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f" >> "$tmp"
  done
  if grep -q '^Types: deb-src' "$tmp"; then
    "${sudo[@]}" cp "$tmp" "$list.sources"
  else
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk -v c="$codename" '$1 == "deb" && index($0, " " c) { $1 = "deb-src"; print }' > "$tmp"
    "${sudo[@]}" cp "$tmp" "$list.list"
  fi
  rm -f "$tmp"
  "${sudo[@]}" chmod 644 "$list".*
  "${sudo[@]}" apt-get update
fi

# The version apt-get source would fetch of source package $1.
source_version() {
  apt-get source --print-uris -qq "$1" 2>/dev/null |
    awk '$2 ~ /\.dsc$/ { v = $2; sub(/^[^_]*_/, "", v); sub(/\.dsc$/, "", v); print v; exit }'
}

# Unpacks source package $1, version $2, into $src/$1-$2 (once). When the
# newest version's files cannot be had (a security update whose sources
# are missing), the release's own version serves.
fetch() {
  local pkg=$1 dir=$src/$1-$2
  [ -f "$dir/.unpacked" ] && return 0
  rm -rf "$dir" && mkdir -p "$dir"
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  echo "+ apt-get source $pkg"
  if ! (cd "$dir" && apt-get source -qq "$pkg" > "$dir/.log" 2>&1) &&
     ! (cd "$dir" && rm -rf ./* && apt-get source -qq "$pkg/$codename" >> "$dir/.log" 2>&1); then
    cat "$dir/.log" >&2
    echo "build-windows: cannot fetch the source package $pkg" >&2
    exit 1
  fi
  local tree
  tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$tree" ] || { echo "build-windows: $pkg unpacked to nothing" >&2; exit 1; }
  ln -sfn "$tree" "$dir/tree"
  touch "$dir/.unpacked"
}

# Runs build step $2 of library $1, its output in a log that is shown
# when it fails.
build_step() {
  local name=$1 step=$2
  echo "+ building $name"
  local log=$work/log-$name.txt
  local rc=0
  set +e
  (set -e; "$step") > "$log" 2>&1
  rc=$?
  set -e
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "build-windows: building $name failed; the whole log is $log" >&2
    exit 1
  fi
  rm -rf "$work/b-$name"
}

cross_env() {
  export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
  export RC=$host-windres STRIP=$host-strip
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
}

build_zlib() {
  cross_env
  local b=$work/b-zlib
  rm -rf "$b" && cp -a "$src/zlib/tree/." "$b" && cd "$b"
  CHOST=$host ./configure --static --prefix="$prefix"
  make -j"$jobs" libz.a
  make install
}

build_libpng() {
  cross_env
  local b=$work/b-libpng
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  "$src/libpng1.6/tree/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
    --disable-tools CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
  make -j"$jobs"
  make install
}

# The capture's frames are packed by libdeflate on Windows as on Linux
# (the same version, so the same bytes); its own Makefile knows mingw-w64.
build_libdeflate() {
  cross_env
  local b=$work/b-libdeflate
  rm -rf "$b" && cp -a "$src/libdeflate/tree/." "$b" && cd "$b"
  make -j"$jobs" libdeflatestatic.lib CC="$CC" AR="$AR"
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  cp libdeflatestatic.lib "$prefix/lib/libdeflate.a"
  cp libdeflate.h "$prefix/include/"
  sed -e "s|@PREFIX@|$prefix|" -e "s|@LIBDIR@|$prefix/lib|" -e "s|@INCDIR@|$prefix/include|" \
    -e "s|@VERSION@|$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[^"]*"\(.*\)"/\1/p' libdeflate.h)|" \
    libdeflate.pc.in > "$prefix/lib/pkgconfig/libdeflate.pc"
}

build_freetype() {
  local b=$work/b-freetype
  rm -rf "$b"
  cmake -S "$src/freetype/tree" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DRESULTRO_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
}

# Window, renderer, events, timers and sound; no joysticks, haptics or
# sensors, which the presentation never opens.
build_sdl2() {
  local b=$work/b-sdl2
  rm -rf "$b"
  cmake -S "$src/libsdl2/tree" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DRESULTRO_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF \
    -DSDL_OFFSCREEN=OFF -DSDL_DISKAUDIO=OFF -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-insert-timestamp
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
}

# A DLL of its own (LGPL: whoever receives the programs can build it again
# and put theirs in its place), with no link time in it.
build_libmikmod() {
  cross_env
  local b=$work/b-libmikmod
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  rm -f "$prefix"/lib/libmikmod.* "$prefix"/bin/libmikmod-*.dll
  "$src/libmikmod/tree/configure" --host=$host --prefix="$prefix" --enable-shared --disable-static \
    --enable-ds --enable-win --enable-sdl --enable-sdl2 --disable-doc --disable-sdltest \
    --with-sdl-prefix="$prefix" CPPFLAGS="-I$prefix/include" \
    LDFLAGS="-L$prefix/lib -Wl,--no-insert-timestamp" \
    lt_cv_deplibs_check_method=pass_all # sdl2-config names the static SDL2main too
  make -j"$jobs"
  make install
  # Each driver the Windows build is meant to have must really be in it.
  for drv in DS WIN SDL; do
    grep -q "define DRV_$drv 1" config.h || { echo "libmikmod: driver $drv not configured" >&2; exit 1; }
  done
}

# The thread library linked into every program, without the version
# resource it carries (each program has its own).
build_winpthread() {
  mkdir -p "$prefix/lib/winpthread"
  cp /usr/$host/lib/libwinpthread.a "$prefix/lib/winpthread/libwinpthread.a"
  $host-ar d "$prefix/lib/winpthread/libwinpthread.a" version.o
}

# The test framework, from the source Debian ships with it.
build_googletest() {
  local b=$work/b-googletest
  rm -rf "$b"
  cmake -S /usr/src/googletest -B "$b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DRESULTRO_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
}

# The libraries' folder is named by the source versions, the compiler, the
# toolchain file and the recipes above, and is complete once it holds
# .complete; googletest joins it later, when the tests are first asked for.
# (Paths inside it are absolute, so it is built where it stays.)
libs=(zlib libpng1.6 libdeflate freetype libsdl2 libmikmod)
versions=()
for pkg in "${libs[@]}"; do
  v=$(source_version "$pkg")
  [ -n "$v" ] || { echo "build-windows: apt knows no source package $pkg" >&2; exit 1; }
  versions+=("$pkg=$v")
done
key=$(cache_key "${versions[*]}" "$($host-gcc-posix --version | sed -n 1p)" "$(cat "$toolchain")" \
  "$(declare -f cross_env build_winpthread build_zlib build_libpng build_libdeflate build_freetype build_sdl2 build_libmikmod)")
prefix=$cache/prefix-$key
gtest_stamp=$prefix/.googletest-$(cache_key "$(declare -f build_googletest)")
if [ ! -f "$prefix/.complete" ] || { [ "$with_tests" -eq 1 ] && [ ! -f "$gtest_stamp" ]; }; then
  cache_lock "$cache"
  if [ ! -f "$prefix/.complete" ]; then
    echo "+ building the libraries into $prefix"
    rm -rf "$prefix" && mkdir -p "$prefix"
    # $src/NAME is the version this build asks for.
    for v in "${versions[@]}"; do
      fetch "${v%%=*}" "${v#*=}"
      ln -sfn "${v/=/-}" "$src/${v%%=*}"
    done
    build_step winpthread build_winpthread
    build_step zlib build_zlib
    build_step libpng build_libpng
    build_step libdeflate build_libdeflate
    build_step freetype build_freetype
    build_step sdl2 build_sdl2
    build_step libmikmod build_libmikmod
    touch "$prefix/.complete"
  else
    echo "= the libraries (cached in $prefix)"
  fi
  if [ "$with_tests" -eq 1 ] && [ ! -f "$gtest_stamp" ]; then
    build_step googletest build_googletest
    touch "$gtest_stamp"
  fi
  cache_unlock
else
  echo "= the libraries (cached in $prefix)"
fi
# The checkout's own name for them, as the tests and earlier builds know it.
[ -L "$work/prefix" ] || rm -rf "$work/prefix"
ln -sfn "$prefix" "$work/prefix"
prefix=$work/prefix

# --- the programs -------------------------------------------------------------
cross=${RESULTRO_WIN_CROSS:-$work/cross}
werror=()
[ -n "${RESULTRO_WERROR:-}" ] && werror=(-DRESULTRO_WERROR=ON)
tests=OFF
[ "$with_tests" -eq 1 ] && tests=ON
echo "+ cross-building resultro"
# The toolchain's flags are read into the cache once: a changed toolchain
# starts a new cache.
toolchain_sum=$(sha256sum "$toolchain" | cut -c1-16)
if [ "$(cat "$cross/.toolchain" 2>/dev/null)" != "$toolchain_sum" ]; then
  rm -f "$cross/CMakeCache.txt"
  mkdir -p "$cross" && echo "$toolchain_sum" > "$cross/.toolchain"
fi
cmake -S "$root" -B "$cross" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DRESULTRO_WIN_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DRESULTRO_BENCH=OFF -DRESULTRO_TESTS=$tests "${werror[@]}" \
  -DRESULTRO_SHOW="$show_file" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tools/wine-run.sh" > "$work/log-configure.txt" ||
  { cat "$work/log-configure.txt" >&2; exit 1; }
cmake --build "$cross" -j"$jobs"

# --- the zip ------------------------------------------------------------------
name=resultro-win64
stage=$work/zip/$name
rm -rf "$work/zip" && mkdir -p "$stage/data" "$stage/LICENSES"
# The same sources give the same zip: one fixed time (the last commit's)
# for the files and for the headers strip writes into the programs.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1767225600)}
export SOURCE_DATE_EPOCH=$epoch
for exe in resultro resultro-capture make-assets resultro-preflight; do
  $host-strip -o "$stage/$exe.exe" "$cross/bin/$exe.exe"
done
$host-strip --strip-unneeded -o "$stage/SDL2.dll" "$prefix/bin/SDL2.dll"
mikmod_dll=$(basename "$(ls "$prefix"/bin/libmikmod-*.dll)")
$host-strip --strip-unneeded -o "$stage/$mikmod_dll" "$prefix/bin/$mikmod_dll"
# The files the built show reads, and its title atop the README.
show_file=$(cat "$cross/generated/show_choice.txt")
make_show=$cross/host-make-show/make-show
for f in $("$make_show" "$show_file" --print data-files); do
  cp "$root/data/$f" "$stage/data/"
done
heading="$("$make_show" "$show_file" --print title) for 64-bit Windows"
# The credit line the FreeType License asks for, with the year of this release.
ft_year=$(grep -m1 -oE 'Copyright \(C\) [0-9]{4}-[0-9]{4}' "$src/freetype/tree/include/freetype/freetype.h" |
  cut -c20- || true)
# Windows programs read text with CR LF line ends.
crlf() { sed 's/\r$//; s/$/\r/'; }
awk -v h="$heading" 'NR == 1 { print h; next } NR == 2 { gsub(/./, "=", h); print h; next } { print }' \
  "$root/tools/windows/README.txt" | sed "s/@FREETYPE_YEAR@/${ft_year:-2022}/" | crlf > "$stage/README.txt"

# Every component linked into the programs, with its licence and notice,
# and the Debian source version of each (its .dsc, or the installed package).
dsc_version() { awk '/^Version:/ {print $2; exit}' "$src/$1"/*.dsc; }
installed() { dpkg-query -W -f='${source:Package} ${source:Version}' "$1"; }
licence() { # FILE TITLE TEXT...: the title, a blank line, the texts
  local out=$stage/LICENSES/$1 title=$2
  shift 2
  { printf '%s\n\n' "$title"; cat "$@"; } | crlf > "$out"
}
mikmod_version=$(dsc_version libmikmod)
licence resultro.txt "resultro: the presentation, its capture, preflight and data tools" "$root/LICENSE"
licence SDL2.txt "SDL2 (SDL2.dll), Debian source package libsdl2 $(dsc_version libsdl2)" \
  "$src/libsdl2/tree/LICENSE.txt"
printf '%s\n' \
  "libmikmod ($mikmod_dll) plays the music. It is free software under the GNU" \
  "Library General Public License (since 2.1 the Lesser GPL), version 2 or" "later, whose text follows." \
  "" \
  "It is built without changes from Debian's source package libmikmod" \
  "$mikmod_version, configured for Windows with" \
  "  --enable-shared --enable-ds --enable-win --enable-sdl --enable-sdl2" \
  "The programs use it only through this DLL: a libmikmod of your own, built" \
  "from that source or a later compatible one under the same name, replaces it." \
  "Its complete source, the Debian source package's files, comes with this" \
  "zip as $name-libmikmod-source.zip; pass that file on with the zip." \
  "" > "$work/mikmod-note.txt"
licence libmikmod.txt "libmikmod, Debian source package libmikmod $mikmod_version" \
  "$work/mikmod-note.txt" "$src/libmikmod/tree/COPYING.LIB"
licence zlib.txt "zlib (in resultro-capture.exe), Debian source package zlib $(dsc_version zlib)" \
  "$src/zlib/tree/LICENSE"
licence libpng.txt "libpng (in resultro-capture.exe), Debian source package libpng1.6 $(dsc_version libpng1.6)" \
  "$src/libpng1.6/tree/LICENSE"
licence libdeflate.txt "libdeflate (in resultro-capture.exe), Debian source package libdeflate $(dsc_version libdeflate), under the MIT licence" \
  "$src/libdeflate/tree/COPYING"
printf '%s\n' "Portions of this software are copyright (c) ${ft_year:-2022} The FreeType Project" \
  "(www.freetype.org).  All rights reserved." "" > "$work/freetype-credit.txt"
licence FreeType.txt "FreeType (in make-assets.exe), Debian source package freetype $(dsc_version freetype), under the FreeType License" \
  "$work/freetype-credit.txt" "$src/freetype/tree/docs/FTL.TXT"
licence mingw-w64.txt "The mingw-w64 runtime and winpthreads (in every program), Debian package $(installed mingw-w64-x86-64-dev)" \
  /usr/share/doc/mingw-w64-x86-64-dev/copyright
licence gcc-runtime.txt "GCC's runtime libraries libgcc and libstdc++ (in every program, under the GCC Runtime Library Exception), Debian package $(installed gcc-mingw-w64-x86-64-posix-runtime)" \
  /usr/share/doc/gcc-mingw-w64-base/copyright
licence DejaVu.txt "The font DejaVu Sans Bold (Bitstream Vera), from which data\\font.bmp is drawn, Debian package $(installed fonts-dejavu-core)" \
  /usr/share/doc/fonts-dejavu-core/copyright
{
  echo "The Debian source packages the Windows programs were built from:"
  echo
  for pkg in "${libs[@]}"; do
    printf '  %-34s %s\n' "$pkg" "$(dsc_version "$pkg")"
  done
  for pkg in mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-posix-runtime fonts-dejavu-core; do
    read -r spkg sversion <<<"$(installed "$pkg")"
    printf '  %-34s %s\n' "$spkg" "$sversion"
  done
} | crlf > "$stage/LICENSES/VERSIONS.txt"

# libmikmod's source, to be passed on with the zip.
srcname=$name-libmikmod-source
mkdir -p "$work/zip/$srcname"
cp "$src/libmikmod"/*.dsc "$src/libmikmod"/*.orig.tar.* "$src/libmikmod"/*.debian.tar.* "$work/zip/$srcname/"

# Fixed modes, times and order.
find "$work/zip" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
chmod 755 "$stage"/*.exe "$stage"/*.dll
find "$work/zip" -exec touch -h -d "@$epoch" {} +
pack() { # ZIP FOLDER (in $work/zip)
  rm -f "$1"
  (cd "$work/zip" && find "$2" | LC_ALL=C sort | TZ=UTC zip -q -9 -X -@ "$1")
  echo "wrote $1 ($(stat -c %s "$1") bytes)"
}
pack "$zip_out" "$name"
pack "${zip_out%.zip}-libmikmod-source.zip" "$srcname"
