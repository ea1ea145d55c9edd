// orbo guid: a new random GUID, or a GUID text read with QV_AToGUID and
// written back with QV_GUIDToA.
#include <OrboDaredi/OrboDaredi.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "Commands.h"
#include "GuidLayout.h"
#include "Utf16.h"

namespace orbo {
namespace {

struct GuidOptions {
  std::string text;
};

int RunGuid(const GuidOptions& options, bool haveText) {
  GUID guid;
  if (haveText) {
    const Text16 text = FromUtf8(options.text);
    if (!InReadingLayout(text)) {
      std::fprintf(stderr,
                   "orbo guid: note: \"%s\" is not in the layout that QV_AToGUID reads "
                   "(XXXXXXXX-XXXX-XXXX-XX-XX-XX-XX-XX-XX-XX-XX); its fields are read from fixed positions\n",
                   options.text.c_str());
    }
    QV_AToGUID(guid, text.c_str());
  } else {
    guid = RandomGuid();
  }
  QVWCHAR written[37];
  QV_GUIDToA(guid, written);
  std::printf("%s\n", ToUtf8(written).c_str());
  return 0;
}

}  // namespace

void AddGuidCommand(CLI::App& app, int* pStatus) {
  auto options = std::make_shared<GuidOptions>();
  CLI::App* command = app.add_subcommand("guid", "Make a new random GUID, or read a GUID text and write it back");
  command->footer(
      "With no TEXT: a new random GUID, written by QV_GUIDToA as XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.\n"
      "With TEXT: the text read by QV_AToGUID, which takes every field from a fixed position of the layout\n"
      "XXXXXXXX-XXXX-XXXX-XX-XX-XX-XX-XX-XX-XX-XX (any non-digit may separate the fields), written back by\n"
      "QV_GUIDToA.");
  CLI::Option* text =
      command->add_option("TEXT", options->text, "GUID text in the layout QV_AToGUID reads")->type_name("");
  command->callback([options, pStatus, text]() { *pStatus = RunGuid(*options, text->count() > 0); });
}

}  // namespace orbo
