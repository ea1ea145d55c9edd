// What orbo undoes when SIGINT, SIGTERM or SIGHUP ends it: a temporary
// output file is removed and a progress bar wiped before the signal takes
// its usual course (the shell then sees the process killed by it).
#ifndef ORBO_INTERRUPTS_H
#define ORBO_INTERRUPTS_H

#include <signal.h>

#include <cstddef>

namespace orbo {

// Holds the handled signals back while it lives, so that a step of several
// calls (create a file, then name it for removal) is never cut in half.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t m_old;
};

// Installs the handlers; once per process is enough, more is harmless.
void InstallInterruptCleanup();

// The file that a signal removes, or none for nullptr. The path is copied.
void RemoveOnInterrupt(const char* path);

// The bytes that a signal writes to standard error first (a carriage return,
// blanks over the bar and another carriage return), or none for length 0.
void WipeOnInterrupt(const char* text, std::size_t length);

}  // namespace orbo

#endif
