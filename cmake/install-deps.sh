#!/usr/bin/env bash
# Installs what building and testing OrboDaredi needs on Debian 12, as root.
# Quick when everything is present already. Usage: cmake/install-deps.sh [base|bench|tools]...
set -euo pipefail
want=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev)
for group in "$@"; do
  case "$group" in
    base) ;;
    bench) want+=(libbenchmark-dev libabsl-dev libboost-dev libswresample-dev libsamplerate0-dev libisal-dev electric-fence duma libfmt-dev) ;;
    tools) want+=(libcli11-dev libsndfile1-dev) ;;
    fuzz) want+=(clang-14 libclang-rt-14-dev) ;;
    valgrind) want+=(valgrind) ;;
    abi) want+=(abigail-tools) ;;
    *) echo "install-deps: unknown group $group" >&2; exit 2 ;;
  esac
done
missing=()
for pkg in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing ${missing[*]}; run as root to install them" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" > /dev/null
fi
