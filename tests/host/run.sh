#!/usr/bin/env bash
# Installs a build of OrboDaredi into a fresh prefix, then builds and runs
# the outside host against it, once through the CMake package and once
# through pkg-config; runs the installed orbo and the guide's examples.
# Usage: tests/host/run.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
# The package must be relocatable: move it before use.
mv "$work/prefix" "$work/moved"
prefix="$work/moved"

cmake -S "$here" -B "$work/host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > "$work/configure.log"
cmake --build "$work/host" > "$work/build.log"
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$work/host/orbo_host"
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$work/host/orbo_contract_host" 2> "$work/contract.log" ||
  { cat "$work/contract.log"; exit 1; }
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$work/host/orbo_inline_host"

pcdir=$(dirname "$(find "$prefix" -name OrboDaredi.pc | head -n 1)")
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs OrboDaredi)
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -Werror "$here/host.cpp" $flags -o "$work/host_pc"
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$work/host_pc"
echo "outside host: CMake package and pkg-config both work"

# The installed orbo finds the moved library beside it, without help.
if [ -x "$prefix/bin/orbo" ]; then
  env -u LD_LIBRARY_PATH "$prefix/bin/orbo" demo > "$work/demo.log" 2>&1 || { cat "$work/demo.log"; exit 1; }
  echo "installed orbo: the demo runs from the moved prefix"
fi

# The guide's examples, built and run against the same package.
"$here/../../examples/run.sh" "$prefix"
