// Calls that drop what they throw, except the exception with which the C
// library unwinds a thread that is cancelled or calls pthread_exit (glibc
// with libstdc++): swallowing that one ends the process.
#ifndef ORBODAREDI_FORCEDUNWIND_H
#define ORBODAREDI_FORCEDUNWIND_H

#include <cstddef>

#if defined(__linux__) && defined(__GLIBCXX__)
#include <cxxabi.h>
#define QVP_HAS_FORCED_UNWIND 1
#endif

namespace qvp {

// Runs call(); an exception that leaves it is dropped, a forced unwind
// passes on. The handler for the forced unwind binds to an exception that
// has no object, which the undefined-behaviour checker would flag.
template <typename Call>
#if defined(QVP_HAS_FORCED_UNWIND)
__attribute__((no_sanitize("undefined")))
#endif
void CallDroppingExceptions(Call&& call) {
  try {
    call();
#if defined(QVP_HAS_FORCED_UNWIND)
  } catch (abi::__forced_unwind&) {
    throw;
#endif
  } catch (...) {
  }
}

}  // namespace qvp

#endif
