// The demo's guard-page section: a block from GAllog is written up to the
// end of its pages, then a child process writes one byte further and is
// stopped by the fault of the guard page.
#include <OrboDaredi/OrboDaredi.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "Demo.h"
#include "OverrunVerdict.h"
#include "StandardOutput.h"

namespace orbo {
namespace {

int g_faultPipe = -1;

// Runs in the child at the fault: passes the faulting address to the parent
// and ends the child. Only async-signal-safe calls.
void OnFault(int, siginfo_t* info, void*) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  if (write(g_faultPipe, &address, sizeof address) != static_cast<ssize_t>(sizeof address)) _exit(kChildFaultSeen + 1);
  _exit(kChildFaultSeen);
}

[[noreturn]] void OverrunInChild(volatile unsigned char* pBlock, std::size_t ulPages, int faultPipe) {
  // A crash of the demo's own making leaves no core file behind.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  g_faultPipe = faultPipe;
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGBUS, &action, nullptr);
  pBlock[ulPages - 1] = 1;  // the last byte of the block's pages: still accessible
  pBlock[ulPages] = 1;      // the first byte of the guard page
  _exit(kChildNotCaught);
}

}  // namespace

bool DemoGuardPages() {
  DemoHeading("Guard pages");
  const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const uint32_t size = 100;
  auto* block = static_cast<unsigned char*>(GAllog(size));
  if (block == nullptr) {
    std::printf("GAllog(%u) gave null\n", size);
    return false;
  }
  const bool aligned = reinterpret_cast<uintptr_t>(block) % pageSize == 0;
  bool zeroed = true;
  for (uint32_t i = 0; i < size; ++i) zeroed = zeroed && block[i] == 0;
  for (uint32_t i = 0; i < size; ++i) block[i] = static_cast<unsigned char>(i);
  std::printf("GAllog(%u): a zero-filled block at the start of a page (%s), %zu bytes of it writable\n", size,
              aligned ? "page-aligned" : "NOT page-aligned", pageSize);
  std::printf("A child process writes byte %zu of the block, then byte %zu, the guard page after it:\n",
              pageSize - 1, pageSize);
  FlushStandardOutput();

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    GFreeg(block);
    std::printf("no pipe for the child\n");
    return false;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    OverrunInChild(block, pageSize, pipeEnds[1]);
  }
  close(pipeEnds[1]);
  bool caught = false;
  if (child < 0) {
    std::printf("fork failed\n");
  } else {
    uintptr_t address = 0;
    const bool gotAddress = read(pipeEnds[0], &address, sizeof address) == static_cast<ssize_t>(sizeof address);
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
      std::printf("  the child could not be waited for\n");
    } else {
      const std::intptr_t offset = static_cast<std::intptr_t>(address - reinterpret_cast<uintptr_t>(block));
      const OverrunVerdict verdict = JudgeOverrunChild(status, gotAddress, offset, pageSize);
      caught = verdict.caught;
      std::printf("  %s\n", verdict.text.c_str());
    }
  }
  close(pipeEnds[0]);
  GFreeg(block);
  std::printf("GFreeg released the block and both guard pages.\n");
  return aligned && zeroed && caught;
}

}  // namespace orbo
