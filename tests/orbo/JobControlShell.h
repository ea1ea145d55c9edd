// A shell in miniature for the orbo tests: the session leader of a
// pseudo-terminal that runs one job in the foreground and moves it to the
// background and back, as a user's shell does for Ctrl-Z, bg and fg.
#ifndef ORBO_TESTS_JOBCONTROLSHELL_H
#define ORBO_TESTS_JOBCONTROLSHELL_H

#include <functional>
#include <initializer_list>

namespace orbotest {

// The commands a test writes to the shell, one byte each; the shell answers
// each with the same byte once it has acted.
constexpr char kShellBackground = 'b';
constexpr char kShellForeground = 'f';

// Runs in a newly forked child: makes terminal (a pseudo-terminal's slave
// side) the controlling terminal of a new session, forks the job, which
// takes the terminal's foreground and calls startJob (which must not
// return), closes jobOnly (the descriptors that only the job may hold, such
// as the write end of its input pipe), writes the job's pid to reports,
// then carries out the commands read from commands until they end. Once the
// job has ended it writes the job's wait status (an int) to reports and exits.
[[noreturn]] void RunJobControlShell(int terminal, int commands, int reports, std::initializer_list<int> jobOnly,
                                     const std::function<void()>& startJob);

}  // namespace orbotest

#endif
