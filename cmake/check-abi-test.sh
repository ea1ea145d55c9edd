#!/usr/bin/env bash
# Shows that cmake/check-abi.sh tells compatible from incompatible changes:
# it builds small stand-ins for the three libraries, takes a baseline of the
# first version and checks later versions against it.
# Usage: cmake/check-abi-test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cxx=${CXX:-c++}

# version NAME SONAME SOURCE: a build folder NAME whose three libraries are
# built from SOURCE.
version() {
  mkdir -p "$work/$1/lib"
  printf '%s\n' "$3" > "$work/$1/stand-in.cpp"
  for lib in OrboDaredi zadavud OssirU; do
    "$cxx" -g -shared -fPIC -fvisibility=hidden -Wl,-soname,"lib$lib.so.$2" \
      "$work/$1/stand-in.cpp" -o "$work/$1/lib/lib$lib.so"
  done
}

api='#define API __attribute__((visibility("default")))'
version base 1 "$api
struct API Clip { int in; int out; };
API int Length(const Clip* c) { return c->out - c->in; }
API int Twice(int v) { return 2 * v; }"
version same 1 "$api
struct API Clip { int in; int out; };
API int Length(const Clip* c) { return c->in > c->out ? 0 : c->out - c->in; }
API int Twice(int v) { return v + v; }"
version added 1 "$api
struct API Clip { int in; int out; };
API int Length(const Clip* c) { return c->out - c->in; }
API int Twice(int v) { return 2 * v; }
API int Thrice(int v) { return 3 * v; }"
version grown 1 "$api
struct API Clip { int in; int out; int speed; };
API int Length(const Clip* c) { return (c->out - c->in) * c->speed; }
API int Twice(int v) { return 2 * v; }"
version removed 1 "$api
struct API Clip { int in; int out; };
API int Length(const Clip* c) { return c->out - c->in; }"
version retyped 1 "$api
struct API Clip { int in; int out; };
API int Length(const Clip* c) { return c->out - c->in; }
API long long Twice(long long v) { return 2 * v; }"
version renamed 2 "$api
struct API Clip { int in; int out; };
API int Length(const Clip* c) { return c->out - c->in; }
API int Twice(int v) { return 2 * v; }"

"$here/check-abi.sh" --baseline "$work/baseline" --update "$work/base" > /dev/null
failures=0
expect() {
  local outcome=pass
  "$here/check-abi.sh" --baseline "$work/baseline" "$work/$2" > "$work/$2.log" 2>&1 || outcome=fail
  if [ "$outcome" = "$1" ]; then
    echo "check-abi-test: $2: $outcome, as it should"
  else
    echo "check-abi-test: $2: $outcome, but it should $1:" >&2
    cat "$work/$2.log" >&2
    failures=$((failures + 1))
  fi
}
expect pass same
expect pass added
expect fail grown
expect fail removed
expect fail retyped
expect fail renamed
[ "$failures" -eq 0 ]
