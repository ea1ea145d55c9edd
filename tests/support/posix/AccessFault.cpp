// POSIX side of the access-fault report: a one-shot SIGSEGV and SIGBUS
// handler that prints where the fault hit.
#include "tests/support/AccessFault.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace orbotest {
namespace {

volatile uintptr_t g_expectedFault = 0;

// Only async-signal-safe calls. The process then ends with the same signal,
// as the fault would have ended it; the access is not run again, since
// meanwhile another mapping may have taken its page (that of a freed block:
// under ThreadSanitizer the signal's own handling maps memory).
void OnAccessFault(int kind, siginfo_t* info, void*) {
  char line[kFaultLineBytes];
  const std::size_t length = FormatFaultLine(reinterpret_cast<uintptr_t>(info->si_addr), g_expectedFault, line);
  if (write(STDERR_FILENO, line, length) < 0) _exit(127);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(kind, &fallback, nullptr);
  // Blocked while this handler runs: delivered, with the default action, as
  // it returns.
  raise(kind);
}

}  // namespace

void ReportNextAccessFault(const void* expected) {
  g_expectedFault = reinterpret_cast<uintptr_t>(expected);
  struct sigaction action {};
  action.sa_sigaction = OnAccessFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGBUS, &action, nullptr);
}

bool KilledByAccessFault(int status) {
  return testing::KilledBySignal(SIGSEGV)(status) || testing::KilledBySignal(SIGBUS)(status);
}

}  // namespace orbotest
