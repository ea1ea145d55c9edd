// POSIX side of the access-fault report: a one-shot SIGSEGV and SIGBUS
// handler that prints where the fault hit.
#include "tests/support/AccessFault.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace orbotest {
namespace {

volatile uintptr_t g_expectedFault = 0;

// Only async-signal-safe calls. SA_RESETHAND has restored the default
// action: the access runs again on return and ends the process with the
// same signal, as it would have without this handler.
void OnAccessFault(int, siginfo_t* info, void*) {
  char line[kFaultLineBytes];
  const std::size_t length = FormatFaultLine(reinterpret_cast<uintptr_t>(info->si_addr), g_expectedFault, line);
  if (write(STDERR_FILENO, line, length) < 0) _exit(127);
}

}  // namespace

void ReportNextAccessFault(const void* expected) {
  g_expectedFault = reinterpret_cast<uintptr_t>(expected);
  struct sigaction action {};
  action.sa_sigaction = OnAccessFault;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGBUS, &action, nullptr);
}

bool KilledByAccessFault(int status) {
  return testing::KilledBySignal(SIGSEGV)(status) || testing::KilledBySignal(SIGBUS)(status);
}

}  // namespace orbotest
