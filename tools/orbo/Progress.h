// A progress bar on standard error, drawn only when that is a terminal.
#ifndef ORBO_PROGRESS_H
#define ORBO_PROGRESS_H

#include <cstdint>

namespace orbo {

// Draws "[#####     ]  50%" on one line of standard error, redrawn only
// when the percentage changes, and wipes it when done.
class Progress {
 public:
  // Shows a bar for total units of work if enabled and standard error is a terminal.
  Progress(uint64_t total, bool enabled);
  // Wipes the bar.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Reports that done of the total units are finished.
  void Update(uint64_t done);

 private:
  uint64_t m_total;
  bool m_shown;
  int m_lastPercent = -1;
};

}  // namespace orbo

#endif
