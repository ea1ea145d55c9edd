// The progress bar of long conversions.
#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace orbo {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

Progress::Progress(uint64_t total, bool enabled)
    : m_total(total), m_shown(enabled && total > 0 && isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
  if (m_shown && m_lastPercent >= 0) std::fprintf(stderr, "\r%*s\r", kBarWidth + 8, "");
}

void Progress::Update(uint64_t done) {
  if (!m_shown) return;
  if (done > m_total) done = m_total;
  const int percent = static_cast<int>(done * 100 / m_total);
  if (percent == m_lastPercent) return;
  m_lastPercent = percent;
  const int filled = percent * kBarWidth / 100;
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : ' ';
  bar[kBarWidth] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
  std::fflush(stderr);
}

}  // namespace orbo
