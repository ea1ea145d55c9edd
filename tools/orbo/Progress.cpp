// The progress bar of long conversions.
#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "Interrupts.h"

namespace orbo {
namespace {

// The terminal's width in columns, 80 when it does not say.
int TerminalColumns() {
  struct winsize size {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void WriteAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

Progress::Progress(uint64_t total, bool enabled) : m_total(total) {
  if (!enabled || total == 0 || isatty(STDERR_FILENO) != 1) return;
  m_shown = true;
  m_columns = TerminalColumns();
  // The wipe covers the widest bar this terminal can show. The last column
  // stays free: writing it makes some terminals wrap at once.
  const int width = m_columns - 1 < 1023 - 2 ? m_columns - 1 : 1023 - 2;
  m_wipe = "\r" + std::string(static_cast<std::size_t>(width > 0 ? width : 0), ' ') + "\r";
}

Progress::~Progress() { Wipe(); }

void Progress::Wipe() {
  if (!m_drawn) return;
  WipeOnInterrupt(nullptr, 0);
  WriteAll(m_wipe);
  m_drawn = false;
}

void Progress::Update(uint64_t done) {
  if (!m_shown) return;
  if (done > m_total) done = m_total;
  const auto percent = static_cast<int>(done * 100 / m_total);
  // "[" bar "] " "100%" in the columns left free of the last one.
  const int barWidth = m_columns - 1 - 7;
  std::string line = "\r";
  if (barWidth >= 4) {
    const int filled = static_cast<int>(static_cast<uint64_t>(barWidth) * done / m_total);
    line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(barWidth - filled), ' ') + "] ";
  }
  char number[8];
  std::snprintf(number, sizeof number, "%3d%%", percent);
  line += number;
  if (line == m_last) return;
  m_last = line;
  if (!m_drawn) WipeOnInterrupt(m_wipe.data(), m_wipe.size());
  m_drawn = true;
  WriteAll(line);
}

}  // namespace orbo
