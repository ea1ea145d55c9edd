// Test support: death tests that check what killed the child. A child that
// arms the report before its faulting access prints one line on standard
// error at the fault, saying whether the fault hit the address it expected;
// a child that crashed for any other reason, or elsewhere, prints no match.
#ifndef ORBO_TESTS_ACCESSFAULT_H
#define ORBO_TESTS_ACCESSFAULT_H

#include <cstddef>
#include <cstdint>

namespace orbotest {

// What the child prints when its access fault hit the expected address; a
// regular expression for EXPECT_EXIT that matches nothing else it prints.
extern const char kFaultAtExpectedAddress[];

// In the child, right before the access: the next access fault of the
// process is reported on standard error (at the expected address, or where
// else it hit), and then ends the process as it would have anyway: SIGSEGV
// or SIGBUS on POSIX, the access-violation code on Windows.
void ReportNextAccessFault(const void* expected);

// True for the status of a process that an access fault ended.
bool KilledByAccessFault(int status);

// Writes the line of a fault at fault, expected at expected, into line
// (room for kFaultLineBytes) and gives its length. Allocates nothing and
// calls nothing, so that a signal handler may use it.
constexpr std::size_t kFaultLineBytes = 128;
std::size_t FormatFaultLine(uintptr_t fault, uintptr_t expected, char* line);

}  // namespace orbotest

#endif
