// Tests of the orbo command-line host: each command is run as a separate
// process and its output is checked against the library's own results.
#include <OrboDaredi/OrboDaredi.h>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct RunResult {
  int status = -1;  // the exit status, or -1 when the process did not exit
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test an empty working folder, runs orbo in it and removes it.
class OrboCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orbo_cli_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  fs::path Path(const std::string& name) const { return m_dir / name; }

  // The names in the working folder, apart from the given ones.
  std::vector<std::string> OtherEntries(const std::vector<std::string>& known) const {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
      const std::string name = entry.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
  }

  // Runs orbo with args in the working folder; stdinFile, if given, becomes
  // its standard input and stdinPipe, if not empty, is written into a pipe.
  RunResult Run(const std::vector<std::string>& args, const std::string& stdinFile = "",
                const std::string& stdinPipe = "") const {
    const fs::path outPath = m_dir / ".." / (m_dir.filename().string() + ".out");
    const fs::path errPath = m_dir / ".." / (m_dir.filename().string() + ".err");
    int pipeEnds[2] = {-1, -1};
    if (!stdinPipe.empty() && pipe(pipeEnds) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(m_dir.c_str()) != 0) _exit(127);
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0) _exit(127);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      if (!stdinFile.empty()) {
        const int in = open(stdinFile.c_str(), O_RDONLY);
        if (in < 0) _exit(127);
        dup2(in, STDIN_FILENO);
      } else if (pipeEnds[0] >= 0) {
        dup2(pipeEnds[0], STDIN_FILENO);
        close(pipeEnds[1]);
      } else {
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
      }
      std::vector<char*> argv;
      std::string program = ORBO_CLI_PATH;
      argv.push_back(program.data());
      std::vector<std::string> copies(args);
      for (std::string& arg : copies) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    if (pipeEnds[0] >= 0) {
      close(pipeEnds[0]);
      std::size_t done = 0;
      while (done < stdinPipe.size()) {
        const ssize_t n = write(pipeEnds[1], stdinPipe.data() + done, stdinPipe.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(pipeEnds[1]);
    }
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
  }

  fs::path m_dir;
};

std::string Bytes(std::size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFFu);
  return bytes;
}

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
  EXPECT_THAT(OtherEntries(names), ::testing::IsEmpty());
  // The check value of the library, as a host sees it.
  EXPECT_THAT(result.out, HasSubstr("0D2831C3  crc16 31C3  crc15 0694  check\n"));
}

TEST_F(OrboCli, CrcReadsStandardInputFromAFileAndFromAPipe) {
  const std::string bytes = Bytes(300000, 3);
  WriteFile(Path("data"), bytes);
  const RunResult fromFile = Run({"crc", "-"}, Path("data").string());
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromFile.out, CrcLine(bytes, "-"));
  const RunResult fromPipe = Run({"crc", "-"}, "", bytes);
  EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
  EXPECT_EQ(fromPipe.out, CrcLine(bytes, "-"));
}

TEST_F(OrboCli, CrcNamesTheFileItCannotReadAndGoesOnWithTheOthers) {
  fs::create_directory(Path("folder"));
  WriteFile(Path("good"), "abc");
  const RunResult result = Run({"crc", "folder", "good", "missing"});
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(result.out, CrcLine("abc", "good"));
  EXPECT_THAT(result.err, HasSubstr("orbo crc: folder: Is a directory"));
  EXPECT_THAT(result.err, HasSubstr("orbo crc: missing: No such file or directory"));
}

