#!/usr/bin/env bash
# Compares the ABI of the three shared libraries of a build (libOrboDaredi,
# libzadavud, libOssirU) with the committed baseline in abi/, using abidw and
# abidiff from abigail-tools. Fails on an incompatible change: a removed or
# changed function or variable, a changed type that an exported interface
# uses, a changed SONAME. Added functions pass, with a note.
#
# Usage: cmake/check-abi.sh [--baseline DIR] BUILD_DIR           check
#        cmake/check-abi.sh [--baseline DIR] --update BUILD_DIR  write the baseline anew, on purpose
# The baseline comes from the dev preset's build (gcc, with debug information).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
baseline="$root/abi"
update=0
while [ $# -gt 1 ]; do
  case "$1" in
    --update) update=1; shift ;;
    --baseline) baseline=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: cmake/check-abi.sh [--baseline DIR] [--update] BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
if ! command -v abidw > /dev/null || ! command -v abidiff > /dev/null; then
  echo "check-abi: abidw and abidiff are missing: run cmake/install-deps.sh abi as root" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only what the libraries export; no paths or line numbers, which change
# with every edit and every checkout.
abidw_flags=(--no-corpus-path --no-comp-dir-path --no-show-locs --exported-interfaces-only)
# The ABI of one library; the translation units' paths relative to the
# source tree, which abidw writes in full.
dump() {
  abidw "${abidw_flags[@]}" "$1" | sed "s|path='$root/|path='|"
}

failed=0
for name in OrboDaredi zadavud OssirU; do
  lib="$build/lib/lib$name.so"
  if [ ! -f "$lib" ]; then
    echo "check-abi: $lib is missing: build the shared libraries first" >&2
    exit 1
  fi
  if [ "$update" -eq 1 ]; then
    mkdir -p "$baseline"
    dump "$lib" > "$baseline/lib$name.abi"
    echo "check-abi: wrote the baseline lib$name.abi"
    continue
  fi
  if [ ! -f "$baseline/lib$name.abi" ]; then
    echo "check-abi: $baseline/lib$name.abi is missing (cmake/check-abi.sh --update writes it)" >&2
    failed=1
    continue
  fi
  dump "$lib" > "$work/lib$name.abi"
  rc=0
  abidiff --no-show-locs "$baseline/lib$name.abi" "$work/lib$name.abi" > "$work/report" 2>&1 || rc=$?
  if [ "$rc" -eq 0 ]; then
    echo "check-abi: lib$name: the same ABI as the baseline"
    continue
  fi
  # abidiff's status bits: 1 error, 2 usage error, 4 an ABI change, 8 a change known to be incompatible.
  # A change of size or layout shows only as 4, so the report decides.
  incompatible=0
  if [ $((rc & 11)) -ne 0 ]; then incompatible=1; fi
  if grep -Eq '[1-9][0-9]* (Removed|Changed)' "$work/report"; then incompatible=1; fi
  if grep -Eqi 'SONAME changed|architecture changed' "$work/report"; then incompatible=1; fi
  cat "$work/report"
  if [ "$incompatible" -eq 1 ]; then
    echo "check-abi: lib$name: INCOMPATIBLE with the baseline (abidiff status $rc)" >&2
    failed=1
  else
    echo "check-abi: lib$name: compatible additions only; cmake/check-abi.sh --update records them"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "check-abi: failed. If the change is meant, raise the SOVERSION, then update the baseline (docs/guide.md, \"A stable ABI\")." >&2
  exit 1
fi
