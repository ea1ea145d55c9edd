// orbo guid: a new random GUID, or a GUID text read with QV_AToGUID and
// written back with QV_GUIDToA.
#include <OrboDaredi/OrboDaredi.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "Commands.h"
#include "ExitStatus.h"
#include "GuidLayout.h"
#include "Utf16.h"

namespace orbo {
namespace {

struct GuidOptions {
  std::string text;
};

// The text in the layout that QV_AToGUID reads: the standard layout is
// rewritten first, since the library reads the bytes of Data4 from other
// positions than those at which it writes them.
Text16 ForReading(const std::string& utf8) {
  const Text16 text = FromUtf8(utf8);
  return InWrittenLayout(text) ? ReadingLayout(text.c_str()) : text;
}

int RunGuid(const GuidOptions& options, bool haveText) {
  GUID guid;
  if (haveText) {
    QV_AToGUID(guid, ForReading(options.text).c_str());
  } else {
    guid = RandomGuid();
  }
  QVWCHAR written[37];
  QV_GUIDToA(guid, written);
  std::printf("%s\n", ToUtf8(written).c_str());
  return kExitSuccess;
}

// Lets through the two layouts that are read exactly, and nothing else.
CLI::Validator GuidTextValidator() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const Text16 text = FromUtf8(value);
        if (InWrittenLayout(text) || InReadingLayout(text)) return {};
        return "\"" + value +
               "\" is not a GUID: expected XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX "
               "or XXXXXXXX-XXXX-XXXX-XX-XX-XX-XX-XX-XX-XX-XX of hexadecimal digits";
      },
      "");
}

}  // namespace

void AddGuidCommand(CLI::App& app, int* pStatus) {
  auto options = std::make_shared<GuidOptions>();
  CLI::App* command = app.add_subcommand("guid", "Make a new random GUID, or read a GUID text and write it back");
  command->footer(
      "With no TEXT: a new random (version 4) GUID, written by QV_GUIDToA as\n"
      "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.\n"
      "With TEXT: the GUID that TEXT stands for, read by QV_AToGUID and written back by QV_GUIDToA. TEXT is\n"
      "either in that standard layout (as uuidgen prints it) or in the library's reading layout,\n"
      "XXXXXXXX-XXXX-XXXX-XX-XX-XX-XX-XX-XX-XX-XX, where any non-digit may separate the fields; digits of\n"
      "either case. Any other text is refused (status 2).");
  CLI::Option* text =
      command->add_option("TEXT", options->text, "GUID text")->type_name("")->check(GuidTextValidator());
  command->callback([options, pStatus, text]() { *pStatus = RunGuid(*options, text->count() > 0); });
}

}  // namespace orbo
