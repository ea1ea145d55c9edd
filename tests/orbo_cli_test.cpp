// Tests of the orbo command-line host: each command is run as a separate
// process and its output is checked against the library's own results.
#include <OrboDaredi/OrboDaredi.h>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "orbo/OrboCliFixture.h"

namespace {

using ::testing::HasSubstr;
using namespace orbotest;

// Checks orbo by its exit status, standard output and standard error, with a new process for each
// run. For crc and dump the expected text is not stored but computed: CrcLine and LibraryDump call
// the library inside the test process, and the result is compared whole with what orbo printed.
// Input files are written into the fixture's working folder, many from Bytes with a fixed seed, so
// a failure can be repeated. OtherEntries then shows whether orbo left a file behind. The statuses
// expected are 0 for success, 1 for an operation that failed and 2 for a command line that was
// refused.
std::string CrcLine(const std::string& bytes, const std::string& name) {
  const uint32_t crc = QV_GetCRC1615(bytes.data(), static_cast<uint32_t>(bytes.size()));
  char line[128];
  std::snprintf(line, sizeof line, "%08X  crc16 %04X  crc15 %04X  ", crc, crc & 0xFFFFu, crc >> 17);
  return line + name + "\n";
}

// --- orbo crc -------------------------------------------------------------

TEST_F(OrboCli, CrcOfEachFileEqualsTheLibrarysCrcOfItsBytes) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The sizes run from no bytes at all through a single byte and an odd length to 2u << 20, which
  // is 2097152 bytes.
  const Case cases[] = {
      {"empty", ""},
      {"check", "123456789"},
      {"ff", std::string(1, '\xFF')},
      {"zeros", std::string(4096, '\0')},
      {"odd-size", Bytes(70001, 1)},
      {"two-mib", Bytes(2u << 20, 2)},
  };
  std::vector<std::string> args{"crc"};
  std::vector<std::string> names;
  std::string expected;
  // Arguments and expected lines are built in the same pass, so the comparison also requires orbo
  // to print the files in the order they were given.
  for (const Case& c : cases) {
    WriteFile(Path(c.name), c.bytes);
    args.push_back(c.name);
    names.push_back(c.name);
    expected += CrcLine(c.bytes, c.name);
  }
  const RunResult result = Run(args);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  // Only the input files may be in the folder, so crc must not create any.
  EXPECT_THAT(OtherEntries(names), ::testing::IsEmpty());
  // The check value of the library, as a host sees it.
  EXPECT_THAT(result.out, HasSubstr("0D2831C3  crc16 31C3  crc15 0694  check\n"));
}

TEST_F(OrboCli, CrcReadsStandardInputFromAFileAndFromAPipe) {
  const std::string bytes = Bytes(300000, 3);
  WriteFile(Path("data"), bytes);
  // Path gives a name that holds wherever the child opens it; the printed name stays "-", as the
  // next check requires.
  const RunResult fromFile = RunWithStdin({"crc", "-"}, Path("data").string());
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromFile.out, CrcLine(bytes, "-"));
  // 300000 bytes are more than a Linux pipe holds by default (65536), so orbo must go on reading
  // until end of file and cannot rely on one read.
  const RunResult fromPipe = RunWithPipe({"crc", "-"}, bytes);
  EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
  EXPECT_EQ(fromPipe.out, CrcLine(bytes, "-"));
}

TEST_F(OrboCli, CrcNamesTheFileItCannotReadAndGoesOnWithTheOthers) {
  fs::create_directory(Path("folder"));
  WriteFile(Path("good"), "abc");
  // The readable file stands between the two that fail, so its line proves that orbo went on after
  // the first error, and the message about missing that it went on after the good one.
  const RunResult result = Run({"crc", "folder", "good", "missing"});
  EXPECT_NE(result.status, 0);
  // Whole equality, so a failed file may not leave even a partial line on standard output.
  EXPECT_EQ(result.out, CrcLine("abc", "good"));
  EXPECT_THAT(result.err, HasSubstr("orbo crc: folder: Is a directory"));
  EXPECT_THAT(result.err, HasSubstr("orbo crc: missing: No such file or directory"));
}

