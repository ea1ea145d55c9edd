#!/usr/bin/env bash
# The package as a dependency. Builds OrboDaredi as a consumer does, with a
# plain default configuration (no preset, no options; and once with the test
# and tool dependencies hidden, to show it needs none of them), installs it
# and BUILD_DIR into fresh prefixes, moves them, and builds and runs the
# outside host against each, through the CMake package and through
# pkg-config with an rpath; checks the include root, the C compiler's #error
# and the installed documents; runs the installed orbo and the guide's
# examples; builds a host that adds OrboDaredi with add_subdirectory and
# checks what it installs.
# Usage: tests/host/run.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=${ORBO_JOBS:-$(nproc)}

fail() { echo "package: $*" >&2; exit 1; }

# A plain configuration needs none of the test and tool dependencies: with
# GoogleTest and CLI11 hidden it still builds the library, in Release, without
# -Werror, and leaves the tests and orbo out.
cmake -S "$source_dir" -B "$work/bare" -G Ninja \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON > "$work/bare-configure.log" ||
  { cat "$work/bare-configure.log"; fail "a plain configuration fails without the test and tool dependencies"; }
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$work/bare/CMakeCache.txt" || fail "a plain build is not a Release build"
grep -q '^ORBO_WARNINGS_AS_ERRORS:BOOL=OFF$' "$work/bare/CMakeCache.txt" || fail "a plain build turns warnings into errors"
for part in ORBO_BUILD_TESTS ORBO_BUILD_TOOLS; do
  grep -q "^$part:BOOL=OFF$" "$work/bare/CMakeCache.txt" || fail "$part is on although its dependencies are hidden"
done
# The project is C++ only: no C compiler is looked for.
! grep -q '^CMAKE_C_COMPILER:' "$work/bare/CMakeCache.txt" || fail "the project enables C, which it does not use"
cmake --build "$work/bare" -j "$jobs" > "$work/bare-build.log" || { cat "$work/bare-build.log"; exit 1; }
echo "plain build without the test and tool dependencies: a Release library, no -Werror"

# The plain default build of the guide, "cmake -S . -B build && cmake
# --build build", whose package the first host uses. What it installs is
# built here (the tests, which it builds too, are the dev lane's).
cmake -S "$source_dir" -B "$work/plain" -G Ninja > "$work/plain-configure.log" ||
  { cat "$work/plain-configure.log"; exit 1; }
installed_targets=(OrboDaredi zadavud OssirU)
grep -q '^ORBO_BUILD_TOOLS:BOOL=ON$' "$work/plain/CMakeCache.txt" && installed_targets+=(orbo)
cmake --build "$work/plain" -j "$jobs" --target "${installed_targets[@]}" > "$work/plain-build.log" ||
  { cat "$work/plain-build.log"; exit 1; }
cmake --install "$work/plain" --prefix "$work/plain-prefix" > "$work/plain-install.log"

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"

