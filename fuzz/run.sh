#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build: first each committed corpus once,
# then each target for a bounded time, several at a time. Fails on any
# finding and names the input that shows it.
# Usage: fuzz/run.sh BUILD_DIR [TARGET...]
#   ORBO_FUZZ_SECONDS  seconds per target (default 30); a longer local run is
#                      ORBO_FUZZ_SECONDS=600 fuzz/run.sh build/fuzz
#   ORBO_FUZZ_JOBS     targets run at once (default: the number of processors)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: fuzz/run.sh BUILD_DIR [TARGET...]}" && pwd)
shift
seconds=${ORBO_FUZZ_SECONDS:-30}
jobs=${ORBO_FUZZ_JOBS:-$(nproc)}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in "$here"/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

work="$build/fuzz-work"
# Findings of an earlier run would be reported again.
rm -rf "$work/findings"
mkdir -p "$work"
failed=0

# Every committed input once: the corpora are regression tests.
for target in "${targets[@]}"; do
  binary="$build/bin/$target"
  [ -x "$binary" ] || { echo "fuzz: $binary is missing (build the fuzz preset)" >&2; exit 2; }
  mkdir -p "$work/findings/$target"
  if ! "$binary" -runs=0 -artifact_prefix="$work/findings/$target/" "$here/corpus/$target" \
       > "$work/$target.replay.log" 2>&1; then
    echo "fuzz: $target fails on its committed corpus:" >&2
    grep -E "oracle mismatch|ERROR|SUMMARY|runtime error|Test unit written" "$work/$target.replay.log" | head -n 10 >&2 || true
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1

# One bounded run of one target. New inputs go to a corpus in the build
# folder; the committed one is only read.
run_one() {
  local target=$1
  mkdir -p "$work/corpus/$target" "$work/findings/$target"
  if "$build/bin/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=4096 \
       -print_final_stats=1 -artifact_prefix="$work/findings/$target/" \
       "$work/corpus/$target" "$here/corpus/$target" > "$work/$target.log" 2>&1; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    echo "fuzz: $target: ${runs:-?} executions in $seconds s, no finding"
  else
    echo "fuzz: $target: FINDING" >&2
    grep -E "oracle mismatch|ERROR|SUMMARY|runtime error" "$work/$target.log" | head -n 10 >&2 || true
    for input in "$work/findings/$target"/*; do
      [ -e "$input" ] && echo "fuzz: reproduce with $build/bin/$target $input" >&2
    done
    return 1
  fi
}
export -f run_one
export build work here seconds

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} || failed=1
exit $failed
