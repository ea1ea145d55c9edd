#!/usr/bin/env bash
# Builds OrboDaredi in every lane and runs its tests: the project's one test
# command. Installs what is missing first (Debian 12, as root).
# Usage: cmake/test-all.sh [LANE...]   (default: every lane)
set -euo pipefail
cd "$(dirname "$0")/.."
lanes=("$@")
[ ${#lanes[@]} -gt 0 ] || lanes=(dev asan tsan release package abi)

cmake/install-deps.sh base bench tools
jobs=$(nproc)

run_preset() {
  local preset=$1
  echo "=== lane $preset ==="
  mkdir -p build
  cmake --preset "$preset" > "build/configure-$preset.log" 2>&1 || { cat "build/configure-$preset.log"; return 1; }
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

for lane in "${lanes[@]}"; do
  start=$(date +%s)
  case "$lane" in
    # release: optimised code paths (some vectorise only there), the
    # benchmarks built beside their peers, and the exhaustive checks.
    dev|asan|tsan|release) run_preset "$lane" ;;
    package)
      echo "=== lane package ==="
      [ -d build/dev ] || run_preset dev
      tests/host/run.sh build/dev
      ;;
    abi)
      echo "=== lane abi ==="
      cmake/install-deps.sh abi
      [ -d build/dev ] || run_preset dev
      cmake --build --preset dev --target OrboDaredi zadavud OssirU
      cmake/check-abi-test.sh
      cmake/check-abi.sh build/dev
      ;;
    *) echo "test-all: unknown lane $lane" >&2; exit 2 ;;
  esac
  echo "=== lane $lane passed in $(( $(date +%s) - start )) s ==="
done
