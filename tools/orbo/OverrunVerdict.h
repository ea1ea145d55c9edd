// What the demo's guard-page child says about itself when it ends: the
// verdict is "caught" only when the child's own fault handler saw the fault
// at the guard page's first byte, so that a child that crashed or ended for
// any other reason is never reported as a caught overrun.
#ifndef ORBO_OVERRUNVERDICT_H
#define ORBO_OVERRUNVERDICT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace orbo {

// The child's exit status when its fault handler saw a fault and passed its
// address on.
constexpr int kChildFaultSeen = 42;
// The child's exit status when the write past the block went through.
constexpr int kChildNotCaught = 43;

struct OverrunVerdict {
  bool caught;
  std::string text;  // one line for the demo, without its line end
};

// The verdict on a child that ended with waitStatus (as waitpid gives it);
// faultOffset is the faulting address less the block's, when the child
// passed one on (hasFault), and pageSize the byte that the child wrote last.
OverrunVerdict JudgeOverrunChild(int waitStatus, bool hasFault, std::intptr_t faultOffset, std::size_t pageSize);

}  // namespace orbo

#endif
