#!/usr/bin/env bash
# Builds libc++ for the msvc lane once per machine: static, in its vcruntime
# mode (the platform's std::exception, type_info and new from our headers in
# platform/msvc-runtime/include, exceptions and RTTI from vcruntime140.dll),
# for i686-pc-windows-msvc, from the sources of Debian's llvm-toolchain
# package of the same version as the installed clang. Only libc++ is built
# (libc++abi knows the Itanium ABI only), with the lane's own toolchain file.
#
# The result lives outside every build tree, in the folder that the toolchain
# file names (ORBO_LIBCXX_ROOT there), with a stamp of what it was built
# from: the package version and the files that shape its headers' use. A run
# with a matching stamp does nothing; otherwise the sources are fetched
# (apt-get source, with a deb-src entry added for the machine's suites when
# there is none), built in a temporary folder and the result swapped in.
# Usage: cmake/build-msvc-libcxx.sh   (as root; install-lane-deps.sh msvc runs it)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$repo/cmake/toolchain-i686-pc-windows-msvc.cmake
llvm=$(sed -n 's/^set(ORBO_LLVM_VERSION \([0-9]*\))$/\1/p' "$toolchain")
target=$(sed -n 's/^set(ORBO_MSVC_TARGET \(.*\))$/\1/p' "$toolchain")
root=$(sed -n 's/^set(ORBO_LIBCXX_ROOT \(.*\))$/\1/p' "$toolchain" |
  sed "s/\${ORBO_LLVM_VERSION}/$llvm/; s/\${ORBO_MSVC_TARGET}/$target/")
[ -n "$llvm" ] && [ -n "$target" ] && [ -n "$root" ] || {
  echo "build-msvc-libcxx: cannot read the versions and folders of $toolchain" >&2
  exit 1
}
package=llvm-toolchain-$llvm
version=$(dpkg-query -W -f='${Version}' "clang-$llvm")

stamp() {
  echo "$package $version"
  (cd "$repo" && sha256sum cmake/build-msvc-libcxx.sh cmake/toolchain-i686-pc-windows-msvc.cmake \
    platform/msvc-runtime/Prelude.h platform/msvc-runtime/include/*.h)
}
wanted=$(stamp)
[ -f "$root/stamp" ] && [ "$(cat "$root/stamp")" = "$wanted" ] && exit 0

mkdir -p "$(dirname "$root")"
# Lanes started at once build it once.
exec 9> "$root.lock"
flock 9
[ -f "$root/stamp" ] && [ "$(cat "$root/stamp")" = "$wanted" ] && exit 0

has_deb_src() {
  grep -qsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources
}
if ! has_deb_src; then
  # The same archives and suites as the machine's binary packages.
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] && grep -q '^Types: *deb *$' "$list" || continue
    sed 's/^Types: *deb *$/Types: deb-src/' "$list" > "/etc/apt/sources.list.d/orbo-src-$(basename "$list")"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/orbo-src.list
  fi
  apt-get update -qq
fi

work=$(mktemp -d "$root.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "build-msvc-libcxx: libc++ $version for $target into $root"
apt-get source --download-only -qq "$package=$version" > /dev/null 2>&1 ||
  apt-get source --download-only "$package=$version"
upstream=${version#*:}
upstream=${upstream%-*}
top=${package}_$upstream
# Only what the runtimes build reads; libc++'s tests and documents stay packed.
mkdir src
tar -xJf "${package}_$upstream.orig.tar.xz" -C src --strip-components=1 \
  --exclude="$top/libcxx/test" --exclude="$top/libcxx/docs" --exclude="$top/libcxx/benchmarks" \
  --exclude="$top/libcxxabi/test" --exclude="$top/libunwind/test" \
  "$top/runtimes" "$top/libcxx" "$top/libcxxabi" "$top/libunwind" "$top/cmake" \
  "$top/llvm/cmake" "$top/llvm/utils"
rm -f ./*.tar.xz

cmake -S src/runtimes -B build -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DORBO_LIBCXX_BUILD=ON \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/install" \
  -DLLVM_ENABLE_RUNTIMES=libcxx -DLIBCXX_CXX_ABI=vcruntime \
  -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_ENABLE_STATIC=ON \
  -DLIBCXX_ENABLE_EXPERIMENTAL_LIBRARY=OFF -DLIBCXX_INSTALL_MODULES=OFF \
  -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_INCLUDE_DOCS=OFF -DLLVM_INCLUDE_TESTS=OFF \
  > configure.log 2>&1 || { cat configure.log; exit 1; }
cmake --build build -j "${ORBO_JOBS:-$(nproc)}" --target install-cxx > build.log 2>&1 ||
  { tail -n 80 build.log; exit 1; }
# The install names the library after the platform's static libc++.
[ -f install/lib/libc++.lib ] || { echo "build-msvc-libcxx: no install/lib/libc++.lib" >&2; ls -R install/lib >&2; exit 1; }
echo "$wanted" > install/stamp
rm -rf "$root.old"
[ -d "$root" ] && mv "$root" "$root.old"
mv install "$root"
rm -rf "$root.old"
echo "build-msvc-libcxx: done"
