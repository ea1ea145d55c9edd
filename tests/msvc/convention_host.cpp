// Reports the checks of convention_calls.cpp, which is built with another
// default calling convention than this file: exit code 0 when all passed.
// As in the lane's other hosts, <windows.h> comes before HostChecks.h: with
// it, mingw-w64's <stdio.h> defines printf inline over the runtime's
// __stdio_common_vfprintf instead of naming a printf that ucrtbase lacks.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "ConventionCalls.h"
#include "HostChecks.h"

namespace {

void __cdecl Record(bool ok, const char* what, int line) { hostcheck::Record(ok, what, "convention_calls.cpp", line); }

}  // namespace

int main() {
  RunConventionCalls(Record);
  return hostcheck::Finish();
}
