// orbo: a host of the library that shows its services at work, with a few
// practical commands around them. Exit status: 0 success, 1 a failed
// operation, 2 a usage error.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "Commands.h"
#include "ExitStatus.h"
#include "StandardOutput.h"

namespace {

// The status of a command line that CLI11 refused, or that asked for help
// or the version: the one place where CLI11's codes become orbo's.
int StatusOfParseError(const CLI::App& app, const CLI::ParseError& error) {
  const int code = app.exit(error);
  return code == static_cast<int>(CLI::ExitCodes::Success) ? orbo::kExitSuccess : orbo::kExitUsage;
}

// "demo, crc, ...": the names of the commands.
std::string CommandNames(const CLI::App& app) {
  std::string names;
  for (const CLI::App* command : app.get_subcommands({})) names += (names.empty() ? "" : ", ") + command->get_name();
  return names;
}

// True when word, given in the place of the command, names none.
bool IsUnknownCommand(const CLI::App& app, const std::string& word) {
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == word) return false;
  }
  return true;
}

// The results on standard output are the point of every command: a failed
// write of them (a full disk, a closed pipe) fails the command.
int FlushResults(int status) {
  // std::cout (CLI11's help) writes through stdout, as it is synced with stdio.
  const bool flushed = orbo::FlushStandardOutput();
  if (!flushed || !std::cout.flush()) {
    std::fprintf(stderr, "orbo: standard output: %s\n", std::strerror(orbo::StandardOutputError()));
    return status == orbo::kExitSuccess ? orbo::kExitFailure : status;
  }
  return status;
}

int Run(int argc, char** argv) {
  CLI::App app("orbo: a host of the OrboDaredi library", "orbo");
  app.set_version_flag("--version", "orbo " ORBO_VERSION " (OrboDaredi " ORBO_VERSION ")",
                       "Print the version and exit");
  app.require_subcommand(0, 1);
  app.footer(
      "Run \"orbo COMMAND --help\" for the options of a command. \"orbo demo\" is the tour.\n"
      "Exit status: 0 success, 1 a failed operation, 2 a usage error.");
  int status = orbo::kExitSuccess;
  orbo::AddDemoCommand(app, &status);
  orbo::AddCrcCommand(app, &status);
  orbo::AddConvertCommand(app, &status);
  orbo::AddGuidCommand(app, &status);
  orbo::AddDumpCommand(app, &status);

  // CLI11 would only say that a command is missing; name the word it got.
  const std::string names = CommandNames(app);
  if (argc > 1 && argv[1][0] != '-' && IsUnknownCommand(app, argv[1])) {
    std::fprintf(stderr, "orbo: %s: no such command (the commands: %s)\nRun with --help for more information.\n",
                 argv[1], names.c_str());
    return orbo::kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& version) {
    // Printed through stdio, whose failure FlushResults reports.
    std::printf("%s\n", version.what());
    return orbo::kExitSuccess;
  } catch (const CLI::ParseError& error) {
    return StatusOfParseError(app, error);
  }
  if (app.get_subcommands().empty()) {
    std::fprintf(stderr, "orbo: a command is required (the commands: %s)\nRun with --help for more information.\n",
                 names.c_str());
    return orbo::kExitUsage;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int status = orbo::kExitFailure;
  try {
    status = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "orbo: out of memory\n");
    return orbo::kExitFailure;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orbo: %s\n", error.what());
    return orbo::kExitFailure;
  } catch (...) {
    std::fprintf(stderr, "orbo: unexpected error\n");
    return orbo::kExitFailure;
  }
  return FlushResults(status);
}
