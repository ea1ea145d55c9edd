// The verdict on the demo's guard-page child, from how it ended.
#include "OverrunVerdict.h"

#include <sys/wait.h>

namespace orbo {

// The two agreed exit statuses are tested before the branch for any other exit, which would
// otherwise take them too.
OverrunVerdict JudgeOverrunChild(int waitStatus, bool hasFault, std::intptr_t faultOffset, std::size_t pageSize) {
  const std::string at = "block + " + std::to_string(faultOffset);
  if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == kChildFaultSeen && hasFault) {
    // With a pageSize of 4096 only offset 4096 counts as caught; 4095 or a negative offset gets
    // the verdict below.
    if (faultOffset == static_cast<std::intptr_t>(pageSize)) {
      return {true, "the child was stopped by a memory fault at " + at + ": the overrun was caught"};
    }
    return {false, "the child was stopped by a memory fault at " + at + ", not at block + " +
                       std::to_string(pageSize) + ": NOT the overrun"};
  }
  if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == kChildNotCaught) {
    return {false, "the write past the block went through: NOT caught"};
  }
  if (WIFSIGNALED(waitStatus)) {
    return {false, "the child was killed by signal " + std::to_string(WTERMSIG(waitStatus)) +
                       " without reporting a fault: NOT the overrun"};
  }
  // Status 42 without a fault address also ends up here, so that the status alone is never taken
  // for a caught overrun.
  if (WIFEXITED(waitStatus)) {
    return {false, "the child exited with status " + std::to_string(WEXITSTATUS(waitStatus)) +
                       " without reporting a fault: NOT the overrun"};
  }
  // Left for a status that is neither an exit nor a death by signal, such as a stopped child's.
  return {false, "the child ended in an unexpected way (status " + std::to_string(waitStatus) + ")"};
}

}  // namespace orbo
