// orbo crc: the library's dual CRC of whole files, one line per file.
#include <OrboDaredi/OrboDaredi.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "InputBytes.h"

namespace orbo {
namespace {

// QV_GetCRC1615 takes a 32-bit length: the largest input of one call.
constexpr uint64_t kMaxCrcBytes = 0xFFFFFFFFu;

struct CrcOptions {
  std::vector<std::string> files;
};

// Prints one line for the file, or an error naming it; false on error.
bool CrcOfOne(const std::string& path) {
  InputBytes input;
  std::string error;
  if (!input.Open(path, kMaxCrcBytes, error)) {
    std::fprintf(stderr, "orbo crc: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  if (input.Truncated()) {
    std::fprintf(stderr, "orbo crc: %s: longer than %u bytes, the most that QV_GetCRC1615 takes\n", path.c_str(),
                 static_cast<unsigned>(kMaxCrcBytes));
    return false;
  }
  const uint32_t crc = QV_GetCRC1615(input.Data(), static_cast<uint32_t>(input.Size()));
  std::printf("%08X  crc16 %04X  crc15 %04X  %s\n", crc, crc & 0xFFFFu, crc >> 17, path.c_str());
  return true;
}

int RunCrc(const CrcOptions& options) {
  bool allGood = true;
  for (const std::string& path : options.files) allGood = CrcOfOne(path) && allGood;
  std::fflush(stdout);
  return allGood ? 0 : 1;
}

}  // namespace

void AddCrcCommand(CLI::App& app, int* pStatus) {
  auto options = std::make_shared<CrcOptions>();
  CLI::App* command = app.add_subcommand("crc", "Print the dual CRC (QV_GetCRC1615) of each file");
  command->footer(
      "Each line holds the combined value, its 16-bit CRC (bits 0-15), its 15-bit CRC (bits 17-31), all in\n"
      "hexadecimal, and the file's name. A file may be up to 4294967295 bytes long.");
  command->add_option("FILE", options->files, "Files to read; - is standard input")->required()->type_name("");
  command->callback([options, pStatus]() { *pStatus = RunCrc(*options); });
}

}  // namespace orbo
