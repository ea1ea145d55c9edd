#!/usr/bin/env bash
# Builds and tests one of the 32-bit lanes from the repository's root:
#   m32    the 32-bit Linux libraries and every test
#   mingw  OrboDaredi.dll, zadavud.dll and OssirU.dll cross-built with
#          mingw-w64, every test under Wine
#   msvc   the three DLLs in the MSVC ABI (clang, lld-link, libc++, the
#          project's own startup code), every test and the lane's test hosts
#          under Wine
#   mingw-debug, msvc-debug  the same unoptimised (the lanes ship Release)
# Installs what the lane needs first (as root), and for the Windows lanes
# runs the tests with one persistent Wine server in the build folder's own
# prefix, ended again afterwards.
# Usage: cmake/run-lane.sh m32|mingw|msvc|mingw-debug|msvc-debug
set -euo pipefail
cd "$(dirname "$0")/.."
lane=${1:-}
case "$lane" in
  m32|mingw|msvc|mingw-debug|msvc-debug) ;;
  *) echo "run-lane: usage: $0 m32|mingw|msvc|mingw-debug|msvc-debug" >&2; exit 2 ;;
esac
windows=
case "$lane" in mingw*|msvc*) windows=yes ;; esac

cmake/install-lane-deps.sh "${lane%-debug}"
jobs=${ORBO_JOBS:-$(nproc)}
mkdir -p build
cmake --preset "$lane" > "build/configure-$lane.log" 2>&1 || { cat "build/configure-$lane.log"; exit 1; }
cmake --build --preset "$lane" -j "$jobs"

if [ -n "$windows" ]; then
  export WINEPREFIX="$PWD/build/$lane/wine" WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  # Creates the prefix on first use and lets its first server finish.
  cmake/wine-run.sh "$WINEPREFIX" cmd /c exit < /dev/null > /dev/null 2>&1
  wineserver -w
  # One server for every test program (about 3 s less per program); Wine's
  # own services start now, away from CTest's output pipes.
  wineserver -f -p < /dev/null > /dev/null 2>&1 &
  server=$!
  # Afterwards: this prefix's Windows processes and its server end (-k), and
  # the server started here is waited for by its PID.
  stop_server() {
    wineserver -k 2> /dev/null || kill "$server" 2> /dev/null || true
    wait "$server" 2> /dev/null || true
  }
  trap stop_server EXIT
  cmake/wine-run.sh "$WINEPREFIX" cmd /c exit < /dev/null > /dev/null 2>&1
fi

# No retries here: a failing test fails the lane. The one fault that is
# Wine's own, at the exit of a program that has passed, is retried by
# cmake/wine-run.sh, which sees the program's output.
ctest --preset "$lane" -j "$jobs"
