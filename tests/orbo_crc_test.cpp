// Tests of orbo crc: inputs of every kind and length, read in constant
// memory, give the library's CRC of their bytes; -c checks such lines.
#include <OrboDaredi/OrboDaredi.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "orbo/OrboCliFixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace orbotest;

std::string Line(uint32_t crc, const std::string& name) {
  char line[128];
  std::snprintf(line, sizeof line, "%08X  crc16 %04X  crc15 %04X  ", crc, crc & 0xFFFFu, crc >> 17);
  return line + name + "\n";
}

std::string LibraryLine(const std::string& bytes, const std::string& name) {
  return Line(QV_GetCRC1615(bytes.data(), static_cast<uint32_t>(bytes.size())), name);
}

// One MSB-first CRC, bit by bit, with no table and no shortcut: the oracle.
class BitwiseCrc {
 public:
  BitwiseCrc(uint32_t generator, unsigned width) : m_generator(generator), m_width(width) {}

  uint32_t Step(uint32_t crc, unsigned bit) const {
    const unsigned feedback = ((crc >> (m_width - 1)) & 1u) ^ bit;
    crc = (crc << 1) & Mask();
    return feedback != 0 ? crc ^ m_generator : crc;
  }
  uint32_t Bytes(uint32_t crc, const std::string& bytes) const {
    for (const char c : bytes) {
      for (int bit = 7; bit >= 0; --bit) crc = Step(crc, (static_cast<unsigned char>(c) >> bit) & 1u);
    }
    return crc;
  }
  // count zero bytes, as a power of the matrix of one zero-bit step (its
  // columns are the steps of the unit vectors), squared bit by bit of 8 * count.
  uint32_t Zeros(uint32_t crc, uint64_t count) const {
    std::vector<uint32_t> power(m_width);
    std::vector<uint32_t> step(m_width);
    for (unsigned i = 0; i < m_width; ++i) {
      power[i] = 1u << i;  // the identity
      step[i] = Step(1u << i, 0);
    }
    const auto apply = [this](const std::vector<uint32_t>& matrix, uint32_t vector) {
      uint32_t out = 0;
      for (unsigned i = 0; i < m_width; ++i) {
        if ((vector >> i) & 1u) out ^= matrix[i];
      }
      return out;
    };
    for (uint64_t bits = count * 8; bits != 0; bits >>= 1) {
      if (bits & 1u) {
        for (uint32_t& column : power) column = apply(step, column);
      }
      std::vector<uint32_t> squared(m_width);
      for (unsigned i = 0; i < m_width; ++i) squared[i] = apply(step, step[i]);
      step = squared;
    }
    return apply(power, crc);
  }

 private:
  uint32_t Mask() const { return (1u << m_width) - 1; }
  uint32_t m_generator;
  unsigned m_width;
};

const BitwiseCrc kCrc16(0x1021, 16);
const BitwiseCrc kCrc15(0x0123, 15);

TEST_F(OrboCli, CrcOfInputsOfSeveralBlocksEqualsTheLibrarysCrcOfTheWhole) {
  std::vector<std::string> args{"crc"};
  std::string expected;
  // Around orbo's block of 64 KiB, and many blocks with a short last one.
  for (const std::size_t size :
       {std::size_t{65535}, std::size_t{65536}, std::size_t{65537}, (std::size_t{3} << 20) + 7}) {
    const std::string name = "data" + std::to_string(size);
    const std::string bytes = Bytes(size, static_cast<uint32_t>(size));
    WriteFile(Path(name), bytes);
    args.push_back(name);
    expected += LibraryLine(bytes, name);
  }
  const RunResult result = Run(args);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, expected);
  // The same from a pipe, which delivers the bytes in pieces of its own size.
  const std::string bytes = Bytes((std::size_t{3} << 20) + 7, 11);
  EXPECT_EQ(RunWithPipe({"crc", "-"}, bytes).out, LibraryLine(bytes, "-"));
}

