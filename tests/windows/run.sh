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

step "building the zip and the tests"
start=$SECONDS
RESULTRO_WERROR=1 bash tools/build-windows.sh --tests --zip "$work/resultro-win64.zip"
echo "built in $((SECONDS - start)) s"

export RESULTRO_WINEPREFIX=$work/wine
step "warming up the Wine prefix"
bash tools/wine-run.sh cmd /c exit 0
# One wineserver for the whole stage: one that quits when its last program
# ends races the next program's start (recvmsg: Connection reset by peer).
WINEPREFIX=$RESULTRO_WINEPREFIX wineserver -p

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"; WINEPREFIX=$RESULTRO_WINEPREFIX wineserver -k 2>/dev/null || true' EXIT

step "what the zip holds"
zip=$work/resultro-win64.zip
size=$(stat -c %s "$zip")
echo "resultro-win64.zip: $size bytes"
# What an organiser downloads stays small.
[ "$size" -lt 2000000 ] || fail "the zip has grown to $size bytes (goal: under 2 MB)"
unzip -q "$zip" -d "$tmp/unpacked"
app=$tmp/unpacked/resultro-win64
data_files=$("$native/make-show" "$(cat "$work/cross/generated/show_choice.txt")" --print data-files)
for f in resultro.exe resultro-capture.exe make-assets.exe SDL2.dll README.txt \
  $(sed 's|^|data/|' <<<"$data_files"); do
  [ -f "$app/$f" ] || fail "the zip lacks $f"
done
subsystem() { x86_64-w64-mingw32-objdump -p "$1" | awk '/^Subsystem/ {print $3, $4}'; }
[ "$(subsystem "$app/resultro.exe")" = "(Windows GUI)" ] || fail "resultro.exe is not a window program"
for exe in resultro-capture make-assets; do
  [ "$(subsystem "$app/$exe.exe")" = "(Windows CUI)" ] || fail "$exe.exe is not a console program"
done
# Nothing but SDL2.dll and the system's own DLLs.
for exe in "$app"/*.exe; do
  extra=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print $3}' |
    grep -viE '^(kernel32|msvcrt|user32|gdi32|advapi32|shell32|ole32|sdl2)\.dll$' || true)
  [ -z "$extra" ] || fail "$(basename "$exe") needs $extra"
done

step "unit tests under Wine"
start=$SECONDS
# Two tests compare with Linux programs (the player xmp, ImageMagick) and
# stay native.
RESULTRO_WIN_DLLS=$work/prefix/bin ctest --test-dir "$work/cross" --output-on-failure -j"$jobs" \
  -E '^(Mikmod.LoudnessFollowsAnIndependentPlayer|ToolFiles.ImageMagickFilesReadExactlyOrAreRefusedWithAReason)$'
echo "unit tests in $((SECONDS - start)) s"

step "the whole default span, Windows against native"
digest() { (cd "$1" && sha256sum frame_*.png music.wav | sha256sum | cut -d' ' -f1); }
"$native/resultro-capture" --out "$tmp/native" --wav "$tmp/native/music.wav" --quiet
want=$(digest "$tmp/native")
frames=$(find "$tmp/native" -name 'frame_*.png' | wc -l)
start=$SECONDS
(cd "$app" && bash "$root/tools/wine-run.sh" resultro-capture.exe --out "$tmp/win" \
  --wav "$tmp/win/music.wav" --quiet)
got=$(digest "$tmp/win")
wframes=$(find "$tmp/win" -name 'frame_*.png' | wc -l)
rm -rf "$tmp/win"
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
rm -rf "$tmp/native" "$tmp/stop" "$tmp/stop.wav"

step "make-assets.exe writes the committed data"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
(cd "$tmp" && bash "$root/tools/wine-run.sh" "$app/make-assets.exe" --font "$font" assets > /dev/null)
# Against data/ where it holds make-assets' own files, and its record of them.
(cd "$tmp/assets" && sha256sum -c --status --strict make-assets.sha256) || fail "make-assets.exe's record is wrong"
for f in $(cut -c67- "$tmp/assets/make-assets.sha256"); do
  grep -s "  $f\$" "$root/data/make-assets.sha256" | (cd "$root/data" && sha256sum -c --status) || continue
  cmp -s "$tmp/assets/$f" "$root/data/$f" || fail "make-assets.exe wrote another $f"
done

step "resultro.exe on a desktop, with sound"
RESULTRO_APP_DIR=$app RESULTRO_NATIVE_BIN=$native bash "$root/tests/windows/desktop.sh"

echo "windows: all checks passed"
