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
#include "JsonText.h"
#include "LibraryVersion.h"
#include "StandardOutput.h"

namespace {

// The status of a command line that CLI11 refused, or that asked for help:
// the one place where CLI11's codes become orbo's. A refusal is told as
// orbo's own messages are, after "orbo COMMAND:".
int StatusOfParseError(const CLI::App& app, const CLI::ParseError& error, const std::string& speaker) {
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    app.exit(error);  // the help text
    return orbo::kExitSuccess;
  }
  std::fprintf(stderr, "%s: %s\nRun \"%s --help\" for more information.\n", speaker.c_str(), error.what(),
               speaker.c_str());
  return orbo::kExitUsage;
}

// A command line that asks for JSON gets its refusal as JSON too: on
// standard output, or on standard error when "-" may name it for audio.
void PrintJsonRefusal(int argc, char** argv, const std::string& speaker, const CLI::ParseError& error) {
  bool json = false;
  bool dash = false;
  for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    json = json || std::strcmp(argv[i], "--json") == 0;
    dash = dash || std::strcmp(argv[i], "-") == 0;
  }
  if (speaker != "orbo convert" || !json || error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    return;
  }
  std::fprintf(dash ? stderr : stdout, "{\"error\": %s}\n", orbo::JsonString(error.what()).c_str());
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
int FlushResults(int status, const std::string& speaker) {
  // std::cout (CLI11's help) writes through stdout, as it is synced with stdio.
  const bool flushed = orbo::FlushStandardOutput();
  if (!flushed || !std::cout.flush()) {
    std::fprintf(stderr, "%s: standard output: %s\n", speaker.c_str(), std::strerror(orbo::StandardOutputError()));
    return status == orbo::kExitSuccess ? orbo::kExitFailure : status;
  }
  return status;
}

// "orbo crc" when the command line names a command, else "orbo": what every
// message starts with.
std::string Speaker(int argc, char** argv) {
  static const char* const kCommands[] = {"demo", "crc", "convert", "guid", "dump"};
  for (const char* command : kCommands) {
    if (argc > 1 && std::strcmp(argv[1], command) == 0) return std::string("orbo ") + command;
  }
  return "orbo";
}

int Run(int argc, char** argv, const std::string& speaker) {
  CLI::App app("orbo: a host of the OrboDaredi library", "orbo");
  app.set_version_flag("--version", orbo::VersionText(),
                       "Print the version (and that of the library, when it is not the one orbo was built against)");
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
    PrintJsonRefusal(argc, argv, speaker, error);
    return StatusOfParseError(app, error, speaker);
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
  const std::string speaker = Speaker(argc, argv);
  try {
    status = Run(argc, argv, speaker);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", speaker.c_str());
    return orbo::kExitFailure;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", speaker.c_str(), error.what());
    return orbo::kExitFailure;
  } catch (...) {
    std::fprintf(stderr, "%s: unexpected error\n", speaker.c_str());
    return orbo::kExitFailure;
  }
  return FlushResults(status, speaker);
}
