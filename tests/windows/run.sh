#!/usr/bin/env bash
# The Windows build under Wine: cross-builds the zip with the unit tests,
# runs those tests, captures the whole default span and compares it with
# the native build's, and runs the unpacked resultro.exe in a private X
# server with a private PulseAudio server. Needs the native build's
# binaries (RESULTRO_NATIVE_BIN, default build/bin).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
native=${RESULTRO_NATIVE_BIN:-$root/build/bin}
work=${RESULTRO_WIN_WORK:-$root/build-win}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
[ -x "$native/resultro-capture" ] && [ -x "$native/resultro" ] ||
  { echo "no native build in $native" >&2; exit 1; }

step() { echo "+ windows: $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

step "building the zip and the tests"
start=$SECONDS
RESULTRO_WERROR=1 bash tools/build-windows.sh --tests --zip "$work/resultro-win64.zip"
echo "built in $((SECONDS - start)) s"

export RESULTRO_WINEPREFIX=$work/wine
step "warming up the Wine prefix"
bash tools/wine-run.sh cmd /c exit 0
# One wineserver for the whole stage: one that quits when its last program
# ends races the next program's start (recvmsg: Connection reset by peer).
# The warm-up's own server lingers a moment, and a second one cannot start
# beside it: wait it out first.
WINEPREFIX=$RESULTRO_WINEPREFIX wineserver -w
WINEPREFIX=$RESULTRO_WINEPREFIX wineserver -p

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"; WINEPREFIX=$RESULTRO_WINEPREFIX wineserver -k 2>/dev/null || true' EXIT

step "what the zip holds"
zip=$work/resultro-win64.zip
size=$(stat -c %s "$zip")
echo "resultro-win64.zip: $size bytes"
# What an organiser downloads stays small. Most of it is the C++ runtime
# each tool links (std::filesystem brings its locales), so a tool's new
# feature costs a few kilobytes: the bound catches a library pulled in
# whole, not that.
[ "$size" -lt 2600000 ] || fail "the zip has grown to $size bytes (goal: under 2.6 MB)"
# Unpacked, as a Windows user would, into a folder whose name the ANSI code
# page cannot spell: every path below goes through it.
unicode="$tmp/Résultats Łódź 2026"
mkdir -p "$unicode"
unzip -q "$zip" -d "$unicode"
app=$unicode/resultro-win64
show=$(cat "$work/cross/generated/show_choice.txt")
data_files=$("$native/make-show" "$show" --print data-files)
title=$("$native/make-show" "$show" --print title)
for f in resultro.exe resultro-capture.exe resultro-preflight.exe make-assets.exe SDL2.dll \
  libmikmod-3.dll README.txt $(sed 's|^|data/|' <<<"$data_files"); do
  [ -f "$app/$f" ] || fail "the zip lacks $f"
done
subsystem() { x86_64-w64-mingw32-objdump -p "$1" | awk '/^Subsystem/ {print $3, $4}'; }
[ "$(subsystem "$app/resultro.exe")" = "(Windows GUI)" ] || fail "resultro.exe is not a window program"
for exe in resultro-capture resultro-preflight make-assets; do
  [ "$(subsystem "$app/$exe.exe")" = "(Windows CUI)" ] || fail "$exe.exe is not a console program"
done
# Nothing but the zip's two DLLs and the system's own.
for exe in "$app"/*.exe; do
  extra=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print $3}' |
    grep -viE '^(kernel32|msvcrt|user32|gdi32|advapi32|shell32|ole32|sdl2|libmikmod-3)\.dll$' || true)
  [ -z "$extra" ] || fail "$(basename "$exe") needs $extra"
done
# Each program is resultro's: its version resource, its icon and its
# manifest (UTF-8 code page, per-monitor DPI awareness), no library's.
for exe in "$app"/*.exe; do
  name=$(basename "$exe")
  words=$(strings -el "$exe" | tr '\n' '|')
  [[ "$words" == *"|ProductName|resultro|"* ]] || fail "$name: no version resource naming resultro"
  [[ "$words" == *"|OriginalFilename|$name|"* ]] || fail "$name: its version resource names another file"
  [[ "$words" == *"|FileDescription|$title"* ]] ||
    fail "$name: the version resource lacks the show's title"
  [[ "$words" != *WinThreads* ]] || fail "$name: carries winpthreads' version resource"
  manifest=$(strings "$exe" | tr -d '\n')
  [[ "$manifest" == *'<activeCodePage'*'>UTF-8</activeCodePage>'* ]] || fail "$name: no UTF-8 code page in its manifest"
  [[ "$manifest" == *'>PerMonitorV2'* ]] || fail "$name: not per-monitor DPI aware"
  icons=$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>/dev/null | grep -c 'RT_GROUP_ICON' || true)
  [ "$icons" -ge 1 ] || fail "$name: no icon"
done
# A licence text for every component linked in, the versions, the
# FreeType credit line in the README too.
for f in resultro SDL2 libmikmod zlib libpng libdeflate FreeType mingw-w64 gcc-runtime DejaVu VERSIONS; do
  [ -s "$app/LICENSES/$f.txt" ] || fail "the zip lacks LICENSES/$f.txt"
done
grep -q 'GNU LIBRARY GENERAL PUBLIC LICENSE' "$app/LICENSES/libmikmod.txt" || fail "no LGPL text for libmikmod"
grep -q 'Portions of this software are copyright (c) 20[0-9][0-9] The FreeType' "$app/README.txt" ||
  fail "README.txt lacks FreeType's credit line"
for pkg in zlib libpng1.6 libdeflate freetype libsdl2 libmikmod; do
  grep -qE "^  $pkg +[0-9]" "$app/LICENSES/VERSIONS.txt" || fail "VERSIONS.txt lacks $pkg's version"
done
[ -s "${zip%.zip}-libmikmod-source.zip" ] || fail "no libmikmod source beside the zip"
# Listed whole first: grep -q leaving early would cut unzip off (SIGPIPE),
# and under pipefail that fails the check however the zip is.
source_list=$(unzip -l "${zip%.zip}-libmikmod-source.zip")
grep -q 'libmikmod_.*\.orig\.tar' <<<"$source_list" ||
  fail "the libmikmod source zip lacks the source"
# --help offers only what this build can do.
help=$(cd "$app" && bash "$root/tools/wine-run.sh" resultro-capture.exe --help | tr -d '\r')
[[ "$help" != *--video* && "$help" != *--lossless* ]] || fail "resultro-capture.exe --help offers video"
[[ "$help" == *Ctrl-Break* && "$help" != *SIGTERM* ]] || fail "resultro-capture.exe --help names the wrong stops"
help=$(cd "$app" && bash "$root/tools/wine-run.sh" make-assets.exe --help | tr -d '\r')
[[ "$help" != */usr/share* ]] || fail "make-assets.exe --help gives a Linux font path"

