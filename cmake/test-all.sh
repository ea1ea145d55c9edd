#!/usr/bin/env bash
# Builds OrboDaredi in every lane and runs its tests: the project's one test
# command. Installs what is missing first (Debian 12, as root).
# Usage: cmake/test-all.sh [LANE...]   (default: every lane)
set -euo pipefail
cd "$(dirname "$0")/.."
lanes=("$@")
[ ${#lanes[@]} -gt 0 ] || lanes=(dev asan tsan release package abi fuzz valgrind m32 mingw msvc aarch64)

cmake/install-deps.sh base bench tools
jobs=${ORBO_JOBS:-$(nproc)}

run_preset() {
  local preset=$1
  echo "=== lane $preset ==="
  mkdir -p build
  cmake --preset "$preset" > "build/configure-$preset.log" 2>&1 || { cat "build/configure-$preset.log"; return 1; }
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

# The test programs of a build under valgrind's memcheck, several at once;
# any error, or memory definitely lost, fails. Left out: the exhaustive
# checks, and sample_convert_test and text16_printf_test, which take minutes
# under memcheck (the asan lane runs them). The fuzz targets replay their corpora.
valgrind_tests() {
  local build=$1
  command -v valgrind > /dev/null || { echo "test-all: the valgrind lane needs valgrind" >&2; return 1; }
  mkdir -p "$build/valgrind"
  # Not faults of ours: GoogleTest prints the padding bytes of case records
  # it has no printer for, and glibc's AVX2 wmemcmp reads whole vectors.
  cat > "$build/valgrind/known.supp" <<'SUPP'
{
   gtest-prints-padding-bytes
   Memcheck:Cond
   ...
   fun:*PrintBytesInObjectTo*
}
{
   gtest-prints-padding-bytes-value
   Memcheck:Value8
   ...
   fun:*PrintBytesInObjectTo*
}
{
   glibc-wmemcmp-reads-whole-vectors
   Memcheck:Addr32
   fun:__wmemcmp_avx2_movbe
}
SUPP
  local programs=()
  for program in "$build"/bin/*_test "$build"/bin/*_fuzz; do
    [ -x "$program" ] || continue
    case "$(basename "$program")" in
      *exhaustive*|sample_convert_test|text16_printf_test) ;;
      *) programs+=("$program") ;;
    esac
  done
  printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c '
    program=$1 build=$2
    name=$(basename "$program")
    args=()
    case "$name" in *_fuzz) args=("fuzz/corpus/$name") ;; esac
    if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
         --show-leak-kinds=definite --num-callers=30 --quiet --suppressions="$build/valgrind/known.supp" \
         "$program" "${args[@]}" > "$build/valgrind/$name.log" 2>&1; then
      echo "valgrind: $name clean"
    else
      echo "valgrind: $name FAILED" >&2
      grep -v "^\[" "$build/valgrind/$name.log" | head -n 60 >&2
      exit 1
    fi' _ {} "$build"
}

for lane in "${lanes[@]}"; do
  start=$(date +%s)
  case "$lane" in
    # release: optimised code paths (some vectorise only there), the
    # benchmarks built beside their peers, and the exhaustive checks.
    dev|asan|tsan|release) run_preset "$lane" ;;
    # m32: the 32-bit Linux build; mingw: the Windows DLLs, their tests under
    # Wine; msvc: the MSVC-ABI DLLs, every test and the lane's test hosts
    # under Wine; the -debug forms build those two lanes unoptimised (not in
    # the default list).
    m32|mingw|msvc|mingw-debug|msvc-debug)
      echo "=== lane $lane ==="
      cmake/run-lane.sh "$lane"
      ;;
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
    fuzz)
      # The committed corpora, then ORBO_FUZZ_SECONDS (default 30) of
      # fuzzing per target; any finding fails. A longer local run:
      # ORBO_FUZZ_SECONDS=600 cmake/test-all.sh fuzz
      echo "=== lane fuzz ==="
      cmake/install-deps.sh fuzz
      mkdir -p build
      cmake --preset fuzz > build/configure-fuzz.log 2>&1 || { cat build/configure-fuzz.log; exit 1; }
      cmake --build --preset fuzz -j "$jobs"
      fuzz/run.sh build/fuzz
      ;;
    aarch64)
      # 64-bit Arm Linux, cross-built with clang: every object, the tests'
      # included, compiles and links with warnings as errors. Nothing runs.
      echo "=== lane aarch64 ==="
      cmake/install-lane-deps.sh aarch64
      mkdir -p build
      cmake --preset aarch64 > build/configure-aarch64.log 2>&1 || { cat build/configure-aarch64.log; exit 1; }
      cmake --build --preset aarch64 -j "$jobs"
      ;;
    valgrind)
      echo "=== lane valgrind ==="
      cmake/install-deps.sh valgrind
      [ -d build/dev ] || run_preset dev
      cmake --build --preset dev -j "$jobs"
      valgrind_tests build/dev
      ;;
    *) echo "test-all: unknown lane $lane" >&2; exit 2 ;;
  esac
  echo "=== lane $lane passed in $(( $(date +%s) - start )) s ==="
done