TEST_F(OrboCli, CrcReadsStandardInputFromWhereItsDescriptorStands) {
  const std::string bytes = Bytes(100000, 12);
  WriteFile(Path("data"), bytes);
  RunSetup setup;
  setup.stdinFile = Path("data").string();
  setup.stdinOffset = 777;
  const RunResult result = Run({"crc", "-"}, setup);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, LibraryLine(bytes.substr(777), "-"));
}

TEST_F(OrboCli, CrcReadsFilesWhoseSizeSaysNothing) {
  // /proc reports a size of 0 and /sys one of a page, whatever they hold.
  int checked = 0;
  for (const char* path : {"/proc/version", "/proc/self/cmdline", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) continue;  // not readable in this container
    ++checked;
    const RunResult result = Run({"crc", path});
    EXPECT_EQ(result.status, 0) << path << ": " << result.err;
    if (std::string(path) == "/proc/self/cmdline") {
      // orbo's own command line, as the kernel shows it.
      const std::string own =
          OrboPath() + std::string(1, '\0') + "crc" + std::string(1, '\0') + path + std::string(1, '\0');
      EXPECT_EQ(result.out, LibraryLine(own, path));
    } else {
      EXPECT_EQ(result.out, LibraryLine(bytes, path));
    }
  }
  if (checked == 0) GTEST_SKIP() << "neither /proc nor /sys is readable here";
}

TEST_F(OrboCli, CrcReadsAStreamInConstantMemory) {
  if (BuiltWithSanitizers()) GTEST_SKIP() << "sanitizers reserve more address space than the limit";
  // A pattern of an odd length, repeated: random enough, and quick to make.
  const std::string pattern = Bytes((std::size_t{1} << 20) + 17, 13);
  std::string bytes;
  while (bytes.size() < (std::size_t{160} << 20)) bytes += pattern;
  RunSetup setup;
  setup.stdinPipe = bytes;
  setup.addressSpaceLimit = std::size_t{96} << 20;  // less than the stream
  const RunResult result = Run({"crc", "-"}, setup);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, LibraryLine(bytes, "-"));
}

