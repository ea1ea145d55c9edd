// Reports the checks of convention_calls.cpp, which is built with another
// default calling convention than this file: exit code 0 when all passed.
#include "ConventionCalls.h"
#include "HostChecks.h"

namespace {

void __cdecl Record(bool ok, const char* what, int line) { hostcheck::Record(ok, what, "convention_calls.cpp", line); }

}  // namespace

int main() {
  RunConventionCalls(Record);
  return hostcheck::Finish();
}
