// A progress bar on standard error, drawn only when that is a terminal.
#ifndef ORBO_PROGRESS_H
#define ORBO_PROGRESS_H

#include <cstdint>
#include <string>

namespace orbo {

// Draws "[#####     ]  50%" on one line of standard error, as wide as the
// terminal (TIOCGWINSZ), redrawn in place only when it changes, and wiped
// when it is destroyed, whatever the way out (a signal included).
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
  void Wipe();

  uint64_t m_total;
  bool m_shown = false;
  bool m_drawn = false;
  int m_columns = 0;
  std::string m_last;
  std::string m_wipe;
};

}  // namespace orbo

#endif
