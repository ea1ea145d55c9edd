// The process plumbing of the orbo tests.
#include "OrboCliFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <random>

#include "JobControlShell.h"

namespace orbotest {

// Runs orbo in a child process and gathers how it ended and what it wrote. Start opens the input
// pipe, the pseudo-terminal and the shell's pipes, Spawn forks, ExecOrbo turns the child into
// orbo, and Finish waits for it and reads the capture files back. Run joins these steps for tests
// that need nothing in between. Started carries the descriptors from step to step, with -1 for one
// that is not open. Under job control the reports pipe carries the job's pid, then one byte per
// command, then the wait status, so its readers must run in that order.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held before; a file that cannot be opened or written raises no error
// here.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on every
// platform. Taking the low 8 bits directly avoids the distributions, whose results differ between
// libraries.
std::string Bytes(std::size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFFu);
  return bytes;
}

// An ORBO_CLI that is set but empty counts as unset. ExecOrbo uses the result after changing into
// the working folder and without a PATH search, so a relative path would be resolved from there.
std::string OrboPath() {
  const char* fromEnvironment = std::getenv("ORBO_CLI");
  return fromEnvironment != nullptr && *fromEnvironment != 0 ? fromEnvironment : ORBO_CLI_PATH;
}

bool BuiltWithSanitizers() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  // The feature tests stand in an #if of their own, since a preprocessor without __has_feature
  // could not parse them in one expression with defined().
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

void OrboCli::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "orbo_cli_XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real name only after this call. The
  // folder is created with mode 0700, which OpenToUnprivilegedRuns later widens.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  m_dir = pattern;
}

void OrboCli::TearDown() { fs::remove_all(m_dir); }

