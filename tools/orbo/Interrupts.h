// What orbo undoes when a signal ends it: a temporary output file is
// removed and a progress bar wiped before the signal takes its usual course
// (the shell then sees the process killed by it). Every signal whose
// default action ends the process is caught, apart from SIGKILL, which
// cannot be; SIGXFSZ is ignored, so that a write past the file size limit
// fails with EFBIG like any other write.
#ifndef ORBO_INTERRUPTS_H
#define ORBO_INTERRUPTS_H

#include <signal.h>

namespace orbo {

// Holds back every signal that orbo handles while it lives, so that a step
// of several calls (create a file, then name it for removal; change what a
// handler reads) is never cut in half.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t m_old;
};

// Adds the signals that orbo handles to set: those InterruptsHeld holds.
void AddHandledSignals(sigset_t& set);

// Installs the handlers; once per process is enough, more is harmless. A
// signal that the parent ignores (nohup, a background job) stays ignored.
void InstallInterruptCleanup();

// The file that a signal removes, or none for nullptr. The path is copied.
void RemoveOnInterrupt(const char* path);

// A function that a signal calls first, or none for nullptr. It runs in the
// signal handler: it may make async-signal-safe calls only.
void WipeOnInterrupt(void (*wipe)());

}  // namespace orbo

#endif
