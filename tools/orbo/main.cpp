// orbo: a host of the library that shows its services at work, with a few
// practical commands around them.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "Commands.h"

int main(int argc, char** argv) {
  CLI::App app("orbo: a host of the OrboDaredi library", "orbo");
  app.require_subcommand(1);
  app.footer("Run \"orbo COMMAND --help\" for the options of a command. \"orbo demo\" is the tour.");
  int status = 0;
  orbo::AddDemoCommand(app, &status);
  orbo::AddCrcCommand(app, &status);
  orbo::AddConvertCommand(app, &status);
  orbo::AddGuidCommand(app, &status);
  orbo::AddDumpCommand(app, &status);

  // CLI11 would only say that a command is missing; name the word it got.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string word = argv[1];
    bool known = false;
    std::string names;
    for (const CLI::App* command : app.get_subcommands({})) {
      known = known || command->get_name() == word;
      names += (names.empty() ? "" : ", ") + command->get_name();
    }
    if (!known) {
      std::fprintf(stderr, "orbo: %s: no such command (the commands: %s)\nRun with --help for more information.\n",
                   word.c_str(), names.c_str());
      return 2;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }
  return status;
}
