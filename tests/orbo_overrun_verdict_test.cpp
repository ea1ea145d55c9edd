// The verdict of orbo demo's guard-page section: only a child whose own
// handler saw the fault at the guard page's first byte counts as a caught
// overrun; every other end of the child is reported as what it was.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "OverrunVerdict.h"

namespace {

// A real wait status: a child that runs end() and is waited for.
int StatusOf(void (*end)()) {
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);  // the crashes made here leave no core file
    end();
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return status;
}

TEST(OrboOverrunVerdict, OnlyTheReportedFaultAtTheGuardPageCountsAsCaught) {
  constexpr std::size_t kPage = 4096;
  struct Case {
    const char* name;
    void (*end)();
    bool hasFault;
    std::intptr_t offset;
    bool caught;
    const char* says;
  };
  const Case cases[] = {
      {"fault at the guard page", [] { _exit(orbo::kChildFaultSeen); }, true, 4096, true,
       "memory fault at block + 4096: the overrun was caught"},
      {"fault on the last byte of the block", [] { _exit(orbo::kChildFaultSeen); }, true, 4095, false,
       "memory fault at block + 4095, not at block + 4096: NOT the overrun"},
      {"fault far away", [] { _exit(orbo::kChildFaultSeen); }, true, -4096 * 16, false, "NOT the overrun"},
      {"handler's status without an address", [] { _exit(orbo::kChildFaultSeen); }, false, 4096, false,
       "exited with status 42 without reporting a fault"},
      {"the write went through", [] { _exit(orbo::kChildNotCaught); }, false, 0, false, "went through: NOT caught"},
      {"killed before its handler ran", [] { std::raise(SIGKILL); }, false, 0, false,
       "killed by signal 9 without reporting a fault"},
      {"aborted", [] { std::abort(); }, false, 0, false, "killed by signal 6 without reporting a fault"},
      {"exec failed", [] { _exit(127); }, false, 0, false, "exited with status 127 without reporting a fault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const orbo::OverrunVerdict verdict = orbo::JudgeOverrunChild(StatusOf(c.end), c.hasFault, c.offset, kPage);
    EXPECT_EQ(verdict.caught, c.caught) << verdict.text;
    EXPECT_NE(verdict.text.find(c.says), std::string::npos) << verdict.text;
    EXPECT_EQ(verdict.text.find("was caught") != std::string::npos, c.caught) << verdict.text;
  }
}

}  // namespace
