// The signal handler keeps to async-signal-safe calls (write, unlink,
// sigaction, raise) on data prepared beforehand with the signals held.
#include "Interrupts.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace orbo {
namespace {

// The signals whose default action ends the process, apart from SIGXFSZ,
// which is ignored instead, and SIGKILL, which no handler sees. The
// real-time signals (which end it too) are added from SIGRTMIN to SIGRTMAX.
constexpr int kTerminatingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,    SIGTRAP,   SIGABRT, SIGBUS, SIGFPE,
                                       SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE,   SIGALRM,   SIGTERM, SIGXCPU,
                                       SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,    SIGSYS,    SIGSTKFLT};
// The job-control signals of the progress bar, held with the others so that
// its handlers never see it half-changed.
constexpr int kJobControlSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

char g_removePath[PATH_MAX];
volatile sig_atomic_t g_haveRemovePath = 0;
void (*volatile g_wipe)() = nullptr;

template <typename Visit>
void ForEachTerminatingSignal(Visit visit) {
  for (int number : kTerminatingSignals) visit(number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) visit(number);
}

void OnTerminatingSignal(int number) {
  if (void (*wipe)() = g_wipe; wipe != nullptr) wipe();
  if (g_haveRemovePath != 0) unlink(g_removePath);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  raise(number);  // delivered when the handler returns, the signal's mask lifted
}

}  // namespace

void AddHandledSignals(sigset_t& set) {
  ForEachTerminatingSignal([&set](int number) { sigaddset(&set, number); });
  for (int number : kJobControlSignals) sigaddset(&set, number);
}

InterruptsHeld::InterruptsHeld() {
  sigset_t set;
  sigemptyset(&set);
  AddHandledSignals(set);
  sigprocmask(SIG_BLOCK, &set, &m_old);
}

InterruptsHeld::~InterruptsHeld() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }

void InstallInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = OnTerminatingSignal;
  sigemptyset(&action.sa_mask);
  AddHandledSignals(action.sa_mask);
  ForEachTerminatingSignal([&action](int number) {
    struct sigaction old {};
    if (sigaction(number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    sigaction(number, &action, nullptr);
  });
  // A write past RLIMIT_FSIZE then fails with EFBIG, and the usual error
  // path removes what it wrote, instead of the process dying mid-write.
  signal(SIGXFSZ, SIG_IGN);
}

void RemoveOnInterrupt(const char* path) {
  InterruptsHeld held;
  if (path == nullptr || std::strlen(path) >= sizeof g_removePath) {
    g_haveRemovePath = 0;
    return;
  }
  std::memcpy(g_removePath, path, std::strlen(path) + 1);
  g_haveRemovePath = 1;
}

void WipeOnInterrupt(void (*wipe)()) {
  InterruptsHeld held;
  g_wipe = wipe;
}

}  // namespace orbo
