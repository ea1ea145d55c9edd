// The progress bar of long conversions. Its state lives in one place that
// the job-control handlers read and draw from, so every call that touches it
// is async-signal-safe (ioctl, write, getpgrp, sigaction, raise) and runs
// with the handled signals held.
#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "Interrupts.h"

namespace orbo {
namespace {

// The widest line the bar draws, whatever the terminal's width.
constexpr int kMaxColumns = 1000;
// "[" bar "] " and "100%" around the bar itself.
constexpr int kFrameColumns = 7;
// Columns left free at the right: the last one (writing it makes some
// terminals wrap at once) and two for the "^C" that the terminal echoes.
constexpr int kFreeColumns = 3;

struct BarState {
  bool active = false;
  bool drawn = false;  // the bar is on the terminal's current line
  int columns = 80;
  uint64_t total = 1;
  uint64_t done = 0;
  char line[kMaxColumns + 1];  // what was drawn last, "\r" first
  std::size_t length = 0;
};

BarState g_bar;

void WriteAll(const char* text, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(STDERR_FILENO, text + done, size - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The terminal's width in columns, 80 when it does not say.
int TerminalColumns() {
  struct winsize size {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col < kMaxColumns ? size.ws_col : kMaxColumns;
  }
  return 80;
}

// False while another process group has the terminal (orbo in the
// background, or stopped and continued with bg). A terminal that is not
// orbo's controlling terminal has no foreground group to yield to.
bool InForeground() {
  pid_t group = 0;
  if (ioctl(STDERR_FILENO, TIOCGPGRP, &group) != 0) return true;
  return group == getpgrp();
}

// "\r[####      ]  40%" in the columns the terminal leaves the bar; just
// the percentage where the bar would be narrower than four.
std::size_t FormatBar(char* out, int columns, uint64_t done, uint64_t total) {
  std::size_t at = 0;
  out[at++] = '\r';
  const int room = columns - kFreeColumns;
  if (room < 4) return 0;
  const int barWidth = room - kFrameColumns;
  if (barWidth >= 4) {
    const auto filled = static_cast<int>(static_cast<uint64_t>(barWidth) * done / total);
    out[at++] = '[';
    for (int i = 0; i < barWidth; ++i) out[at++] = i < filled ? '#' : ' ';
    out[at++] = ']';
    out[at++] = ' ';
  }
  const auto percent = static_cast<int>(done * 100 / total);
  out[at++] = percent >= 100 ? '1' : ' ';
  out[at++] = percent >= 10 ? static_cast<char>('0' + percent / 10 % 10) : ' ';
  out[at++] = static_cast<char>('0' + percent % 10);
  out[at++] = '%';
  return at;
}

// Blanks over every column the bar and an echoed "^C" can take, then back
// to the start of the line; in one write, so that the terminal's echo of a
// typed key comes before or after it, never inside.
void WipeLine() {
  char wipe[kMaxColumns + 2];
  const auto blanks = static_cast<std::size_t>(g_bar.columns > 1 ? g_bar.columns - 1 : 0);
  wipe[0] = '\r';
  std::memset(wipe + 1, ' ', blanks);
  wipe[blanks + 1] = '\r';
  WriteAll(wipe, blanks + 2);
}

void Wipe() {
  if (!g_bar.drawn) return;
  g_bar.drawn = false;
  // From the background the line belongs to the shell now (and a write
  // could stop orbo with SIGTTOU): it is left alone.
  if (InForeground()) WipeLine();
}

// Draws the bar unless it is on the line as it stands already.
void Draw(bool evenIfUnchanged) {
  if (!g_bar.active) return;
  char line[kMaxColumns + 1];
  const std::size_t length = FormatBar(line, g_bar.columns, g_bar.done, g_bar.total);
  if (length == 0) return;
  if (!evenIfUnchanged && g_bar.drawn && length == g_bar.length && std::memcmp(line, g_bar.line, length) == 0) {
    return;
  }
  if (!InForeground()) {
    g_bar.drawn = false;
    return;
  }
  std::memcpy(g_bar.line, line, length);
  g_bar.length = length;
  g_bar.drawn = true;
  WriteAll(line, length);
}

void OnResize(int) {
  // Blanks of the new width, which cannot wrap, before the narrower bar.
  g_bar.columns = TerminalColumns();
  if (g_bar.drawn && InForeground()) WipeLine();
  g_bar.drawn = false;
  Draw(true);
}

void OnContinue(int) { Draw(true); }

void OnStop(int number) {
  Wipe();
  // Stop as the default action would, then take the signal up again.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine {};
  sigaction(number, &stop, &mine);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, number);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(number);
  sigprocmask(SIG_BLOCK, &just, nullptr);
  sigaction(number, &mine, nullptr);
  // SIGCONT, held while this handler runs, draws the bar when it returns.
}

void WipeOnExit() { Wipe(); }

// Installs handler for number unless the parent has it ignored; old gets
// what was there, to give back.
void Take(int number, void (*handler)(int), struct sigaction& old) {
  sigaction(number, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  // A read from a pipe that a resize interrupts goes on instead of failing.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  AddHandledSignals(action.sa_mask);
  sigaction(number, &action, nullptr);
}

}  // namespace

Progress::Progress(uint64_t total, bool enabled) {
  if (!enabled || total == 0 || isatty(STDERR_FILENO) != 1) return;
  m_shown = true;
  InstallInterruptCleanup();
  InterruptsHeld held;
  g_bar.active = true;
  g_bar.drawn = false;
  g_bar.columns = TerminalColumns();
  g_bar.total = total;
  g_bar.done = 0;
  Take(SIGTSTP, OnStop, m_oldStop);
  Take(SIGCONT, OnContinue, m_oldContinue);
  Take(SIGWINCH, OnResize, m_oldResize);
  WipeOnInterrupt(WipeOnExit);
}

Progress::~Progress() {
  if (!m_shown) return;
  InterruptsHeld held;
  Wipe();
  g_bar.active = false;
  WipeOnInterrupt(nullptr);
  sigaction(SIGTSTP, &m_oldStop, nullptr);
  sigaction(SIGCONT, &m_oldContinue, nullptr);
  sigaction(SIGWINCH, &m_oldResize, nullptr);
}

void Progress::Update(uint64_t done) {
  if (!m_shown) return;
  InterruptsHeld held;
  g_bar.done = done < g_bar.total ? done : g_bar.total;
  Draw(false);
}

}  // namespace orbo
