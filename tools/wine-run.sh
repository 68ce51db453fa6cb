#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own Wine prefix, the
# first time making that prefix (a minute or so). The build's DLLs are found
# beside the program or in RESULTRO_WIN_DLLS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-${RESULTRO_WINEPREFIX:-$root/build-win/wine}}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts, no crash dialog.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
[ -n "${RESULTRO_WIN_DLLS:-}" ] && export WINEPATH=$RESULTRO_WIN_DLLS

if [ ! -f "$WINEPREFIX/.resultro-ready" ]; then
  mkdir -p "$WINEPREFIX"
  # One maker at a time when tests start in parallel.
  exec 9> "$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.resultro-ready" ]; then
    wine wineboot --init > /dev/null 2>&1 || true
    wineserver --wait || true
    # Crashes end the program instead of opening a debugger dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f > /dev/null 2>&1
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 0 /f > /dev/null 2>&1 || true
    wineserver --wait || true
    touch "$WINEPREFIX/.resultro-ready"
  fi
  flock -u 9
fi
exec wine "$@"