TEST_F(OrboCli, CrcNamesAnUnreadableFile) {
  WriteFile(Path("secret"), "abc");
  fs::permissions(Path("secret"), fs::perms::none);
  // Root can read a file whatever its mode, so the refusal cannot be provoked and the test is
  // skipped.
  if (access(Path("secret").c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads every file";
  const RunResult result = Run({"crc", "secret"});
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, HasSubstr("orbo crc: secret: Permission denied"));
}

// --- orbo guid ------------------------------------------------------------

TEST_F(OrboCli, GuidReadsTheReadingLayoutAndWritesItBack) {
  const RunResult result = Run({"guid", "00112233-4455-6677-88-99-aa-bb-cc-dd-ee-ff"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The input separates each of the last eight bytes and uses lower case; the output joins them
  // into groups of 4 and 12 digits in upper case.
  EXPECT_EQ(result.out, "00112233-4455-6677-8899-AABBCCDDEEFF\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(OrboCli, GuidReadsTheStandardLayoutAsWellAsTheLibrarysOwnAndRefusesAnyOther) {
  const char* const same = "00112233-4455-6677-8899-AABBCCDDEEFF\n";
  // Four spellings of one GUID: the standard layout in both cases, and the layout with single
  // bytes set apart, once with dashes and once with spaces. They must all print the same line.
  for (const char* text :
       {"00112233-4455-6677-8899-AABBCCDDEEFF", "00112233-4455-6677-8899-aabbccddeeff",
        "00112233-4455-6677-88-99-aa-bb-cc-dd-ee-ff", "00112233 4455 6677 88 99 AA BB CC DD EE FF"}) {
    const RunResult result = Run({"guid", text});
    EXPECT_EQ(result.status, 0) << text << ": " << result.err;
    EXPECT_EQ(result.out, same) << text;
    EXPECT_EQ(result.err, "") << text;
  }
  // A new GUID reads back as itself.
  const RunResult made = Run({"guid"});
  ASSERT_EQ(made.status, 0);
  // 32 digits and 4 dashes make 36 characters, which leaves the line end out of the argument.
  const std::string text = made.out.substr(0, 36);
  EXPECT_EQ(Run({"guid", text}).out, made.out);

  // Near misses as well as plain nonsense: one digit too few, one too many, braces around it, the
  // first dash one place early with the digit count unchanged, and a G as the last digit.
  for (const char* bad : {"zzzz", "", "00112233-4455-6677-8899-AABBCCDDEEF", "00112233-4455-6677-8899-AABBCCDDEEFF0",
                          "{00112233-4455-6677-8899-AABBCCDDEEFF}", "0011223-34455-6677-8899-AABBCCDDEEFF",
                          "00112233-4455-6677-8899-AABBCCDDEEFG"}) {
    const RunResult result = Run({"guid", bad});
    EXPECT_EQ(result.status, 2) << bad;
    EXPECT_EQ(result.out, "") << bad;
    EXPECT_THAT(result.err, HasSubstr("is not a GUID")) << bad;
  }
}

// True for one line XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX of upper-case
// hexadecimal digits, Y one of 8, 9, A, B: a version 4 GUID of RFC 4122.
bool IsVersion4GuidLine(const std::string& line) {
  // In the pattern x stands for any digit and y for the restricted one; every other character, the
  // 4, the dashes and the line end included, must match itself.
  const std::string shape = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx\n";
  // Checked first, so that line[i] stays in range in the loop and a second line or a missing line
  // end is refused.
  if (line.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = line[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (shape[i] == 'x' && !hex) return false;
    // 8, 9, A and B are the digits whose top two bits are 10, the variant mark of RFC 4122.
    if (shape[i] == 'y' && std::string("89AB").find(c) == std::string::npos) return false;
    if (shape[i] != 'x' && shape[i] != 'y' && c != shape[i]) return false;
  }
  return true;
}

TEST_F(OrboCli, GuidWithoutTextMakesANewRandomGuid) {
  const RunResult first = Run({"guid"});
  const RunResult second = Run({"guid"});
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(IsVersion4GuidLine(first.out)) << first.out;
  EXPECT_TRUE(IsVersion4GuidLine(second.out)) << second.out;
  // Two runs must differ, which a fixed value of the right shape would not pass.
  EXPECT_NE(first.out, second.out);
}

// --- orbo dump ------------------------------------------------------------

// What QVDisplayVector prints for the values, as the channel hands it over.
std::string LibraryDump(const std::string& caption, const std::string& bytes, uint32_t count, uint32_t format,
                        uint32_t size) {
  // Static because the sink is a plain function without captures, which can still reach a static
  // variable. It is cleared on each call, as it keeps the text of the last one.
  static std::string collected;
  collected.clear();
  OssirU_SetSink(
      [](void*, uint32_t, uint32_t, const QVWCHAR* text) {
        // Text arrives in wide characters and is narrowed one by one, which keeps it intact as
        // long as it is ASCII. Pieces are appended, so a dump may come in several calls.
        for (const QVWCHAR* p = text; *p != 0; ++p) collected.push_back(static_cast<char>(*p));
      },
      nullptr);
  // Words instead of bytes give the 4-byte alignment that 32-bit values need. The extra word takes
  // the remainder and keeps data() usable for no bytes: 23 bytes give 23 / 4 + 1 = 6 words, or 24
  // bytes.
  std::vector<uint32_t> aligned(bytes.size() / 4 + 1);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  const std::basic_string<QVWCHAR> wide(caption.begin(), caption.end());
  QVDisplayVector(wide.c_str(), 1, 1, aligned.data(), count, format, size);
  // The sink is set for the whole process, so it is taken off again before the text is returned.
  OssirU_SetSink(nullptr, nullptr);
  return collected;
}

TEST_F(OrboCli, DumpPrintsTheFirstValuesThroughTheVectorDump) {
  const std::string bytes = Bytes(23, 4);
  WriteFile(Path("data.bin"), bytes);
  struct Case {
    const char* format;
    uint32_t formatSelector;
    const char* bits;
    uint32_t sizeSelector;
    uint32_t bytesPerValue;
  };
  // All nine pairs of format and width. The selectors are the library's: 1, 2 and 3 for hex, dec
  // and bin, and 3, 2 and 1 for 8, 16 and 32 bits, so the size selector falls as the width grows.
  const Case cases[] = {
      {"hex", 1, "8", 3, 1},  {"dec", 2, "8", 3, 1},  {"bin", 3, "8", 3, 1},
      {"hex", 1, "16", 2, 2}, {"dec", 2, "16", 2, 2}, {"bin", 3, "16", 2, 2},
      {"hex", 1, "32", 1, 4}, {"dec", 2, "32", 1, 4}, {"bin", 3, "32", 1, 4},
  };
  for (const Case& c : cases) {
    for (uint32_t count : {0u, 3u, 100u}) {
      // Values past the end of the file are not printed; nor is a last, partial one.
      const uint32_t shown = std::min<uint32_t>(count, 23 / c.bytesPerValue);
      const RunResult result =
          Run({"dump", "data.bin", "--format", c.format, "--size", c.bits, "--count", std::to_string(count)});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out, LibraryDump("data.bin:", bytes, shown, c.formatSelector, c.sizeSelector))
          << c.format << " " << c.bits << " " << count;
    }
  }
  EXPECT_THAT(OtherEntries({"data.bin"}), ::testing::IsEmpty());
}

TEST_F(OrboCli, DumpDefaultsToSixteenBytesInHexadecimal) {
  const std::string bytes = Bytes(40, 5);
  WriteFile(Path("data.bin"), bytes);
  const RunResult result = Run({"dump", "data.bin"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The file holds 40 bytes, more than the default shows, so a dump of the whole file would fail
  // here.
  EXPECT_EQ(result.out, LibraryDump("data.bin:", bytes, 16, 1, 3));
}

TEST_F(OrboCli, DumpSkipsAndLimitsItsBytesAsXxdDoes) {
  const std::string bytes = Bytes(100, 6);
  WriteFile(Path("data.bin"), bytes);
  struct Case {
    std::vector<std::string> options;
    std::size_t skip;
    uint32_t count;  // values of 16 bits
  };
  // Counts are in 16-bit values while skip and length are in bytes. A length of 7 gives 7 / 2 = 3
  // values, and a length of 40 gives 20, more than the 16 shown when no limit is named. Skipping
  // 90 of 100 bytes leaves 10, so 5 values.
  const Case cases[] = {
      {{"--skip", "10"}, 10, 16},
      {{"-s", "10", "-l", "7"}, 10, 3},            // a last, partial value is left out
      {{"--length", "40"}, 0, 20},                  // every value within the length
      {{"--length", "40", "--count", "5"}, 0, 5},   // the smaller limit
      {{"--skip", "90", "--count", "50"}, 90, 5},   // to the end of the file
      {{"--skip", "1000"}, 1000, 0},                // past the end: nothing
      {{"--length", "0"}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"dump", "data.bin", "--size", "16"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // substr throws for a start beyond the end, so the case that skips 1000 of 100 bytes needs its
    // own empty string.
    const std::string slice = c.skip < bytes.size() ? bytes.substr(c.skip) : "";
    const RunResult result = Run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    // The message reads two options, so every case must have at least two.
    EXPECT_EQ(result.out, LibraryDump("data.bin:", slice, c.count, 1, 2)) << c.options[0] << " " << c.options[1];
  }
  // Standard input is dumped from where its descriptor stands, and skips on from there.
  RunSetup atOffset;
  atOffset.stdinFile = Path("data.bin").string();
  atOffset.stdinOffset = 5;
  const RunResult fromOffset = Run({"dump", "-", "--skip", "3", "--count", "4"}, atOffset);
  EXPECT_EQ(fromOffset.status, 0) << fromOffset.err;
  // The descriptor stands at 5 and 3 more bytes are skipped, so the dump starts at byte 8; a skip
  // counted from the start of the file would begin at 3.
  EXPECT_EQ(fromOffset.out, LibraryDump("-:", bytes.substr(8), 4, 1, 3));
  // Standard input cannot seek when it is a pipe: the bytes are read past.
  const RunResult piped = RunWithPipe({"dump", "-", "--skip", "33", "--length", "8"}, bytes);
  EXPECT_EQ(piped.status, 0) << piped.err;
  // Bytes 33 to 40. A length of 8 with the default width of one byte gives 8 values.
  EXPECT_EQ(piped.out, LibraryDump("-:", bytes.substr(33), 8, 1, 3));
}

TEST_F(OrboCli, DumpReadsFilesWhoseSizeSaysNothing) {
  // Files under /proc report a size of 0 though they have content, so a reader that trusts the
  // size would dump nothing. The test reads the same text itself for comparison.
  std::ifstream file("/proc/version", std::ios::binary);
  if (!file) GTEST_SKIP() << "no /proc here";
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const RunResult result = Run({"dump", "/proc/version", "--count", "12"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, LibraryDump("/proc/version:", bytes, 12, 1, 3));
}

TEST_F(OrboCli, DumpErrorsNameTheFileOrTheArgument) {
  fs::create_directory(Path("folder"));
  WriteFile(Path("data.bin"), "abcd");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // File errors are matched with their full text, while a refused argument need only be named by
  // its option.
  const Case cases[] = {
      {{"dump", "missing.bin"}, "orbo dump: missing.bin: No such file or directory"},
      {{"dump", "folder"}, "orbo dump: folder: Is a directory"},
      {{"dump", "data.bin", "--size", "24"}, "--size"},
      {{"dump", "data.bin", "--format", "oct"}, "--format"},
      {{"dump", "data.bin", "--count", "-1"}, "--count"},
  };
  for (const Case& c : cases) {
    // Only a status other than 0 is asked for here; the exact values are checked in
    // UsageErrorsExitWithTwoAndFailedOperationsWithOne.
    const RunResult result = Run(c.args);
    EXPECT_NE(result.status, 0) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
}

// --- orbo demo and the command line as a whole ----------------------------

TEST_F(OrboCli, DemoShowsEveryServiceAndWritesNoFile) {
  const RunResult result = Run({"demo"});
  EXPECT_EQ(result.status, 0) << result.err;
  for (const char* heading :
       {"== Aggregated timers ==", "== Step timers ==", "== Pointer vector ==", "== Source list ==",
        "== Vector dump ==", "== Dual CRC ==", "== Sample conversion ==", "== Byte shuffle and bit index ==",
        "== Multi-strings ==", "== GUID text ==", "== Guard pages =="}) {
    EXPECT_THAT(result.out, HasSubstr(heading));
  }
  // Channel text as the library formats it, its own line ends included.
  EXPECT_THAT(result.out, HasSubstr("CQVMess----"));
  EXPECT_THAT(result.out, HasSubstr("CQVSrcList::Display() -> Video\r\n"));
  // Four 16-bit values in binary, each byte set off by a colon: 0x0001, 0x00FF, 0x1234 and 0xFFFF.
  EXPECT_THAT(result.out,
              HasSubstr("bin: 00000000:00000001 00000000:11111111 00010010:00110100 11111111:11111111\r\n"));
  // The same check value that the crc test expects for the nine digits.
  EXPECT_THAT(result.out, HasSubstr("QV_GetCRC1615(\"123456789\", 9) = 0D2831C3"));
  EXPECT_THAT(result.out, HasSubstr("the overrun was caught"));
  EXPECT_THAT(result.out, HasSubstr("the same GUID"));
  // No names are passed, so the folder must still be completely empty.
  EXPECT_THAT(OtherEntries({}), ::testing::IsEmpty());
}

TEST_F(OrboCli, EveryCommandHasHelp) {
  for (const char* command : {"", "demo", "crc", "convert", "guid", "dump"}) {
    std::vector<std::string> args;
    // The empty name stands for orbo without a command: the argument is left out, not passed as an
    // empty string.
    if (*command != 0) args.push_back(command);
    args.push_back("--help");
    const RunResult result = Run(args);
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_THAT(result.out, HasSubstr("Usage: ")) << command;
    EXPECT_THAT(result.out, HasSubstr(std::string("orbo ") + command)) << command;
  }
}

// "orbo crc" for a command line that names the command crc, else "orbo".
std::string Speaker(const std::vector<std::string>& args) {
  // Only an exact match in the first place counts, so {"frobnicate"}, {"--version"} and an empty
  // list all give "orbo".
  for (const char* command : {"demo", "crc", "convert", "guid", "dump"}) {
    if (!args.empty() && args[0] == command) return std::string("orbo ") + command;
  }
  return "orbo";
}

TEST_F(OrboCli, UsageErrorsExitWithTwoAndFailedOperationsWithOne) {
  fs::create_directory(Path("adir"));
  WriteFile(Path("data.bin"), "abcd");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // Status 2 means the arguments alone settle it: o.ogg is refused for its extension, whatever
  // data.bin holds. Status 1 means the file system had to be asked, as for a missing input or a
  // folder. The number cases lie just outside a limit or are malformed: 4294967296 is one more
  // than --count takes, and 1k is no plain number.
  const Case cases[] = {
      {{}, 2, "a command is required"},
      {{"frobnicate"}, 2, "frobnicate: no such command"},
      {{"-x"}, 2, "-x"},
      {{"--frobnicate"}, 2, "--frobnicate"},
      {{"crc"}, 2, "FILE"},
      {{"crc", "--bogus", "data.bin"}, 2, "--bogus"},
      {{"dump", "data.bin", "--size", "24"}, 2, "--size"},
      {{"dump", "data.bin", "--skip", "-3"}, 2, "--skip"},
      {{"convert", "--gain", "", "data.bin", "o.wav"}, 2, "--gain"},
      {{"convert", "data.bin", "o.wav", "--encoding", "pcm24"}, 2, "--encoding"},
      {{"guid", "zzzz"}, 2, "is not a GUID"},
      {{"demo", "extra"}, 2, "extra"},
      // Ranges and limits in words, not as CLI11 prints a double's range.
      {{"dump", "data.bin", "--skip", "1k"}, 2, "--skip: \"1k\" is not a whole number from 0 to 18446744073709551615\n"},
      {{"dump", "data.bin", "-n", "4294967296"}, 2, "--count: \"4294967296\" is not a whole number from 0 to 4294967295\n"},
      {{"convert", "data.bin", "o.wav", "--gain", "1e40"}, 2, "\"1e40\" is too large: a gain is a factor from"},
      {{"convert", "data.bin", "o.wav", "--gain", "800dB"}, 2, "or at most 770.6 dB"},
      // What the command line alone rules out is a usage error, however found.
      {{"convert", "data.bin", "o.ogg"}, 2, "o.ogg: libsndfile writes no file type with the extension .ogg"},
      {{"convert", "data.bin", "o.wav", "--type", "bogus"}, 2, "unknown file type \"bogus\""},
      {{"convert", "adir", "o.wav"}, 1, "orbo convert: adir: Is a directory"},
      {{"convert", "missing.wav", "o.wav"}, 1, "orbo convert: missing.wav: "},
      {{"crc", "adir"}, 1, "orbo crc: adir: Is a directory"},
      {{"dump", "missing.bin"}, 1, "orbo dump: missing.bin: No such file or directory"},
  };
  for (const Case& c : cases) {
    // A label for failure messages, made of at most the first two arguments; the tests on size
    // keep it from reading past a short list.
    const std::string shown = c.args.empty() ? "(nothing)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, c.status) << shown << ": " << result.err;
    // A refused or failed command must leave standard output empty, so that a script reading it
    // never takes an error for a result.
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_THAT(result.err, HasSubstr(c.message)) << shown;
    // Every message, CLI11's among them, says who speaks.
    EXPECT_EQ(result.err.rfind(Speaker(c.args) + ": ", 0), 0u) << shown << ": " << result.err;
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("subcommand"))) << shown;
  }
  // Several convert cases name o.wav or o.ogg as output, so this also proves that a failed
  // conversion leaves no output file.
  EXPECT_THAT(OtherEntries({"adir", "data.bin"}), ::testing::IsEmpty());
}

TEST_F(OrboCli, VersionNamesTheProgramAndTheLibrary) {
  const RunResult result = Run({"--version"});
  EXPECT_EQ(result.status, 0);
  // Adjacent literals are joined by the compiler, so ORBO_VERSION must be a string literal.
  // Program and library are expected to carry the same version.
  EXPECT_EQ(result.out, "orbo " ORBO_VERSION " (OrboDaredi " ORBO_VERSION ")\n");
}

TEST_F(OrboCli, EveryCommandFailsWhenItsResultsCannotBeWritten) {
  WriteFile(Path("data.bin"), "abcd");
  // Help and version are included because their text may be written by other code than the
  // commands' results, and it must report a failed write as well.
  const std::vector<std::vector<std::string>> commands = {
      {"crc", "data.bin"}, {"dump", "data.bin"}, {"guid"}, {"demo"}, {"--version"}, {"--help"}, {"crc", "--help"}};
  for (const std::vector<std::string>& args : commands) {
    RunSetup full;
    // Opening /dev/full succeeds and every write to it fails with ENOSPC. Short output can wait in
    // a buffer until the end, so orbo notices the failure only if it also checks the last flush.
    full.stdoutFile = "/dev/full";
    const RunResult result = Run(args, full);
    EXPECT_EQ(result.status, 1) << args[0];
    EXPECT_THAT(result.err, HasSubstr(Speaker(args) + ": standard output: No space left on device")) << args[0];
  }
}

TEST_F(OrboCli, RunningOutOfMemoryIsAClearError) {
  if (BuiltWithSanitizers()) GTEST_SKIP() << "sanitizers reserve more address space than the limit";
  RunSetup small;
  // 128 << 20 is 134217728 bytes, enough for the program to start but far below the 3000000000
  // asked for. /dev/zero never ends, so the length alone decides how much is wanted.
  small.addressSpaceLimit = std::size_t{128} << 20;
  // 3 GB of zeros asked for: more than the limit allows.
  const RunResult result = Run({"dump", "/dev/zero", "--length", "3000000000"}, small);
  // Status 1 and a message are expected, so the failed allocation must be caught; a process ended
  // by a signal would give -1.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, HasSubstr("orbo dump: out of memory"));
}

// This test links the shared library as hosts do: it sees the headers only
// under the include root, never from their source folders.
#if __has_include("QVTypes.h") || __has_include("zadavud.h") || __has_include("OssirU.h") || \
    __has_include("CQVMess.h") || __has_include("OrboDarediExport.h") || __has_include(<QVTypes.h>)
#error "a library header is reachable outside <OrboDaredi/...>"
#endif

}  // namespace
