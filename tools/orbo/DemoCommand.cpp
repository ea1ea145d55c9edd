// orbo demo: runs every section of the tour, with the channel's text on
// standard output.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "ChannelToStdout.h"
#include "Commands.h"
#include "ExitStatus.h"
#include "Demo.h"
#include "StandardOutput.h"

namespace orbo {
namespace {

// Runs the sections one after another in the order of a table, counts those that give false, and
// makes the exit status from that count. The command's callback stores the status through pStatus
// when the command line is parsed. DemoHeading and DemoWork are helpers that the sections call
// back into.
int RunDemo() {
  std::printf(
      "orbo demo: every service of OrboDaredi, used as a host uses it. Lines from the debug-print\n"
      "channel (wPrintf) are shown exactly as the library formats them.\n");
  // Must exist before the first section and outlive the last, since several sections judge
  // themselves by how far TextsWritten advances.
  ChannelToStdout toStdout;
  bool (*const sections[])() = {
      DemoAggregatedTimers, DemoStepTimers,   DemoPointerVector, DemoSourceList,
      DemoVectorDump,       DemoDualCrc,      DemoSampleConversion, DemoByteShuffle,
      DemoMultiStrings,     DemoGuidText,     DemoGuardPages,
  };
  int failed = 0;
  for (bool (*section)() : sections) {
    // A failed section is only counted, so the ones after it still run.
    if (!section()) ++failed;
    FlushStandardOutput();
  }
  if (failed != 0) {
    std::fprintf(stderr, "orbo demo: %d section(s) did not behave as expected\n", failed);
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace

void DemoHeading(const char* title) { std::printf("\n== %s ==\n", title); }

void DemoWork(int rounds) {
  // volatile keeps the loop from being optimized away; the unsigned arithmetic wraps without
  // overflow.
  volatile unsigned sink = 0;
  for (int i = 0; i < rounds; ++i) sink = sink + static_cast<unsigned>(i) * 2654435761u;
}

void AddDemoCommand(CLI::App& app, int* pStatus) {
  CLI::App* command = app.add_subcommand("demo", "A tour of every service, showing what the channel prints");
  command->footer(
      "Sections: aggregated timers, step timers, pointer vector, source list, vector dump, dual CRC,\n"
      "sample conversion, byte shuffle, multi-strings, GUID text, guard pages. Writes to standard output only;\n"
      "exits with 1 if a service did not behave as expected.");
  command->callback([pStatus]() { *pStatus = RunDemo(); });
}

}  // namespace orbo
