#!/usr/bin/env bash
# Runs one Windows program under Wine in the given prefix, creating the
# prefix on first use. CTest's emulator for the Windows lanes (mingw, msvc).
# Usage: cmake/wine-run.sh PREFIX PROGRAM [ARG...]
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEARCH=win32
# ORBO_WINEDEBUG asks for Wine's own diagnostics (e.g. warn+heap).
export WINEDEBUG=${ORBO_WINEDEBUG:--all}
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

# Wine 8.0 i386 has a race between a thread that is still starting up and
# process termination: a static mingw program that starts a thread waiting
# on a handle and returns from main faults after all its output (status 139
# here) in about 8 of 2,000 runs, with neither this library nor GoogleTest
# in it. GoogleTest starts such a thread the first time SCOPED_TRACE runs.
# So a program that faults after it printed GoogleTest's passing summary,
# with no failure in its output, runs once more; nothing else is ever
# retried, and a program that faults at exit every time still fails.
# The output goes through a file, not a pipe: Wine's services may inherit
# it and keep it open.
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out"' EXIT
run() {
  status=0
  wine "$@" > "$out" || status=$?
}
run "$@"
if [ "$status" -gt 128 ] && grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then
  echo "wine-run: $1 faulted (status $status) after its passing summary, at exit under Wine; running it once more" >&2
  run "$@"
fi
cat "$out"
exit "$status"
