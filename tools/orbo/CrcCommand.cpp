// orbo crc: the library's dual CRC of whole inputs of any length, one line
// per input, and the check of such lines.
#include <OrboDaredi/OrboDaredi.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "ExitStatus.h"
#include "CrcCombine.h"
#include "InputFile.h"

namespace orbo {
namespace {

// Bytes per call of QV_GetCRC1615: memory use does not grow with the input,
// and a block that stays in the processor's cache between read() and the
// CRC makes the copy from the kernel cheap (64 KiB measured fastest here,
// twice as fast as 1 MiB).
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

struct CrcOptions {
  std::vector<std::string> files;
  bool check = false;
  bool quiet = false;
};

// The dual CRC of the whole input, or false with a reason.
bool CrcOfInput(const std::string& path, uint32_t& crc, std::string& error) {
  InputFile input;
  if (!input.Open(path, error)) return false;
  std::vector<unsigned char> block(kBlockBytes);
  StreamCrc1615 stream;
  for (;;) {
    // Zeros that the file system keeps as a hole need not be read.
    stream.Append(0, input.SkipHole());
    const long long n = input.ReadFull(block.data(), block.size(), error);
    if (n < 0) return false;
    const auto length = static_cast<uint32_t>(n);
    stream.Append(QV_GetCRC1615(block.data(), length), length);
    if (static_cast<std::size_t>(n) < block.size()) {
      crc = stream.Value();
      return true;
    }
  }
}

void PrintLine(uint32_t crc, const std::string& name) {
  std::printf("%08X  crc16 %04X  crc15 %04X  %s\n", crc, crc & 0xFFFFu, crc >> 17, name.c_str());
}

int PrintCrcs(const std::vector<std::string>& files) {
  bool allGood = true;
  for (const std::string& path : files) {
    uint32_t crc = 0;
    std::string error;
    if (CrcOfInput(path, crc, error)) {
      PrintLine(crc, path);
    } else {
      std::fprintf(stderr, "orbo crc: %s: %s\n", path.c_str(), error.c_str());
      allGood = false;
    }
  }
  return allGood ? kExitSuccess : kExitFailure;
}

// One line as orbo crc prints it: "XXXXXXXX  crc16 XXXX  crc15 XXXX  NAME".
// The two short CRCs must agree with the value; the name is the rest.
bool ParseLine(const std::string& line, uint32_t& crc, std::string& name) {
  static const std::size_t kNameAt = 8 + 2 + 10 + 2 + 10 + 2;
  if (line.size() <= kNameAt) return false;
  const auto hex = [&line](std::size_t at, std::size_t digits, uint32_t& value) {
    value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      const char c = line[i];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : -1;
      if (digit < 0) return false;
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
  };
  uint32_t crc16 = 0;
  uint32_t crc15 = 0;
  if (!hex(0, 8, crc) || line.compare(8, 8, "  crc16 ") != 0 || !hex(16, 4, crc16) ||
      line.compare(20, 8, "  crc15 ") != 0 || !hex(28, 4, crc15) || line.compare(32, 2, "  ") != 0) {
    return false;
  }
  if (crc16 != (crc & 0xFFFFu) || crc15 != crc >> 17 || (crc & 0x10000u) != 0) return false;
  name = line.substr(kNameAt);
  return true;
}

// Reads the lines of each list ("-" is standard input) and checks every
// named input against its line, in the manner of sha256sum -c.
int CheckLists(const std::vector<std::string>& lists, bool quiet) {
  unsigned long long mismatched = 0;
  unsigned long long unreadable = 0;
  unsigned long long malformed = 0;
  bool listFailed = false;
  for (const std::string& list : lists) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (list != "-") {
      InputFile probe;  // names a missing file or a folder as the other commands do
      std::string error;
      if (!probe.Open(list, error)) {
        std::fprintf(stderr, "orbo crc: %s: %s\n", list.c_str(), error.c_str());
        listFailed = true;
        continue;
      }
      file.open(list, std::ios::binary);
      in = &file;
    }
    unsigned long long good = 0;
    std::string line;
    while (std::getline(*in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();  // a list written on Windows
      uint32_t expected = 0;
      std::string name;
      if (!ParseLine(line, expected, name)) {
        ++malformed;
        continue;
      }
      ++good;
      uint32_t crc = 0;
      std::string error;
      if (!CrcOfInput(name, crc, error)) {
        std::fprintf(stderr, "orbo crc: %s: %s\n", name.c_str(), error.c_str());
        std::printf("%s: FAILED open or read\n", name.c_str());
        ++unreadable;
      } else if (crc != expected) {
        std::printf("%s: FAILED\n", name.c_str());
        ++mismatched;
      } else if (!quiet) {
        std::printf("%s: OK\n", name.c_str());
      }
    }
    if (in->bad()) {
      std::fprintf(stderr, "orbo crc: %s: read error\n", list.c_str());
      listFailed = true;
    } else if (good == 0) {
      std::fprintf(stderr, "orbo crc: %s: no properly formatted CRC lines found\n", list.c_str());
      listFailed = true;
    }
  }
  if (malformed != 0) std::fprintf(stderr, "orbo crc: WARNING: %llu line(s) are improperly formatted\n", malformed);
  if (unreadable != 0) std::fprintf(stderr, "orbo crc: WARNING: %llu listed file(s) could not be read\n", unreadable);
  if (mismatched != 0) std::fprintf(stderr, "orbo crc: WARNING: %llu computed CRC(s) did NOT match\n", mismatched);
  return listFailed || mismatched != 0 || unreadable != 0 ? kExitFailure : kExitSuccess;
}

}  // namespace

void AddCrcCommand(CLI::App& app, int* pStatus) {
  auto options = std::make_shared<CrcOptions>();
  CLI::App* command = app.add_subcommand("crc", "Print or check the dual CRC (QV_GetCRC1615) of each file");
  command->footer(
      "Each line holds the combined value, its 16-bit CRC (bits 0-15), its 15-bit CRC (bits 17-31), all in\n"
      "hexadecimal, and the file's name. Inputs of any length are read in blocks of 64 KiB, whose CRCs are\n"
      "combined into the CRC of the whole; standard input is read from where its descriptor stands.\n"
      "With -c, each FILE is a list of such lines: every file named there is read and reported as OK or\n"
      "FAILED, and the status is 1 if any did not match or could not be read.");
  command->add_option("FILE", options->files, "Files to read; - is standard input")->required()->type_name("");
  command->add_flag("-c,--check", options->check, "Read CRC lines from the FILEs and check them");
  command->add_flag("--quiet", options->quiet, "With -c: print nothing for files that match");
  command->callback([options, pStatus]() {
    *pStatus = options->check ? CheckLists(options->files, options->quiet) : PrintCrcs(options->files);
  });
}

}  // namespace orbo
