// orbo dump: the first values of a file, printed by QVDisplayVector on an
// active channel whose text goes to standard output.
#include <OrboDaredi/OrboDaredi.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChannelToStdout.h"
#include "Commands.h"
#include "ExitStatus.h"
#include "InputFile.h"
#include "Utf16.h"
#include "WholeNumber.h"

namespace orbo {
namespace {

// The channel pair that the dump prints on.
constexpr uint32_t kDumpUser = 1;
constexpr uint32_t kDumpLevel = 1;

// Values printed when neither --count nor --length is given.
constexpr uint32_t kDefaultCount = 16;

struct DumpOptions {
  std::string file;
  std::string format = "hex";
  uint32_t bits = 8;
  uint32_t count = 0;  // 0: not given
  uint64_t skip = 0;
  uint64_t length = 0;
  bool haveCount = false;
  bool haveLength = false;
};

// QVDisplayVector's size selector for an element width in bits.
uint32_t SizeSelector(uint32_t bits) { return bits == 32 ? 1u : bits == 16 ? 2u : 3u; }

// QVDisplayVector's format selector for a format name (already checked).
uint32_t FormatSelector(const std::string& name) { return name == "bin" ? 3u : name == "dec" ? 2u : 1u; }

int RunDump(const DumpOptions& options) {
  const uint32_t bytesPerValue = options.bits / 8;
  // The values wanted: --count of them, no more than --length bytes hold.
  uint64_t values = options.haveCount ? options.count : options.haveLength ? UINT32_MAX : kDefaultCount;
  if (options.haveLength && options.length / bytesPerValue < values) values = options.length / bytesPerValue;

  InputFile input;
  std::string error;
  const auto fail = [&options, &error]() {
    std::fprintf(stderr, "orbo dump: %s: %s\n", options.file.c_str(), error.c_str());
    return kExitFailure;
  };
  if (!input.Open(options.file, error)) return fail();
  if (input.Skip(options.skip, error) < 0) return fail();
  // Read in an aligned buffer: the dump reads whole 16- and 32-bit values.
  // It grows as the bytes arrive, so a short input costs only what it holds.
  std::vector<uint32_t> aligned;
  uint64_t bytes = 0;
  const uint64_t wanted = values * bytesPerValue;
  constexpr std::size_t kBlockWords = 1 << 14;
  while (bytes < wanted) {
    const uint64_t step = std::min<uint64_t>(wanted - bytes, kBlockWords * 4);
    aligned.resize(static_cast<std::size_t>((bytes + step + 3) / 4));
    const long long n =
        input.ReadFull(reinterpret_cast<char*>(aligned.data()) + bytes, static_cast<std::size_t>(step), error);
    if (n < 0) return fail();
    bytes += static_cast<uint64_t>(n);
    if (static_cast<uint64_t>(n) < step) break;
  }
  const auto shown = static_cast<uint32_t>(bytes / bytesPerValue);

  const Text16 caption = FromUtf8(options.file + ":");
  ChannelToStdout toStdout;
  OssirU_SetActive(kDumpUser, kDumpLevel, 1);
  QVDisplayVector(caption.c_str(), kDumpUser, kDumpLevel, aligned.data(), shown, FormatSelector(options.format),
                  SizeSelector(options.bits));
  return kExitSuccess;
}

}  // namespace

void AddDumpCommand(CLI::App& app, int* pStatus) {
  auto options = std::make_shared<DumpOptions>();
  CLI::App* command = app.add_subcommand("dump", "Print a file's first values with QVDisplayVector");
  command->footer(
      "Prints the file's name and its values of SIZE bits (machine byte order) as one line of the debug-print\n"
      "channel, exactly as QVDisplayVector formats it: 16 values from the start unless --count, --length or\n"
      "--skip say otherwise. With --length and no --count, every value within the length is printed. An input\n"
      "shorter than that is printed whole; bytes that do not fill a last value are left out. Standard input is\n"
      "read from where its descriptor stands.");
  command->add_option("FILE", options->file, "File to read; - is standard input")->required()->type_name("");
  command->add_option("--format", options->format, "How to print each value: hex, dec or bin")
      ->transform(CLI::IsMember({"hex", "dec", "bin"}, CLI::ignore_case).description(""))
      ->type_name("hex|dec|bin")
      ->default_str("hex");
  command->add_option("--size", options->bits, "Bits per value")
      ->check(CLI::IsMember({8u, 16u, 32u}).description(""))
      ->type_name("8|16|32")
      ->default_str("8");
  CLI::Option* count = command->add_option("--count,-n", options->count, "Number of values to print (default 16)")
                           ->check(WholeNumberValidator(UINT32_MAX))
                           ->type_name("N");
  command->add_option("--skip,-s", options->skip, "Bytes to pass over first, as xxd -s does")
      ->check(WholeNumberValidator(UINT64_MAX))
      ->type_name("BYTES");
  CLI::Option* length =
      command->add_option("--length,-l", options->length, "Print no more than this many bytes, as xxd -l does")
          ->check(WholeNumberValidator(UINT64_MAX))
          ->type_name("BYTES");
  command->callback([options, pStatus, count, length]() {
    options->haveCount = count->count() > 0;
    options->haveLength = length->count() > 0;
    *pStatus = RunDump(*options);
  });
}

}  // namespace orbo