TEST_F(OrboCli, CrcNamesAnUnreadableFile) {
  WriteFile(Path("secret"), "abc");
  fs::permissions(Path("secret"), fs::perms::none);
  if (access(Path("secret").c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads every file";
  const RunResult result = Run({"crc", "secret"});
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, HasSubstr("orbo crc: secret: Permission denied"));
}

// --- orbo convert ---------------------------------------------------------

std::vector<float> TestSignal(std::size_t samples, double amplitude) {
  std::vector<float> signal(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    signal[i] = static_cast<float>(amplitude * std::sin(static_cast<double>(i) * 0.0123));
  }
  // The edges of the scale, which the converter treats each in its own way.
  const float edges[] = {1.0f, -1.0f, 0.99998f, 0.99999f, -1.00002f, 0.0f, -0.0f, 0.5f};
  for (std::size_t i = 0; i < sizeof edges / sizeof edges[0] && i * 997 < samples; ++i) signal[i * 997] = edges[i];
  return signal;
}

void WriteWav(const fs::path& path, int subtype, int channels, const void* data, sf_count_t frames) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  if (subtype == SF_FORMAT_FLOAT) {
    EXPECT_EQ(sf_writef_float(file, static_cast<const float*>(data), frames), frames);
  } else if (subtype == SF_FORMAT_PCM_16) {
    EXPECT_EQ(sf_writef_short(file, static_cast<const int16_t*>(data), frames), frames);
  } else {
    EXPECT_EQ(sf_writef_int(file, static_cast<const int32_t*>(data), frames), frames);
  }
  sf_close(file);
}

template <typename Sample>
std::vector<Sample> ReadWav(const fs::path& path, int expectedSubtype) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (file == nullptr) return {};
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, expectedSubtype);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
  std::vector<Sample> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_count_t got = 0;
  if constexpr (std::is_same_v<Sample, float>) {
    got = sf_readf_float(file, samples.data(), info.frames);
  } else {
    got = sf_readf_short(file, samples.data(), info.frames);
  }
  EXPECT_EQ(got, info.frames);
  sf_close(file);
  return samples;
}

// The number after "label: " in orbo's report, or -1.
long long ReportValue(const std::string& report, const std::string& label) {
  const std::size_t at = report.find("\n" + label + ": ");
  if (at == std::string::npos) return -1;
  return std::atoll(report.c_str() + at + label.size() + 3);
}

struct ConvertCase {
  const char* name;
  double amplitude;
  float gain;
  int channels;
  std::size_t frames;  // more than one block of the converter, and not a multiple of it
};

class OrboConvert : public OrboCli, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(OrboConvert, RoundTripsWithTheClipCountsAndPeaksOfTheLibrary) {
  const ConvertCase& c = GetParam();
  const std::vector<float> source = TestSignal(c.frames * static_cast<std::size_t>(c.channels), c.amplitude);
  WriteWav(Path("in.wav"), SF_FORMAT_FLOAT, c.channels, source.data(), static_cast<sf_count_t>(c.frames));
  const auto count = static_cast<uint32_t>(source.size());
  char gain[32];
  std::snprintf(gain, sizeof gain, "%.9g", static_cast<double>(c.gain));

  // Float to 16 bits: the file holds what QV_FadeFloatToShort makes of the
  // samples, and the report gives its clip count and peak.
  std::vector<int16_t> shorts(count);
  uint32_t peak = 0;
  const uint32_t clipped = QV_FadeFloatToShort(source.data(), shorts.data(), count, c.gain, &peak);
  const RunResult down = Run({"convert", "in.wav", "mid.wav", "--gain", gain});
  ASSERT_EQ(down.status, 0) << down.err;
  EXPECT_EQ(ReportValue(down.out, "clipped samples"), clipped) << down.out;
  EXPECT_EQ(ReportValue(down.out, "peak"), peak) << down.out;
  EXPECT_EQ(ReadWav<int16_t>(Path("mid.wav"), SF_FORMAT_PCM_16), shorts);

