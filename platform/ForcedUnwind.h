// The exception with which the C library unwinds a thread that is cancelled
// or that calls pthread_exit, where it has one (glibc with libstdc++). Code
// that catches everything must let it pass: swallowing it ends the process.
#ifndef ORBODAREDI_FORCEDUNWIND_H
#define ORBODAREDI_FORCEDUNWIND_H

#include <cstddef>

#if defined(__linux__) && defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace qvp {

#if defined(__linux__) && defined(__GLIBCXX__)
typedef abi::__forced_unwind ForcedUnwind;
#else
// Elsewhere threads end without unwinding through C++ frames: a type that
// nothing throws.
struct ForcedUnwind {};
#endif

}  // namespace qvp

#endif
