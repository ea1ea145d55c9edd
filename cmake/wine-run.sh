#!/usr/bin/env bash
# Runs one Windows program under Wine in the given prefix, creating the
# prefix on first use. CTest's emulator for the mingw lane.
# Usage: cmake/wine-run.sh PREFIX PROGRAM [ARG...]
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs; a crashing program ends instead of
# waiting in the debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ ! -f "$prefix/.orbo-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Programs started at once (parallel test discovery) create it only once.
  exec 9> "$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.orbo-ready" ]; then
    wineboot -i > /dev/null 2>&1
    touch "$prefix/.orbo-ready"
  fi
  flock -u 9
fi
exec wine "$@"