  // And back: what QV_FadeShortToFloat gives, bit for bit.
  std::vector<float> floats(count);
  const uint32_t backPeak = QV_FadeShortToFloat(shorts.data(), floats.data(), count, 1.0f);
  const RunResult up = Run({"convert", "mid.wav", "out.wav"});
  ASSERT_EQ(up.status, 0) << up.err;
  EXPECT_EQ(ReportValue(up.out, "clipped samples"), 0) << up.out;
  EXPECT_EQ(ReportValue(up.out, "peak"), backPeak) << up.out;
  const std::vector<float> back = ReadWav<float>(Path("out.wav"), SF_FORMAT_FLOAT);
  ASSERT_EQ(back.size(), floats.size());
  EXPECT_EQ(std::memcmp(back.data(), floats.data(), back.size() * sizeof(float)), 0);
  EXPECT_THAT(OtherEntries({"in.wav", "mid.wav", "out.wav"}), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, OrboConvert,
                         ::testing::Values(ConvertCase{"in_range_mono", 0.9, 1.0f, 1, 10000},
                                           ConvertCase{"clipping_stereo", 1.3, 1.0f, 2, 9001},
                                           ConvertCase{"half_gain", 1.3, 0.5f, 2, 5000},
                                           ConvertCase{"inverting_gain", 0.7, -1.5f, 1, 4097}),
                         [](const ::testing::TestParamInfo<ConvertCase>& param) { return param.param.name; });

TEST_F(OrboCli, ConvertRefusesToOverwriteItsInput) {
  const std::vector<float> samples(100, 0.25f);
  WriteWav(Path("a.wav"), SF_FORMAT_FLOAT, 1, samples.data(), 100);
  const std::string before = ReadFile(Path("a.wav"));
  fs::create_hard_link(Path("a.wav"), Path("link.wav"));
  for (const char* out : {"a.wav", "./a.wav", "link.wav"}) {
    const RunResult result = Run({"convert", "a.wav", out});
    EXPECT_NE(result.status, 0) << out;
    EXPECT_THAT(result.err, HasSubstr(std::string(out) + ": is the input file")) << out;
    EXPECT_EQ(ReadFile(Path("a.wav")), before) << out;
  }
}

TEST_F(OrboCli, ConvertErrorsNameTheFileOrTheArgument) {
  const std::vector<float> floats(10, 0.5f);
  WriteWav(Path("float.wav"), SF_FORMAT_FLOAT, 1, floats.data(), 10);
  const std::vector<int32_t> wide(10, 1000);
  WriteWav(Path("pcm24.wav"), SF_FORMAT_PCM_24, 1, wide.data(), 10);
  WriteFile(Path("text.wav"), "not audio at all");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"convert", "missing.wav", "out.wav"}, "orbo convert: missing.wav: "},
      {{"convert", "text.wav", "out.wav"}, "orbo convert: text.wav: "},
      {{"convert", "pcm24.wav", "out.wav"}, "orbo convert: pcm24.wav: holds "},
      {{"convert", "float.wav", "out.wav", "--to", "float"}, "orbo convert: float.wav: already holds float"},
      {{"convert", "float.wav", "out.wav", "--gain", "nan"}, "orbo convert: --gain: must be a finite number"},
      {{"convert", "float.wav", "out.wav", "--to", "pcm8"}, "--to"},
      {{"convert", "float.wav", "nowhere/out.wav"}, "orbo convert: nowhere/out.wav: "},
      {{"convert", "float.wav"}, "OUT"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_NE(result.status, 0) << c.args[1];
    EXPECT_THAT(result.err, HasSubstr(c.message)) << c.args[1];
    EXPECT_FALSE(fs::exists(Path("out.wav"))) << c.args[1];
  }
}

// --- orbo guid ------------------------------------------------------------

