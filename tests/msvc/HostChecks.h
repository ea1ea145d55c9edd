// The msvc lane's test hosts are plain programs, as the product family's
// hosts are, and check with these instead of GoogleTest: each check counts as passed
// or failed, a failure prints its place, and the program ends with the line
// "N passed, N failed" and exit code 0 only when nothing failed.
#ifndef ORBO_TESTS_MSVC_HOSTCHECKS_H
#define ORBO_TESTS_MSVC_HOSTCHECKS_H

#include <stdio.h>

namespace hostcheck {

struct Tally {
  unsigned passed = 0;
  unsigned failed = 0;
};

inline Tally& Counts() {
  static Tally tally;
  return tally;
}

inline bool Record(bool ok, const char* what, const char* file, int line) {
  if (ok) {
    ++Counts().passed;
  } else {
    ++Counts().failed;
    printf("%s(%d): FAILED: %s\n", file, line, what);
    fflush(stdout);
  }
  return ok;
}

// Prints the summary line; the program's exit code.
inline int Finish() {
  printf("%u passed, %u failed\n", Counts().passed, Counts().failed);
  fflush(stdout);
  return Counts().failed == 0 && Counts().passed > 0 ? 0 : 1;
}

}  // namespace hostcheck

#define HOST_CHECK(condition) ::hostcheck::Record(static_cast<bool>(condition), #condition, __FILE__, __LINE__)

#endif