# Checks one installed prefix and builds the outside host against it.
check_prefix() {
  local installed=$1 name=$2
  # The package must be relocatable: move it before use.
  mv "$installed" "$work/$name"
  local prefix="$work/$name"
  local libdir
  libdir=$(dirname "$(find "$prefix" -name 'libOrboDaredi.so' | head -n 1)")

  # One include root: every header under include/OrboDaredi, nothing beside it.
  [ -z "$(find "$prefix/include" -mindepth 1 -maxdepth 1 ! -name OrboDaredi)" ] ||
    fail "$name: files beside include/OrboDaredi: $(ls "$prefix/include")"
  for doc in LICENSE README.md guide.md; do
    [ -f "$prefix/share/doc/OrboDaredi/$doc" ] || fail "$name: share/doc/OrboDaredi/$doc is not installed"
  done
  # A C compiler is told why it cannot use the header.
  if printf '#include <OrboDaredi/OrboDaredi.h>\n' | cc -x c -I"$prefix/include" -fsyntax-only - > "$work/c.log" 2>&1; then
    fail "$name: a C compiler accepts OrboDaredi.h"
  fi
  grep -q 'include it from C++' "$work/c.log" || { cat "$work/c.log"; fail "$name: no #error for a C compiler"; }

  cmake -S "$here" -B "$work/host-$name" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > "$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
  cmake --build "$work/host-$name" > "$work/build.log" || { cat "$work/build.log"; exit 1; }
  LD_LIBRARY_PATH="$libdir:${LD_LIBRARY_PATH:-}" "$work/host-$name/orbo_host"
  LD_LIBRARY_PATH="$libdir:${LD_LIBRARY_PATH:-}" "$work/host-$name/orbo_contract_host" 2> "$work/contract.log" ||
    { cat "$work/contract.log"; exit 1; }
  LD_LIBRARY_PATH="$libdir:${LD_LIBRARY_PATH:-}" "$work/host-$name/orbo_inline_host"
  "$work/host-$name/orbo_version_host"
  # A component that does not exist is refused.
  mkdir -p "$work/bogus-$name"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(Bogus LANGUAGES CXX)\nfind_package(OrboDaredi CONFIG REQUIRED COMPONENTS bogus)\n' \
    > "$work/bogus-$name/CMakeLists.txt"
  if cmake -S "$work/bogus-$name" -B "$work/bogus-$name/build" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null 2>&1; then
    fail "$name: find_package accepts a component that does not exist"
  fi

  local pcdir flags
  pcdir=$(dirname "$(find "$prefix" -name OrboDaredi.pc | head -n 1)")
  flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs OrboDaredi)
  case " $flags " in *"include/OrboDaredi"*) fail "$name: pkg-config puts include/OrboDaredi on the path";; esac
  # Outside the default library path a pkg-config host needs an rpath (or LD_LIBRARY_PATH).
  # shellcheck disable=SC2086
  c++ -std=c++17 -Wall -Wextra -Werror "$here/host.cpp" $flags -Wl,-rpath,"$libdir" -o "$work/host_pc"
  env -u LD_LIBRARY_PATH "$work/host_pc"
  echo "outside host ($name): CMake package and pkg-config both work"

  # The installed orbo finds the moved library beside it, without help.
  if [ -x "$prefix/bin/orbo" ]; then
    env -u LD_LIBRARY_PATH "$prefix/bin/orbo" demo > "$work/demo.log" 2>&1 || { cat "$work/demo.log"; exit 1; }
    echo "installed orbo ($name): $(env -u LD_LIBRARY_PATH "$prefix/bin/orbo" --version), the demo runs"
    # Another version of the library in its place: --version names both.
    local soname real built other shown
    soname=$(cd "$libdir" && ls libOrboDaredi.so.[0-9]* | grep -v '\..*\..*\.' | head -n 1)
    real=$(readlink "$libdir/$soname")
    built=${real#libOrboDaredi.so.}
    other=${built%.*}.99
    cp "$libdir/$real" "$libdir/libOrboDaredi.so.$other"
    ln -sf "libOrboDaredi.so.$other" "$libdir/$soname"
    shown=$(env -u LD_LIBRARY_PATH "$prefix/bin/orbo" --version)
    [ "$shown" = "orbo $built (OrboDaredi $other, built against $built)" ] ||
      fail "$name: with another library, orbo --version says: $shown"
    ln -sf "$real" "$libdir/$soname"
    rm "$libdir/libOrboDaredi.so.$other"
  fi
}

# A host that adds OrboDaredi with add_subdirectory installs the libraries
# its program needs and OrboDaredi's documents in share/doc/OrboDaredi, but
# none of the development files unless ORBO_INSTALL asks for them, and never
# anything over the host's own documents.
for install_dev in default ON; do
  sub="$work/subproject-$install_dev"
  options=()
  [ "$install_dev" = ON ] && options=(-DORBO_INSTALL=ON)
  cmake -S "$here/subproject" -B "$sub" -G Ninja -DORBODAREDI_SOURCE_DIR="$source_dir" "${options[@]}" \
    > "$work/subproject-configure.log" || { cat "$work/subproject-configure.log"; exit 1; }
  cmake --build "$sub" -j "$jobs" > "$work/subproject-build.log" || { cat "$work/subproject-build.log"; exit 1; }
  cmake --install "$sub" --prefix "$sub-prefix" > "$work/subproject-install.log"
  [ "$(cat "$sub-prefix/share/doc/OrboDarediSubprojectHost/README.md")" = "$(cat "$here/subproject/README.md")" ] ||
    fail "subproject ($install_dev): the host's own README was replaced"
  for doc in LICENSE README.md guide.md; do
    [ -f "$sub-prefix/share/doc/OrboDaredi/$doc" ] || fail "subproject ($install_dev): share/doc/OrboDaredi/$doc is missing"
  done
  [ -z "$(find "$sub-prefix/share/doc/OrboDarediSubprojectHost" -mindepth 1 ! -name README.md)" ] ||
    fail "subproject ($install_dev): OrboDaredi's documents in the host's folder"
  env -u LD_LIBRARY_PATH "$sub-prefix/bin/subproject_host" > /dev/null ||
    fail "subproject ($install_dev): the installed host does not run"
  developer_files=$(find "$sub-prefix" -name '*.h' -o -name '*.pc' -o -name 'OrboDarediConfig.cmake' -o -name 'libOrboDaredi.so')
  if [ "$install_dev" = ON ]; then
    [ -n "$developer_files" ] || fail "subproject: ORBO_INSTALL=ON installs no development files"
  else
    [ -z "$developer_files" ] || fail "subproject: development files installed: $developer_files"
  fi
done
echo "subproject host: its own files, the libraries and share/doc/OrboDaredi; development files only with ORBO_INSTALL"

check_prefix "$work/plain-prefix" plain-moved
check_prefix "$work/prefix" moved
prefix="$work/moved"

# The guide's examples, built and run against the same package.
"$here/../../examples/run.sh" "$prefix"
