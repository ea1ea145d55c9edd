// Runs the orbo command-line host as a separate process in a fresh folder,
// with the standard streams, resource limits and signals a test sets up.
#ifndef ORBO_TESTS_ORBOCLIFIXTURE_H
#define ORBO_TESTS_ORBOCLIFIXTURE_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orbotest {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;  // the exit status, or -1 when the process did not exit
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// How the child's world looks.
struct RunSetup {
  std::string stdinFile;           // becomes standard input, if not empty
  long long stdinOffset = 0;       // where standard input's descriptor stands
  std::string stdinPipe;           // written into a pipe that becomes standard input, if not empty
  std::string stdoutFile;          // standard output goes here instead of being captured, if not empty
  uint64_t fileSizeLimit = 0;      // RLIMIT_FSIZE, if not 0 (SIGXFSZ ignored)
  bool fileSizeSignal = false;     // SIGXFSZ left at its default with that limit, as after a shell's ulimit -f
  uint64_t addressSpaceLimit = 0;  // RLIMIT_AS, if not 0
  int terminalColumns = 0;         // standard error is a terminal this wide, if not 0; what it shows is err
  bool stdoutToTerminal = false;  // standard output goes to that terminal as well
  // That terminal is the controlling terminal of a session whose shell runs
  // orbo as its foreground job: typed keys signal orbo, resizing sends it
  // SIGWINCH, and ShellBackground/ShellForeground act as bg and fg.
  bool jobControl = false;
  bool unprivileged = false;              // run as uid and gid 65534 (nobody), when the tests run as root
  std::vector<std::string> environment;  // NAME=value settings added to orbo's environment
};

// The user that unprivileged runs are made as, when the tests run as root.
constexpr uid_t kUnprivilegedId = 65534;

// A running orbo, for tests that act while it works.
struct Started {
  pid_t pid = -1;       // the process waited for: orbo, or the shell that runs it
  pid_t orbo = -1;      // orbo itself, to signal
  int stdinWrite = -1;  // the write end of its standard input pipe
  fs::path outPath;
  fs::path errPath;
  int terminal = -1;       // the controlling side of standard error's terminal
  int shellCommands = -1;  // job control: what the shell is told to do
  int shellReports = -1;   // job control: what the shell answers, and orbo's wait status at the end
};

std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& bytes);
std::string Bytes(std::size_t size, uint32_t seed);

// Where the orbo under test is: ORBO_CLI (the environment), else the build's.
std::string OrboPath();

// True in builds whose sanitizers reserve more address space than any limit.
bool BuiltWithSanitizers();

// Gives each test an empty working folder, runs orbo in it and removes it.
class OrboCli : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path Path(const std::string& name) const { return m_dir / name; }

  // The names in the working folder, apart from the given ones.
  std::vector<std::string> OtherEntries(const std::vector<std::string>& known) const;

  // Runs orbo with args in the working folder and waits for it.
  RunResult Run(const std::vector<std::string>& args, const RunSetup& setup = {}) const;
  // The same with standard input from a file or from a pipe.
  RunResult RunWithStdin(const std::vector<std::string>& args, const std::string& file) const;
  RunResult RunWithPipe(const std::vector<std::string>& args, const std::string& bytes) const;

  // Starts orbo; standard input is a pipe whose write end the caller keeps,
  // unless setup names a file.
  Started Start(const std::vector<std::string>& args, const RunSetup& setup = {}) const;
  // Reads what the child shows on its terminal until wanted appears (or 10 s
  // pass); gives what was read, which Finish no longer returns.
  std::string WaitForTerminal(Started& started, const std::string& wanted) const;
  // Closes the pipe, waits for the process and collects its output.
  RunResult Finish(Started& started) const;

  // Job control: keys typed on orbo's terminal (such as "\x03" for Ctrl-C).
  void TypeOnTerminal(const Started& started, const std::string& keys) const;
  // Job control: the terminal resized to columns, as a window is.
  void ResizeTerminal(const Started& started, int columns) const;
  // Job control: once orbo has stopped (after a typed Ctrl-Z), the shell
  // keeps the terminal and continues orbo in the background, as bg does;
  // or gives orbo the terminal and continues it, as fg does.
  void ShellBackground(const Started& started) const;
  void ShellForeground(const Started& started) const;

  // Opens the working folder to the user of unprivileged runs (read and
  // search) and tells whether that user can start orbo from it; else why not.
  bool OpenToUnprivilegedRuns(std::string& whyNot) const;
  // The user an unprivileged run is made as (this one when not root).
  static uid_t UnprivilegedUid();
  static gid_t UnprivilegedGid();

  fs::path m_dir;

 private:
  pid_t Spawn(const std::vector<std::string>& args, const RunSetup& setup, int stdinRead, int stdinWrite,
              const fs::path& outPath, const fs::path& errPath, int terminal, int terminalSlave,
              const int shellPipes[4]) const;
  [[noreturn]] void ExecOrbo(const std::vector<std::string>& args, const RunSetup& setup, int stdinRead,
                             int stdinWrite, const fs::path& outPath, const fs::path& errPath,
                             int terminalSlave) const;
  void TellShell(const Started& started, char command) const;
};

}  // namespace orbotest

#endif