step "the same sources give the same zip"
start=$SECONDS
RESULTRO_WERROR=1 RESULTRO_WIN_CROSS=$work/cross-again bash tools/build-windows.sh --zip "$tmp/again.zip" > /dev/null
cmp "$zip" "$tmp/again.zip" || fail "a second build gave another zip"
rm -rf "$work/cross-again"
echo "the same bytes ($((SECONDS - start)) s)"

step "unit tests under Wine"
start=$SECONDS
# Two tests compare with Linux programs (the player xmp, ImageMagick) and
# stay native.
RESULTRO_WIN_DLLS=$work/prefix/bin ctest --test-dir "$work/cross" --output-on-failure -j"$jobs" \
  -E '^(Mikmod.LoudnessFollowsAnIndependentPlayer|ToolFiles.ImageMagickFilesReadExactlyOrAreRefusedWithAReason)$'
echo "unit tests in $((SECONDS - start)) s"

step "the whole default span, Windows against native"
# Frames by name, the WAV file by its bytes alone.
digest() { (cd "$1" && { sha256sum frame_*.png; sha256sum < "$2"; } | sha256sum | cut -d' ' -f1); }
"$native/resultro-capture" --out "$tmp/native" --wav "$tmp/native/music.wav" --quiet
want=$(digest "$tmp/native" music.wav)
frames=$(find "$tmp/native" -name 'frame_*.png' | wc -l)
start=$SECONDS
# From the unpacked folder, into a new folder and a WAV file named outside
# the code page, both given relative to it.
(cd "$app" && bash "$root/tools/wine-run.sh" resultro-capture.exe --out "images é Ł" \
  --wav "images é Ł/Łódź.wav" --quiet)
win=$app/images\ é\ Ł
[ -f "$win/Łódź.wav" ] || fail "the WAV file is not named Łódź.wav: $(ls "$win" | grep -v png || true)"
got=$(digest "$win" Łódź.wav)
wframes=$(find "$win" -name 'frame_*.png' | wc -l)
rm -rf "$win"
echo "native: $frames frames, $want"
echo "Wine:   $wframes frames, $got ($((SECONDS - start)) s)"
[ "$got" = "$want" ] || fail "the Windows capture differs from the native one"

step "Ctrl-C stops a Windows capture with its files complete"
(cd "$app" && exec bash "$root/tools/wine-run.sh" resultro-capture.exe --out "$tmp/stop" \
  --wav "$tmp/stop.wav" --quiet) &
