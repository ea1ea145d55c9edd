// The job-control steps are those of POSIX shells: the job in a process
// group of its own, tcsetpgrp to hand the terminal over, SIGCONT to the
// group to let it run on, waitpid(WUNTRACED) to see it stop.
#include "JobControlShell.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbotest {

void RunJobControlShell(int terminal, int commands, int reports, std::initializer_list<int> jobOnly,
                        const std::function<void()>& startJob) {
  if (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(126);
  // A shell hands the terminal over and takes it back without being stopped for it.
  for (int number : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(number, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(terminal, getpid());
    startJob();
    _exit(127);
  }
  setpgid(job, job);
  for (int fd : jobOnly) {
    if (fd >= 0) close(fd);
  }
  if (job < 0 || write(reports, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) _exit(126);

  int status = 0;
  bool ended = false;
  char command = 0;
  while (read(commands, &command, 1) == 1) {
    // Both act on a job that a typed Ctrl-Z has stopped.
    while (!ended) {
      if (waitpid(job, &status, WUNTRACED) != job) _exit(126);
      if (WIFSTOPPED(status)) break;
      ended = true;
    }
    if (!ended) {
      tcsetpgrp(terminal, command == kShellForeground ? job : getpgrp());
      kill(-job, SIGCONT);
    }
    if (write(reports, &command, 1) != 1) _exit(126);
  }
  while (!ended) {
    if (waitpid(job, &status, 0) != job) _exit(126);
    ended = WIFEXITED(status) || WIFSIGNALED(status);
  }
  if (write(reports, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) _exit(126);
  _exit(0);
}

}  // namespace orbotest
