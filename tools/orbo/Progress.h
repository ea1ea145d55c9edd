// A progress bar on standard error, drawn only when that is a terminal.
#ifndef ORBO_PROGRESS_H
#define ORBO_PROGRESS_H

#include <signal.h>

#include <cstdint>

namespace orbo {

// Draws "[#####     ]  50%" on one line of standard error, at most the
// terminal's width less three columns (TIOCGWINSZ, measured again on
// SIGWINCH), so that an echoed "^C" still fits on the line. It is redrawn in
// place only when it changes, and only while orbo is the terminal's
// foreground process group; SIGTSTP wipes it before orbo stops, SIGCONT
// draws it again in the foreground, and it is wiped when it is destroyed,
// whatever the way out (a signal included). One bar at a time.
class Progress {
 public:
  // Shows a bar for total units of work if enabled and standard error is a terminal.
  Progress(uint64_t total, bool enabled);
  // Wipes the bar and gives the job-control signals back their old handlers.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Reports that done of the total units are finished.
  void Update(uint64_t done);

 private:
  bool m_shown = false;
  struct sigaction m_oldStop {};
  struct sigaction m_oldContinue {};
  struct sigaction m_oldResize {};
};

}  // namespace orbo

#endif
