// The signal handler keeps to async-signal-safe calls (write, unlink,
// sigaction, raise) on data prepared beforehand with the signals blocked.
#include "Interrupts.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace orbo {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

char g_removePath[PATH_MAX];
volatile sig_atomic_t g_haveRemovePath = 0;
char g_wipe[1024];
volatile sig_atomic_t g_wipeLength = 0;

void OnInterrupt(int signal) {
  if (g_wipeLength > 0) {
    const ssize_t ignored = write(STDERR_FILENO, g_wipe, static_cast<std::size_t>(g_wipeLength));
    (void)ignored;
  }
  if (g_haveRemovePath != 0) unlink(g_removePath);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);  // delivered when the handler returns, the signal's mask lifted
}

}  // namespace

InterruptsHeld::InterruptsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, &m_old);
}

InterruptsHeld::~InterruptsHeld() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }

void InstallInterruptCleanup() {
  for (int signal : kSignals) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    // A signal that the parent ignores (nohup, a background job) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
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

void WipeOnInterrupt(const char* text, std::size_t length) {
  InterruptsHeld held;
  if (length > sizeof g_wipe) length = 0;
  if (length > 0) std::memcpy(g_wipe, text, length);
  g_wipeLength = static_cast<sig_atomic_t>(length);
}

}  // namespace orbo
