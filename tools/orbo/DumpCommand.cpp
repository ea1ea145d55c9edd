// orbo dump: the first values of a file, printed by QVDisplayVector on an
// active channel whose text goes to standard output.
#include <OrboDaredi/OrboDaredi.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ChannelToStdout.h"
#include "Commands.h"
#include "InputBytes.h"
#include "Utf16.h"

namespace orbo {
namespace {

// The channel pair that the dump prints on.
constexpr uint32_t kDumpUser = 1;
constexpr uint32_t kDumpLevel = 1;

struct DumpOptions {
  std::string file;
  std::string format = "hex";
  uint32_t bits = 8;
  uint32_t count = 16;
};

// QVDisplayVector's size selector for an element width in bits.
uint32_t SizeSelector(uint32_t bits) { return bits == 32 ? 1u : bits == 16 ? 2u : 3u; }

// QVDisplayVector's format selector for a format name (already checked).
uint32_t FormatSelector(const std::string& name) { return name == "bin" ? 3u : name == "dec" ? 2u : 1u; }

int RunDump(const DumpOptions& options) {
  const uint32_t bytesPerValue = options.bits / 8;
  InputBytes input;
  std::string error;
  if (!input.Open(options.file, static_cast<uint64_t>(options.count) * bytesPerValue, error)) {
    std::fprintf(stderr, "orbo dump: %s: %s\n", options.file.c_str(), error.c_str());
    return 1;
  }
  const auto values = static_cast<uint32_t>(input.Size() / bytesPerValue);
  // Copied into an aligned buffer: the dump reads whole 16- and 32-bit values.
  std::vector<uint32_t> aligned((static_cast<std::size_t>(values) * bytesPerValue + 3) / 4);
  if (values > 0) std::memcpy(aligned.data(), input.Data(), static_cast<std::size_t>(values) * bytesPerValue);

  const Text16 caption = FromUtf8(options.file + ":");
  ChannelToStdout toStdout;
  OssirU_SetActive(kDumpUser, kDumpLevel, 1);
  QVDisplayVector(caption.c_str(), kDumpUser, kDumpLevel, aligned.data(), values, FormatSelector(options.format),
                  SizeSelector(options.bits));
  return 0;
}

}  // namespace

void AddDumpCommand(CLI::App& app, int* pStatus) {
  auto options = std::make_shared<DumpOptions>();
  CLI::App* command = app.add_subcommand("dump", "Print a file's first values with QVDisplayVector");
  command->footer(
      "Prints the file's name and its first COUNT values of SIZE bits (machine byte order) as one line of the\n"
      "debug-print channel, exactly as QVDisplayVector formats it. A file shorter than COUNT values is\n"
      "printed whole; bytes that do not fill a last value are left out.");
  command->add_option("FILE", options->file, "File to read; - is standard input")->required()->type_name("");
  command->add_option("--format", options->format, "How to print each value: hex, dec or bin")
      ->transform(CLI::IsMember({"hex", "dec", "bin"}, CLI::ignore_case).description(""))
      ->type_name("hex|dec|bin")
      ->default_str("hex");
  command->add_option("--size", options->bits, "Bits per value")
      ->check(CLI::IsMember({8u, 16u, 32u}).description(""))
      ->type_name("8|16|32")
      ->default_str("8");
  command->add_option("--count", options->count, "Number of values to print")->type_name("N")->default_str("16");
  command->callback([options, pStatus]() { *pStatus = RunDump(*options); });
}

}  // namespace orbo