TEST_F(OrboCli, CrcBeyondFourGiBOfASparseFileMatchesABitwiseReference) {
  // 4 GiB and a few bytes: data, a hole of zeros, data. The hole costs no
  // disk and, since the zeros are combined rather than read, little time.
  const std::string head = "head of a long file";
  const std::string tail = "and its tail";
  const uint64_t tailAt = (uint64_t{4} << 30) + 3;
  {
    const int fd = open(Path("sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(tailAt)), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  struct stat info;
  ASSERT_EQ(stat(Path("sparse").c_str(), &info), 0);
  if (info.st_blocks * 512 > (1 << 20)) GTEST_SKIP() << "this file system keeps no sparse files";

  const uint64_t zeros = tailAt - head.size();
  const uint32_t crc16 = kCrc16.Bytes(kCrc16.Zeros(kCrc16.Bytes(0, head), zeros), tail);
  const uint32_t crc15 = kCrc15.Bytes(kCrc15.Zeros(kCrc15.Bytes(0, head), zeros), tail);
  const RunResult result = Run({"crc", "sparse"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, Line(crc15 << 17 | crc16, "sparse"));
}

TEST_F(OrboCli, BitwiseReferenceAgreesWithTheLibrary) {
  // The oracle of the sparse file, itself checked where the library reaches.
  const std::string bytes = "123456789" + std::string(1000, '\0') + Bytes(333, 14);
  const std::string front = bytes.substr(0, 9);
  const std::string back = bytes.substr(1009);
  const uint32_t crc16 = kCrc16.Bytes(kCrc16.Zeros(kCrc16.Bytes(0, front), 1000), back);
  const uint32_t crc15 = kCrc15.Bytes(kCrc15.Zeros(kCrc15.Bytes(0, front), 1000), back);
  EXPECT_EQ(crc15 << 17 | crc16, QV_GetCRC1615(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(kCrc15.Bytes(0, front) << 17 | kCrc16.Bytes(0, front), 0x0D2831C3u);
}

TEST_F(OrboCli, CrcCheckModeReportsEachFileAndFailsOnAMismatch) {
  WriteFile(Path("a"), "first");
  WriteFile(Path("b"), Bytes(5000, 15));
  const RunResult listed = Run({"crc", "a", "b"});
  ASSERT_EQ(listed.status, 0);
  WriteFile(Path("list"), listed.out);

  const RunResult good = Run({"crc", "-c", "list"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "a: OK\nb: OK\n");
  EXPECT_EQ(good.err, "");
  EXPECT_EQ(RunWithStdin({"crc", "--check", "-"}, Path("list").string()).out, "a: OK\nb: OK\n");

  WriteFile(Path("b"), "changed");
  fs::remove(Path("a"));
  const RunResult bad = Run({"crc", "-c", "list"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "a: FAILED open or read\nb: FAILED\n");
  EXPECT_THAT(bad.err, HasSubstr("1 computed CRC(s) did NOT match"));
  EXPECT_THAT(bad.err, HasSubstr("1 listed file(s) could not be read"));

  WriteFile(Path("junk"), "not a crc line\n");
  const RunResult junk = Run({"crc", "-c", "junk"});
  EXPECT_EQ(junk.status, 1);
  EXPECT_THAT(junk.err, HasSubstr("junk: no properly formatted CRC lines found"));
}

// Checks of lists, starting from the list of two files a and b.
class OrboCrcCheck : public OrboCli {
 protected:
  std::string ListOfTwoFiles() {
    WriteFile(Path("a"), "first");
    WriteFile(Path("b"), Bytes(5000, 16));
    const RunResult listed = Run({"crc", "a", "b"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    return listed.out;
  }
};

TEST_F(OrboCrcCheck, CountsALineWithDamagedDigitsAsFailed) {
  const std::string list = ListOfTwoFiles();
  const std::size_t lineB = list.find('\n') + 1;
  struct Case {
    const char* what;
    std::size_t at;  // in b's line
    char digit;
  };
  // Each digit field in turn: every one repeats bits of another.
  const Case cases[] = {{"the value's first digit", 0, 'X'},  {"the value's last digit", 7, 'X'},
                        {"a digit of the 16-bit CRC", 18, 'X'}, {"a digit of the 15-bit CRC", 30, 'X'},
                        {"no hexadecimal digit", 3, 'g'}};
  for (const bool fileChanged : {false, true}) {
    WriteFile(Path("b"), fileChanged ? "changed" : Bytes(5000, 16));
    for (const Case& c : cases) {
      std::string damaged = list;
      char& digit = damaged[lineB + c.at];
      // Another hexadecimal digit, unless the case asks for a letter that is none.
      digit = c.digit != 'X' ? c.digit : digit == '0' ? '1' : '0';
      WriteFile(Path("list"), damaged);
      const RunResult result = Run({"crc", "-c", "list"});
      EXPECT_EQ(result.status, 1) << c.what << (fileChanged ? ", file changed" : "");
      EXPECT_EQ(result.out, "a: OK\nb: FAILED\n") << c.what;
      EXPECT_THAT(result.err, HasSubstr("list: 2: the CRC digits are damaged")) << c.what;
      EXPECT_THAT(result.err, Not(HasSubstr("improperly formatted"))) << c.what;
    }
  }
}

TEST_F(OrboCrcCheck, OptionsWorkAsSha256sumsDo) {
  const std::string list = ListOfTwoFiles();
  WriteFile(Path("good"), list);
  WriteFile(Path("junk"), list + "not a CRC line\n");
  WriteFile(Path("bad"), list);
  WriteFile(Path("b"), "changed");
  WriteFile(Path("badjunk"), list + "not a CRC line\n");
  const std::string bad = "a: OK\nb: FAILED\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    const char* err;  // a part of standard error, or "" for none at all
  };
  const Case cases[] = {
      {{"crc", "-c", "bad"}, 1, bad, "1 computed CRC(s) did NOT match"},
      {{"crc", "-c", "--quiet", "bad"}, 1, "b: FAILED\n", "1 computed CRC(s) did NOT match"},
      {{"crc", "-c", "--status", "bad"}, 1, "", ""},
      {{"crc", "-c", "--status", "badjunk"}, 1, "", ""},
      // A line that is no CRC line only warns, unless --strict.
      {{"crc", "-c", "junk"}, 1, bad, "1 line(s) are improperly formatted"},
      {{"crc", "-c", "-w", "junk"}, 1, bad, "junk: 3: improperly formatted CRC line"},
      {{"crc", "-c", "--strict", "bad"}, 1, bad, "did NOT match"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, c.status) << c.args[2];
    EXPECT_EQ(result.out, c.out) << c.args[2];
    if (std::string(c.err).empty()) {
      EXPECT_EQ(result.err, "") << c.args[2];
    } else {
      EXPECT_THAT(result.err, HasSubstr(c.err)) << c.args[2];
    }
  }
  WriteFile(Path("b"), Bytes(5000, 16));
  WriteFile(Path("goodjunk"), list + "not a CRC line\n");
  for (const auto& [args, status] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{"crc", "-c", "goodjunk"}, 0},
           {{"crc", "-c", "--strict", "goodjunk"}, 1},
           {{"crc", "-c", "--status", "good"}, 0},
           {{"crc", "--strict", "a"}, 2},
           {{"crc", "--status", "a"}, 2}}) {
    const RunResult result = Run(args);
    EXPECT_EQ(result.status, status) << args[1] << " " << args[2];
    if (status == 2) {
      EXPECT_THAT(result.err, HasSubstr("orbo crc: " + args[1] + " is meaningful only with -c"));
    }
  }
  EXPECT_EQ(Run({"crc", "-c", "--status", "good"}).out, "");
}

TEST_F(OrboCli, CrcEscapesNamesAsSha256sumDoesAndReadsThemBack) {
  struct Case {
    std::string name;
    std::string written;  // the line's start and the name as written
  };
  const Case cases[] = {
      {"new\nline", "\\new\\nline"},
      {"carriage return\r", "\\carriage return\\r"},
      {"back\\slash", "\\back\\\\slash"},
      {"plain name", "plain name"},
  };
  std::vector<std::string> args{"crc"};
  std::string expected;
  std::string checked;
  for (const Case& c : cases) {
    WriteFile(Path(c.name), c.name + " holds this");
    args.push_back(c.name);
    const std::string line = LibraryLine(c.name + " holds this", "");
    expected += (c.written[0] == '\\' ? "\\" : "") + line.substr(0, line.size() - 1) +
                (c.written[0] == '\\' ? c.written.substr(1) : c.written) + "\n";
    checked += c.written + ": OK\n";
  }
  const RunResult listed = Run(args);
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, expected);
  WriteFile(Path("list"), listed.out);
  const RunResult check = Run({"crc", "-c", "list"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, checked);
  // An escape that FormatCrcLine never writes is no CRC line.
  WriteFile(Path("odd"), "\\" + LibraryLine("", "bad\\escape"));
  EXPECT_THAT(Run({"crc", "-c", "odd"}).err, HasSubstr("no properly formatted CRC lines"));
}

TEST_F(OrboCli, CrcWritesEachLineAsSoonAsItIsKnown) {
  WriteFile(Path("first"), "done before the pipe");
  // The second input is a pipe that stays open: orbo waits on it.
  Started started = Start({"crc", "first", "-"});
  ASSERT_GT(started.pid, 0);
  const std::string line = LibraryLine("done before the pipe", "first");
  std::string shown;
  for (int waited = 0; waited < 200 && shown != line; ++waited) {
    usleep(50000);
    shown = ReadFile(started.outPath);
  }
  EXPECT_EQ(shown, line);
  ASSERT_EQ(kill(started.pid, SIGTERM), 0);
  const RunResult result = Finish(started);
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_EQ(result.out, line);
}

}  // namespace
