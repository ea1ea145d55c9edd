#!/usr/bin/env bash
# Installs what one of the cross lanes needs on Debian 12, as root; quick
# when everything is present already.
#   m32    the 32-bit Linux build: g++-multilib
#   mingw  the Windows DLLs cross-built and tested under Wine: the i386
#          architecture, g++-mingw-w64-i686, wine, wine32:i386
#   msvc   the MSVC-ABI DLLs: clang 19, lld and the LLVM tools (llvm-dlltool,
#          llvm-readobj, llvm-undname), mingw-w64's C headers for i686
#          Windows, wine, wine32:i386; then libc++ for the target, built
#          once per machine from Debian's sources (cmake/build-msvc-libcxx.sh)
#   aarch64 the 64-bit Arm Linux build, compiled and linked only: clang, lld
#          and Debian's arm64-cross C and C++ libraries (which install beside
#          g++-multilib, unlike gcc-12-aarch64-linux-gnu)
# Every lane builds GoogleTest from the sources of the googletest package.
# Usage: cmake/install-lane-deps.sh m32|mingw|msvc|aarch64
set -euo pipefail
lane=${1:-}
want=(cmake ninja-build g++ googletest)
foreign=
case "$lane" in
  m32) want+=(g++-multilib) ;;
  mingw)
    want+=(g++-mingw-w64-i686 g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 util-linux)
    foreign=i386
    ;;
  msvc)
    want=(cmake ninja-build googletest clang-19 lld-19 llvm-19 mingw-w64-i686-dev dpkg-dev xz-utils wine wine32:i386 util-linux)
    foreign=i386
    ;;
  aarch64)
    want=(cmake ninja-build clang-14 lld-14 llvm-14 googletest libc6-dev-arm64-cross libgcc-12-dev-arm64-cross
      libstdc++-12-dev-arm64-cross)
    ;;
  *) echo "install-lane-deps: usage: $0 m32|mingw|msvc|aarch64" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# What is built here rather than installed, after the packages.
build_from_sources() {
  if [ "$lane" = msvc ]; then "$(dirname "$0")/build-msvc-libcxx.sh"; fi
}

need_arch=
if [ -n "$foreign" ] && ! dpkg --print-foreign-architectures | grep -qx "$foreign"; then
  need_arch=$foreign
fi
missing=()
for pkg in "${want[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done
if [ -z "$need_arch" ] && [ ${#missing[@]} -eq 0 ]; then
  build_from_sources
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-lane-deps: lane $lane needs ${need_arch:+architecture $need_arch and }${missing[*]}; run as root" >&2
  exit 1
fi
[ -n "$need_arch" ] && dpkg --add-architecture "$need_arch"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" > /dev/null
build_from_sources