// Looks at the top level only, so a folder counts as one entry and its contents are not listed.
// The order is the directory's own, not sorted.
std::vector<std::string> OrboCli::OtherEntries(const std::vector<std::string>& known) const {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(m_dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

pid_t OrboCli::Spawn(const std::vector<std::string>& args, const RunSetup& setup, int stdinRead, int stdinWrite,
                     const fs::path& outPath, const fs::path& errPath, int terminal, int terminalSlave,
                     const int shellPipes[4]) const {
  // Flushed before the fork so that the child does not start with a copy of buffered text that
  // could be written twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  // The parent leaves here, and so does a failed fork, whose -1 becomes the pid that Run checks.
  if (child != 0) return child;
  if (terminal >= 0) close(terminal);
  if (!setup.jobControl) ExecOrbo(args, setup, stdinRead, stdinWrite, outPath, errPath, terminalSlave);
  // The shell keeps only its own ends, reading commands from shellPipes[0] and writing reports to
  // shellPipes[3]. If it still held the write end of the commands, it would never see them end
  // when Finish closes the test's copy.
  close(shellPipes[1]);
  close(shellPipes[2]);
  RunJobControlShell(terminalSlave, shellPipes[0], shellPipes[3], {stdinRead, stdinWrite}, [&]() {
    ExecOrbo(args, setup, stdinRead, stdinWrite, outPath, errPath, terminalSlave);
  });
}

void OrboCli::ExecOrbo(const std::vector<std::string>& args, const RunSetup& setup, int stdinRead, int stdinWrite,
                       const fs::path& outPath, const fs::path& errPath, int terminalSlave) const {
  // Done before any file is opened, so relative names in stdoutFile and stdinFile are taken from
  // the working folder. Set-up steps that are checked here end in status 127, as a failed exec
  // does.
  if (chdir(m_dir.c_str()) != 0) _exit(127);
  const fs::path outTarget = setup.stdoutFile.empty() ? outPath : fs::path(setup.stdoutFile);
  const int out = open(outTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || err < 0) _exit(127);
  dup2(setup.stdoutToTerminal && terminalSlave >= 0 ? terminalSlave : out, STDOUT_FILENO);
  dup2(terminalSlave >= 0 ? terminalSlave : err, STDERR_FILENO);
  if (!setup.stdinFile.empty()) {
    const int in = open(setup.stdinFile.c_str(), O_RDONLY);
    // The offset belongs to the open file and survives dup2 and exec, so orbo starts reading at
    // stdinOffset.
    if (in < 0 || lseek(in, static_cast<off_t>(setup.stdinOffset), SEEK_SET) < 0) _exit(127);
    dup2(in, STDIN_FILENO);
  } else if (stdinRead >= 0) {
    dup2(stdinRead, STDIN_FILENO);
    // Were orbo to hold a write end of its own input pipe, it would never see end of file after
    // the test closes its end.
    close(stdinWrite);
  } else {
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
  }
  // orbo as started from a terminal: a runner that starts the tests in the
  // background, where SIGINT is ignored, or with signals blocked, would
  // otherwise pass that on to the interrupt tests; a test that ignores
  // SIGPIPE for itself, or the job-control shell, would pass on theirs.
  for (int number = 1; number < NSIG; ++number) {
    // The system lets no process change the handling of SIGKILL and SIGSTOP.
    if (number != SIGKILL && number != SIGSTOP) signal(number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A signal that dumps core must not leave a core file in the working folder.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (setup.fileSizeLimit != 0) {
    // Must follow the loop above, which would set the signal back to its default. An ignored
    // signal stays ignored across exec.
    if (!setup.fileSizeSignal) signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (setup.addressSpaceLimit != 0) {
    const rlimit limit{setup.addressSpaceLimit, setup.addressSpaceLimit};
    setrlimit(RLIMIT_AS, &limit);
  }
  // putenv keeps the pointer it is given, so each setting needs a copy that lives until exec.
  for (const std::string& setting : setup.environment) putenv(strdup(setting.c_str()));
  if (setup.unprivileged && geteuid() == 0) {
    // Groups go first and the user last, because a process that has given up root may no longer
    // change its groups. The output files are already open by now, so their mode 0600 does not
    // matter to the new user.
    if (setgroups(0, nullptr) != 0 || setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
        setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0) {
      _exit(127);
    }
  }
  std::vector<char*> argv;
  std::string program = OrboPath();
  argv.push_back(program.data());
  // argv points into these copies, so neither the vector nor its strings may change before execv.
  std::vector<std::string> copies(args);
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

RunResult OrboCli::Run(const std::vector<std::string>& args, const RunSetup& setup) const {
  Started started = Start(args, setup);
  // Without a child there is nothing to wait for; the empty result has status -1 and signal 0.
  if (started.pid < 0) return {};
  if (started.stdinWrite >= 0) {
    std::size_t done = 0;
    // A pipe may take fewer bytes than offered, so the rest is offered again. If orbo ends without
    // reading everything, the write fails instead of blocking, because Start closed the test's
    // read end and ignores SIGPIPE; that is not an error here.
    while (done < setup.stdinPipe.size()) {
      const ssize_t n = write(started.stdinWrite, setup.stdinPipe.data() + done, setup.stdinPipe.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  RunResult result = Finish(started);
  if (!setup.stdoutFile.empty()) result.out.clear();
  return result;
}

RunResult OrboCli::RunWithStdin(const std::vector<std::string>& args, const std::string& file) const {
  RunSetup setup;
  setup.stdinFile = file;
  return Run(args, setup);
}

RunResult OrboCli::RunWithPipe(const std::vector<std::string>& args, const std::string& bytes) const {
  RunSetup setup;
  setup.stdinPipe = bytes;
  return Run(args, setup);
}

Started OrboCli::Start(const std::vector<std::string>& args, const RunSetup& setup) const {
  Started started;
  // The capture files lie beside the working folder, not in it, so OtherEntries sees only what the
  // test and orbo put there.
  started.outPath = m_dir / ".." / (m_dir.filename().string() + ".out");
  started.errPath = m_dir / ".." / (m_dir.filename().string() + ".err");
  // Standard input is a pipe unless a file is named.
  int pipeEnds[2] = {-1, -1};
  if (setup.stdinFile.empty() && pipe(pipeEnds) != 0) return started;
  int terminalSlave = -1;
  // Job control needs a terminal even if no width is given; it is then 80 columns wide.
  if (setup.terminalColumns != 0 || setup.jobControl) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(setup.terminalColumns != 0 ? setup.terminalColumns : 80);
    if (openpty(&started.terminal, &terminalSlave, nullptr, nullptr, &size) != 0) return started;
  }
  // The shell's commands (read end, write end) and reports (read end, write end).
  int shellPipes[4] = {-1, -1, -1, -1};
  // Close-on-exec keeps these pipes out of orbo, which inherits them through the shell's fork.
  if (setup.jobControl && (pipe2(shellPipes, O_CLOEXEC) != 0 || pipe2(shellPipes + 2, O_CLOEXEC) != 0)) {
    return started;
  }
  started.pid = Spawn(args, setup, pipeEnds[0], pipeEnds[1], started.outPath, started.errPath, started.terminal,
                      terminalSlave, shellPipes);
  started.orbo = started.pid;
  if (terminalSlave >= 0) close(terminalSlave);
  if (setup.jobControl) {
    // With the test's copies of the shell's ends closed, the read below gets end of file if the
    // shell dies early, instead of waiting forever.
    close(shellPipes[0]);
    close(shellPipes[3]);
    started.shellCommands = shellPipes[1];
    started.shellReports = shellPipes[2];
    // Blocks until the shell has forked the job and reported its pid.
    if (read(started.shellReports, &started.orbo, sizeof started.orbo) != static_cast<ssize_t>(sizeof started.orbo)) {
      started.orbo = -1;
    }
  }
  if (pipeEnds[0] >= 0) {
    close(pipeEnds[0]);
    // A child that stops reading must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    started.stdinWrite = pipeEnds[1];
  }
  return started;
}

std::string OrboCli::WaitForTerminal(Started& started, const std::string& wanted) const {
  std::string shown;
  char buffer[4096];
  // Only polls that bring nothing are counted, 200 of 50 ms each, so the 10 seconds are of silence
  // and output in between does not use them up.
  for (int waited = 0; waited < 200 && shown.find(wanted) == std::string::npos;) {
    pollfd ready{started.terminal, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) {
      ++waited;
      continue;
    }
    const ssize_t n = read(started.terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  return shown;
}

RunResult OrboCli::Finish(Started& started) const {
  // Gives orbo end of file on its input; without this, a command that reads to the end would never
  // finish and the wait below would hang.
  if (started.stdinWrite >= 0) close(started.stdinWrite);
  started.stdinWrite = -1;
  // Ends the shell's commands, after which it waits for the job, reports its status and exits.
  if (started.shellCommands >= 0) close(started.shellCommands);
  started.shellCommands = -1;
  int status = 0;
  std::string terminalText;
  if (started.terminal >= 0) {
    // Drained while the child runs, so that a full terminal never stops it.
    char buffer[4096];
    for (;;) {
      pollfd ready{started.terminal, POLLIN, 0};
      if (poll(&ready, 1, 50) > 0) {
        const ssize_t n = read(started.terminal, buffer, sizeof buffer);
        if (n > 0) {
          terminalText.append(buffer, static_cast<std::size_t>(n));
          continue;
        }
      }
      // Reached only when the terminal is quiet or its read fails, so waiting output is taken
      // first. WNOHANG keeps the loop draining while the child still runs.
      if (waitpid(started.pid, &status, WNOHANG) == started.pid) break;
    }
    // What the child wrote last, after it ended.
    for (;;) {
      pollfd ready{started.terminal, POLLIN, 0};
      if (poll(&ready, 1, 0) <= 0) break;
      const ssize_t n = read(started.terminal, buffer, sizeof buffer);
      if (n <= 0) break;
      terminalText.append(buffer, static_cast<std::size_t>(n));
    }
    // Closed only after the child was reaped, since closing this side earlier would hang up the
    // terminal under it.
    close(started.terminal);
    started.terminal = -1;
  } else {
    waitpid(started.pid, &status, 0);
  }
  if (started.shellReports >= 0) {
    // The shell's own status says only that it ran; orbo's comes last on its reports.
    int orboStatus = -1;
    const bool reported = read(started.shellReports, &orboStatus, sizeof orboStatus) ==
                          static_cast<ssize_t>(sizeof orboStatus);
    // The wait macros take -1 as neither exited nor signalled, so a missing report or a failed
    // shell gives status -1 and signal 0.
    status = reported && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? orboStatus : -1;
    close(started.shellReports);
    started.shellReports = -1;
  }
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = ReadFile(started.outPath);
  // With a terminal, standard error went there and the error file stayed empty.
  result.err = terminalText.empty() ? ReadFile(started.errPath) : terminalText;
  fs::remove(started.outPath);
  fs::remove(started.errPath);
  return result;
}

void OrboCli::TypeOnTerminal(const Started& started, const std::string& keys) const {
  ASSERT_EQ(write(started.terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// Linux sends the signal only if the size really changes, so a test must ask for a width other
// than the present one.
void OrboCli::ResizeTerminal(const Started& started, int columns) const {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  ASSERT_EQ(ioctl(started.terminal, TIOCSWINSZ, &size), 0);
}

// Waits for the answer, so on return the shell has already acted and the test may check the effect
// at once.
void OrboCli::TellShell(const Started& started, char command) const {
  ASSERT_GE(started.shellCommands, 0) << "no job-control shell: RunSetup::jobControl";
  ASSERT_EQ(write(started.shellCommands, &command, 1), 1);
  char answer = 0;
  ASSERT_EQ(read(started.shellReports, &answer, 1), 1);
  ASSERT_EQ(answer, command);
}

void OrboCli::ShellBackground(const Started& started) const { TellShell(started, kShellBackground); }

void OrboCli::ShellForeground(const Started& started) const { TellShell(started, kShellForeground); }

uid_t OrboCli::UnprivilegedUid() { return geteuid() == 0 ? kUnprivilegedId : geteuid(); }

gid_t OrboCli::UnprivilegedGid() { return geteuid() == 0 ? kUnprivilegedId : getegid(); }

// Tries a real run instead of judging permissions, since the program's path and each folder above
// it must be open to that user too.
bool OrboCli::OpenToUnprivilegedRuns(std::string& whyNot) const {
  fs::permissions(m_dir, fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec, fs::perm_options::add);
  RunSetup setup;
  setup.unprivileged = true;
  const RunResult result = Run({"--version"}, setup);
  if (result.status == 0) return true;
  whyNot = "uid " + std::to_string(UnprivilegedUid()) + " cannot run " + OrboPath() + " from " + m_dir.string() +
           " (a folder on the way closed to it?)";
  return false;
}

}  // namespace orbotest