TEST_F(OrboCli, GuidReadsTheReadingLayoutAndWritesItBack) {
  const RunResult result = Run({"guid", "00112233-4455-6677-88-99-aa-bb-cc-dd-ee-ff"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "00112233-4455-6677-8899-AABBCCDDEEFF\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(OrboCli, GuidGivesWhatTheLibraryReadsFromAnyTextAndSaysWhenTheLayoutDiffers) {
  const char* text = "00112233-4455-6677-8899-AABBCCDDEEFF";
  std::basic_string<QVWCHAR> wide(text, text + std::strlen(text));
  GUID guid;
  QV_AToGUID(guid, wide.c_str());
  QVWCHAR written[37];
  QV_GUIDToA(guid, written);
  const RunResult result = Run({"guid", text});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, std::string(written, written + 36) + "\n");
  EXPECT_THAT(result.err, HasSubstr("is not in the layout that QV_AToGUID reads"));
}

// True for one line XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX of upper-case
// hexadecimal digits, Y one of 8, 9, A, B: a version 4 GUID of RFC 4122.
bool IsVersion4GuidLine(const std::string& line) {
  const std::string shape = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx\n";
  if (line.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = line[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (shape[i] == 'x' && !hex) return false;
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
  EXPECT_NE(first.out, second.out);
}

// --- orbo dump ------------------------------------------------------------

// What QVDisplayVector prints for the values, as the channel hands it over.
std::string LibraryDump(const std::string& caption, const std::string& bytes, uint32_t count, uint32_t format,
                        uint32_t size) {
  static std::string collected;
  collected.clear();
  OssirU_SetSink(
      [](void*, uint32_t, uint32_t, const QVWCHAR* text) {
        for (const QVWCHAR* p = text; *p != 0; ++p) collected.push_back(static_cast<char>(*p));
      },
      nullptr);
  std::vector<uint32_t> aligned(bytes.size() / 4 + 1);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  const std::basic_string<QVWCHAR> wide(caption.begin(), caption.end());
  QVDisplayVector(wide.c_str(), 1, 1, aligned.data(), count, format, size);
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
  EXPECT_EQ(result.out, LibraryDump("data.bin:", bytes, 16, 1, 3));
}

TEST_F(OrboCli, DumpErrorsNameTheFileOrTheArgument) {
  fs::create_directory(Path("folder"));
  WriteFile(Path("data.bin"), "abcd");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"dump", "missing.bin"}, "orbo dump: missing.bin: No such file or directory"},
      {{"dump", "folder"}, "orbo dump: folder: Is a directory"},
      {{"dump", "data.bin", "--size", "24"}, "--size"},
      {{"dump", "data.bin", "--format", "oct"}, "--format"},
      {{"dump", "data.bin", "--count", "-1"}, "--count"},
  };
  for (const Case& c : cases) {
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
  EXPECT_THAT(result.out,
              HasSubstr("bin: 00000000:00000001 00000000:11111111 00010010:00110100 11111111:11111111\r\n"));
  EXPECT_THAT(result.out, HasSubstr("QV_GetCRC1615(\"123456789\", 9) = 0D2831C3"));
  EXPECT_THAT(result.out, HasSubstr("the overrun was caught"));
  EXPECT_THAT(result.out, HasSubstr("the same GUID"));
  EXPECT_THAT(OtherEntries({}), ::testing::IsEmpty());
}

TEST_F(OrboCli, EveryCommandHasHelp) {
  for (const char* command : {"", "demo", "crc", "convert", "guid", "dump"}) {
    std::vector<std::string> args;
    if (*command != 0) args.push_back(command);
    args.push_back("--help");
    const RunResult result = Run(args);
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_THAT(result.out, HasSubstr("Usage: ")) << command;
    EXPECT_THAT(result.out, HasSubstr(std::string("orbo ") + command)) << command;
  }
}

TEST_F(OrboCli, AMissingOrUnknownCommandIsAnError) {
  const RunResult none = Run({});
  EXPECT_NE(none.status, 0);
  EXPECT_EQ(none.out, "");
  const RunResult unknown = Run({"frobnicate"});
  EXPECT_NE(unknown.status, 0);
  EXPECT_THAT(unknown.err, HasSubstr("frobnicate"));
  const RunResult missing = Run({"crc"});
  EXPECT_NE(missing.status, 0);
  EXPECT_THAT(missing.err, HasSubstr("FILE"));
}

}  // namespace
