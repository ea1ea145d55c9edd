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
#include "CrcLine.h"
#include "InputFile.h"
#include "StandardOutput.h"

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
  bool quiet = false;   // no OK lines
  bool status = false;  // no lines at all: the exit status tells
  bool strict = false;  // a line that is no CRC line fails the check
  bool warn = false;    // name each line that is no CRC line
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

// Prints one result and flushes it at once, so that a reader of a pipe, or
// whoever stops orbo half-way, has every line that is finished. False once
// standard output cannot be written: nothing after that would arrive.
bool PrintResult(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  return FlushStandardOutput();
}

int PrintCrcs(const std::vector<std::string>& files) {
  bool allGood = true;
  for (const std::string& path : files) {
    uint32_t crc = 0;
    std::string error;
    if (!CrcOfInput(path, crc, error)) {
      std::fprintf(stderr, "orbo crc: %s: %s\n", path.c_str(), error.c_str());
      allGood = false;
    } else if (!PrintResult(FormatCrcLine(crc, path))) {
      return kExitFailure;  // main names the reason
    }
  }
  return allGood ? kExitSuccess : kExitFailure;
}

// What a check found, over all its lists.
struct CheckCounts {
  unsigned long long mismatched = 0;
  unsigned long long damaged = 0;
  unsigned long long unreadable = 0;
  unsigned long long malformed = 0;
  bool listFailed = false;
  bool outputFailed = false;
};

// Checks one line of a list; false when standard output fails.
bool CheckLine(const std::string& list, unsigned long long number, const std::string& line,
               const CrcOptions& options, unsigned long long& good, CheckCounts& counts) {
  uint32_t expected = 0;
  std::string name;
  const CrcLineKind kind = ParseCrcLine(line, expected, name);
  if (kind == CrcLineKind::kMalformed) {
    ++counts.malformed;
    if (options.warn) std::fprintf(stderr, "orbo crc: %s: %llu: improperly formatted CRC line\n", list.c_str(), number);
    return true;
  }
  ++good;
  std::string verdict;
  if (kind == CrcLineKind::kDamaged) {
    // The line itself is wrong: whatever the file holds, it cannot be shown to match.
    if (!options.status) std::fprintf(stderr, "orbo crc: %s: %llu: the CRC digits are damaged\n", list.c_str(), number);
    ++counts.damaged;
    verdict = "FAILED";
  } else {
    uint32_t crc = 0;
    std::string error;
    if (!CrcOfInput(name, crc, error)) {
      std::fprintf(stderr, "orbo crc: %s: %s\n", name.c_str(), error.c_str());
      ++counts.unreadable;
      verdict = "FAILED open or read";
    } else if (crc != expected) {
      ++counts.mismatched;
      verdict = "FAILED";
    } else if (!options.quiet) {
      verdict = "OK";
    }
  }
  if (verdict.empty() || options.status) return true;
  return PrintResult(ReportedName(name) + ": " + verdict);
}

// Reads the lines of each list ("-" is standard input) and checks every
// named input against its line, in the manner of sha256sum -c.
int CheckLists(const CrcOptions& options) {
  CheckCounts counts;
  for (const std::string& list : options.files) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (list != "-") {
      InputFile probe;  // names a missing file or a folder as the other commands do
      std::string error;
      if (!probe.Open(list, error)) {
        std::fprintf(stderr, "orbo crc: %s: %s\n", list.c_str(), error.c_str());
        counts.listFailed = true;
        continue;
      }
      file.open(list, std::ios::binary);
      in = &file;
    }
    unsigned long long good = 0;
    unsigned long long number = 0;
    std::string line;
    while (std::getline(*in, line)) {
      // A list written on Windows; a carriage return of a name is escaped.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!CheckLine(list, ++number, line, options, good, counts)) return kExitFailure;
    }
    if (in->bad()) {
      std::fprintf(stderr, "orbo crc: %s: read error\n", list.c_str());
      counts.listFailed = true;
    } else if (good == 0) {
      std::fprintf(stderr, "orbo crc: %s: no properly formatted CRC lines found\n", list.c_str());
      counts.listFailed = true;
    }
  }
  if (!options.status) {
    const auto warn = [](unsigned long long count, const char* what) {
      if (count != 0) std::fprintf(stderr, "orbo crc: WARNING: %llu %s\n", count, what);
    };
    warn(counts.malformed, "line(s) are improperly formatted");
    warn(counts.damaged, "listed CRC(s) are damaged");
    warn(counts.unreadable, "listed file(s) could not be read");
    warn(counts.mismatched, "computed CRC(s) did NOT match");
  }
  const bool failed = counts.listFailed || counts.mismatched != 0 || counts.damaged != 0 || counts.unreadable != 0 ||
                      (options.strict && counts.malformed != 0);
  return failed ? kExitFailure : kExitSuccess;
}

// The options that only a check reads, given without -c: a usage error.
int RefuseCheckOptions(const CrcOptions& options) {
  const char* option = options.strict ? "--strict"
                       : options.status ? "--status"
                       : options.quiet  ? "--quiet"
                       : options.warn   ? "--warn"
                                        : nullptr;
  if (option == nullptr) return kExitSuccess;
  std::fprintf(stderr, "orbo crc: %s is meaningful only with -c (--check)\n", option);
  return kExitUsage;
}

}  // namespace

void AddCrcCommand(CLI::App& app, int* pStatus) {
  auto options = std::make_shared<CrcOptions>();
  CLI::App* command = app.add_subcommand("crc", "Print or check the dual CRC (QV_GetCRC1615) of each file");
  command->footer(
      "Each line holds the combined value, its 16-bit CRC (bits 0-15), its 15-bit CRC (bits 17-31), all in\n"
      "hexadecimal, and the file's name. Inputs of any length are read in blocks of 64 KiB, whose CRCs are\n"
      "combined into the CRC of the whole; standard input is read from where its descriptor stands.\n"
      "A name holding a backslash, a newline or a carriage return is written with \\\\, \\n and \\r, and its\n"
      "line then starts with a backslash, as sha256sum writes it. Each line is written as soon as it is known.\n"
      "With -c, each FILE is a list of such lines: every file named there is read and reported as OK or\n"
      "FAILED; a line whose digits are damaged (its three CRCs disagree) is FAILED too. The status is 1 if\n"
      "any did not match, could not be read or was damaged, or, with --strict, if a line was no CRC line.");
  command->add_option("FILE", options->files, "Files to read; - is standard input")->required()->type_name("");
  command->add_flag("-c,--check", options->check, "Read CRC lines from the FILEs and check them");
  command->add_flag("--quiet", options->quiet, "With -c: print nothing for files that match");
  command->add_flag("--status", options->status, "With -c: print no results; the exit status tells");
  command->add_flag("--strict", options->strict, "With -c: fail on lines that are no CRC lines");
  command->add_flag("-w,--warn", options->warn, "With -c: name each line that is no CRC line");
  command->callback([options, pStatus]() {
    if (!options->check) {
      *pStatus = RefuseCheckOptions(*options);
      if (*pStatus != kExitSuccess) return;
    }
    *pStatus = options->check ? CheckLists(*options) : PrintCrcs(options->files);
  });
}

}  // namespace orbo
