#!/usr/bin/env bash
# Builds the guide's examples against an installed OrboDaredi and runs them,
# after checking that docs/guide.md shows each one exactly as it is here.
# Usage: examples/run.sh PREFIX   (PREFIX: where `cmake --install` put the package)
set -euo pipefail
prefix=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
guide="$here/../docs/guide.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every example appears in the guide after a line "<!-- example: NAME.cpp -->",
# as the next ```cpp block, character for character.
for source in "$here"/*.cpp; do
  name=$(basename "$source")
  awk -v marker="<!-- example: $name -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```cpp$/ { found = 2; next }
    found == 2 && /^```$/ { exit }
    found == 2 { print }
  ' "$guide" > "$work/$name"
  if ! diff -u "$source" "$work/$name" > "$work/diff"; then
    echo "examples: docs/guide.md does not show examples/$name as it is:" >&2
    cat "$work/diff" >&2
    exit 1
  fi
done

cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > "$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" > "$work/build.log" || { cat "$work/build.log"; exit 1; }
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" ctest --test-dir "$work/build" --output-on-failure \
  --no-tests=error > "$work/test.log" || { cat "$work/test.log"; exit 1; }
echo "examples: $(grep -c '^ *[0-9]*/[0-9]* Test' "$work/test.log") built against the package, all pass"