pid=$!
for _ in $(seq 100); do [ -e "$tmp/stop/frame_000300.png" ] && break; sleep 0.1; done
# Wine turns SIGINT into the console's Ctrl-C event.
kill -INT "$pid"
rc=0
wait "$pid" || rc=$?
[ "$rc" = 130 ] || fail "Ctrl-C: exit code $rc, expected 130"
kept=$(find "$tmp/stop" -name 'frame_*.png' | wc -l)
[ "$kept" -gt 300 ] && [ "$kept" -lt "$frames" ] || fail "Ctrl-C: $kept frames kept"
for f in "$tmp"/stop/frame_*.png; do
  cmp -s "$f" "$tmp/native/$(basename "$f")" || fail "Ctrl-C: $(basename "$f") differs from native"
done
# The WAV holds exactly the music of the kept frames, as the native one has it.
bytes=$(( kept * 44100 / 60 * 4 ))
[ "$(od -An -tu4 -j40 -N4 "$tmp/stop.wav" | tr -d ' ')" = "$bytes" ] || fail "Ctrl-C: WAV header"
cmp -s <(tail -c +45 "$tmp/stop.wav") <(tail -c +45 "$tmp/native/music.wav" | head -c "$bytes") ||
  fail "Ctrl-C: the WAV is not the native music of the kept frames"
echo "stopped after $kept frames, exit 130"
rm -rf "$tmp/stop" "$tmp/stop.wav"

step "A full drive: the capture names the file, the WAV header matches the disk"
full=$tmp/full
mkdir -p "$full"
"${sudo[@]}" mount -t tmpfs -o size=2m tmpfs "$full" || fail "cannot mount a small tmpfs for the full drive"
trap '"${sudo[@]}" umount "$full" 2>/dev/null || true; rm -f "$RESULTRO_WINEPREFIX/dosdevices/r:"
  rm -rf "$tmp"; WINEPREFIX=$RESULTRO_WINEPREFIX wineserver -k 2>/dev/null || true' EXIT
"${sudo[@]}" chmod 777 "$full"
ln -sfn "$full" "$RESULTRO_WINEPREFIX/dosdevices/r:"
rc=0
(cd "$app" && bash "$root/tools/wine-run.sh" resultro-capture.exe --seconds 60 --wav 'R:\Łódź.wav' \
  --quiet) 2> "$tmp/full.err" || rc=$?
[ "$rc" = 1 ] || fail "full drive: exit code $rc, expected 1"
grep -q 'cannot write R:\\Łódź.wav' "$tmp/full.err" || fail "full drive: the message names no file: $(cat "$tmp/full.err")"
on_disk=$(($(stat -c %s "$full/Łódź.wav") - 44))
header=$(od -An -tu4 -j40 -N4 "$full/Łódź.wav" | tr -d ' ')
riff=$(od -An -tu4 -j4 -N4 "$full/Łódź.wav" | tr -d ' ')
[ "$on_disk" -gt 1000000 ] && [ "$header" = "$on_disk" ] && [ "$riff" = $((on_disk + 36)) ] ||
  fail "full drive: the header counts $header bytes, the disk holds $on_disk"
cmp -s <(tail -c +45 "$full/Łódź.wav") <(tail -c +45 "$tmp/native/music.wav" | head -c "$on_disk") ||
  fail "full drive: the samples on the disk are not the music"
"${sudo[@]}" umount "$full"
rm -f "$RESULTRO_WINEPREFIX/dosdevices/r:"
rm -rf "$tmp/native"
echo "exit 1 naming the file; the header counts the $on_disk bytes on the disk"

step "a second capture replaces the files of the first"
for run in 1 2; do
  (cd "$app" && bash "$root/tools/wine-run.sh" resultro-capture.exe --seconds 1 --quiet \
    --subtitles "Łódź.vtt" --wav "Łódź.wav" > /dev/null) 2> "$tmp/again.err" ||
    fail "capture $run into existing files: $(cat "$tmp/again.err")"
done
rm -f "$app/Łódź.vtt" "$app/Łódź.wav"

step "make-assets.exe writes the committed data"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
out="données Ł"
(cd "$tmp" && bash "$root/tools/wine-run.sh" "$app/make-assets.exe" --font "$font" "$out" > /dev/null)
# Against data/ where it holds make-assets' own files, and its record of them.
(cd "$tmp/$out" && sha256sum -c --status --strict make-assets.sha256) || fail "make-assets.exe's record is wrong"
for f in $(cut -c67- "$tmp/$out/make-assets.sha256"); do
  grep -s "  $f\$" "$root/data/make-assets.sha256" | (cd "$root/data" && sha256sum -c --status) || continue
  cmp -s "$tmp/$out/$f" "$root/data/$f" || fail "make-assets.exe wrote another $f"
done

step "resultro.exe on a desktop, with sound"
RESULTRO_APP_DIR=$app RESULTRO_NATIVE_BIN=$native bash "$root/tests/windows/desktop.sh"

echo "windows: all checks passed"
