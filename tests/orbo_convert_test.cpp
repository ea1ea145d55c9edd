// Tests of orbo convert: the files it writes hold exactly what the library's
// converters make of the samples, and no failure costs an existing file.
#include <OrboDaredi/OrboDaredi.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "orbo/AudioFiles.h"
#include "orbo/OrboCliFixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace orbotest;

// The number after "label: " in orbo's report, or -1.
long long ReportValue(const std::string& report, const std::string& label) {
  // The leading newline ties the label to the start of a line, so the report's first line cannot
  // match. A missing label gives -1, which no unsigned count or peak can equal.
  const std::size_t at = report.find("\n" + label + ": ");
  if (at == std::string::npos) return -1;
  // Newline, colon and space add 3 to the label's length: in "\npeak: 12" the number starts at 4 +
  // 3 = 7. atoll gives 0 if no number follows.
  return std::atoll(report.c_str() + at + label.size() + 3);
}

struct ConvertCase {
  // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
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
  // The library counts samples, not frames: 9001 stereo frames are 18002 samples.
  const auto count = static_cast<uint32_t>(source.size());
  char gain[32];
  // Nine significant digits bring a float back exactly, so orbo works with the same gain as the
  // reference call below; fewer could change a rounded sample.
  std::snprintf(gain, sizeof gain, "%.9g", static_cast<double>(c.gain));

  // Float to 16 bits: the file holds what QV_FadeFloatToShort makes of the
  // samples, and the report gives its clip count and peak.
  std::vector<int16_t> shorts(count);
  uint32_t peak = 0;
  // The reference converts the signal in one call, while orbo goes block by block. Equal results
  // mean that it adds up the clip counts, keeps the largest peak and loses no sample where blocks
  // meet.
  const uint32_t clipped = QV_FadeFloatToShort(source.data(), shorts.data(), count, c.gain, &peak);
  const RunResult down = Run({"convert", "in.wav", "mid.wav", "--gain", gain});
  ASSERT_EQ(down.status, 0) << down.err;
  EXPECT_EQ(ReportValue(down.out, "clipped samples"), clipped) << down.out;
  EXPECT_EQ(ReportValue(down.out, "peak"), peak) << down.out;
  EXPECT_EQ(ReadWav<int16_t>(Path("mid.wav"), SF_FORMAT_PCM_16), shorts);

  // And back: what QV_FadeShortToFloat gives, bit for bit.
  std::vector<float> floats(count);
  const uint32_t backPeak = QV_FadeShortToFloat(shorts.data(), floats.data(), count, 1.0f);
  // No encoding is given: 16-bit input turns into float by default, just as float input turned
  // into 16 bits above. The gain is then 1, as in the reference.
  const RunResult up = Run({"convert", "mid.wav", "out.wav"});
  ASSERT_EQ(up.status, 0) << up.err;
  EXPECT_EQ(ReportValue(up.out, "clipped samples"), 0) << up.out;
  EXPECT_EQ(ReportValue(up.out, "peak"), backPeak) << up.out;
  const std::vector<float> back = ReadWav<float>(Path("out.wav"), SF_FORMAT_FLOAT);
  // Equal sizes have to be certain before memcmp reads both buffers. It compares bits, so it tells
  // 0.0 from -0.0, which == would not.
  ASSERT_EQ(back.size(), floats.size());
  EXPECT_EQ(std::memcmp(back.data(), floats.data(), back.size() * sizeof(float)), 0);
  EXPECT_THAT(OtherEntries({"in.wav", "mid.wav", "out.wav"}), ::testing::IsEmpty());
}

// An amplitude of 1.3 goes past full scale at gain 1 but reaches just 0.65 at gain 0.5. The
// negative gain turns the signal over and takes its peak slightly out of range: 0.7 * -1.5 =
// -1.05.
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
  // A hard link is the same file under another name and "./a.wav" the same name spelled
  // differently, so comparing the paths as text would miss both.
  fs::create_hard_link(Path("a.wav"), Path("link.wav"));
  for (const char* out : {"a.wav", "./a.wav", "link.wav"}) {
    const RunResult result = Run({"convert", "a.wav", out});
    EXPECT_NE(result.status, 0) << out;
    EXPECT_THAT(result.err, HasSubstr(std::string(out) + ": is the input file")) << out;
    // Read again after each attempt, since a refusal that came after opening the output would
    // already have emptied the input.
    EXPECT_EQ(ReadFile(Path("a.wav")), before) << out;
  }
}

TEST_F(OrboCli, ConvertErrorsNameTheFileOrTheArgument) {
  const std::vector<float> floats(10, 0.5f);
  WriteWav(Path("float.wav"), SF_FORMAT_FLOAT, 1, floats.data(), 10);
  // 24-bit samples are valid audio, but not an encoding orbo converts, so this file gets past the
  // opening and is refused for what it holds.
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
      {{"convert", "float.wav", "out.wav", "--encoding", "float"}, "orbo convert: float.wav: already holds float"},
      {{"convert", "float.wav", "out.wav", "--gain", "nan"}, "--gain: \"nan\" must be a finite number"},
      {{"convert", "float.wav", "out.wav", "--encoding", "pcm8"}, "--encoding"},
      {{"convert", "float.wav", "nowhere/out.wav"}, "orbo convert: nowhere/out.wav: "},
      {{"convert", "float.wav"}, "OUT"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_NE(result.status, 0) << c.args[1];
    EXPECT_THAT(result.err, HasSubstr(c.message)) << c.args[1];
    // Holds for each row: whether the input, an option or the output path is at fault, no out.wav
    // may appear.
    EXPECT_FALSE(fs::exists(Path("out.wav"))) << c.args[1];
  }
}

TEST_F(OrboCli, ConvertRefusesToOverwriteTheFileOnItsStandardInput) {
  WriteFloatWav(Path("v.wav"), 1, 1000);
  const std::string before = ReadFile(Path("v.wav"));
  // The input is named "-" here, so orbo can recognise the output only by comparing it with the
  // file behind its standard input.
  const RunResult result = RunWithStdin({"convert", "-", "v.wav"}, Path("v.wav").string());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_THAT(result.err, HasSubstr("v.wav: is the input file"));
  EXPECT_EQ(ReadFile(Path("v.wav")), before);
  EXPECT_THAT(OtherEntries({"v.wav"}), IsEmpty());
}

TEST_F(OrboCli, ConvertReadsStandardInputAndWritesStandardOutputWithItsSummaryOnStandardError) {
  const std::vector<float> samples = WriteFloatWav(Path("in.wav"), 2, 5000);
  const RunResult fromStdin = RunWithStdin({"convert", "-", "out.wav"}, Path("in.wav").string());
  ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
  EXPECT_EQ(ReadWav<int16_t>(Path("out.wav"), SF_FORMAT_PCM_16), LibraryShorts(samples, 1.0f));

  // libsndfile closes the descriptor it writes; the summary must survive that.
  RunSetup toFile;
  // With "-" as output, standard output carries the audio, so the summary has to go to standard
  // error or it would end up inside the file.
  toFile.stdoutFile = Path("piped.wav").string();
  const RunResult toStdout = Run({"convert", "in.wav", "-"}, toFile);
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(ReadWav<int16_t>(Path("piped.wav"), SF_FORMAT_PCM_16), LibraryShorts(samples, 1.0f));
  // 5000 frames of 2 channels make the 10000 samples.
  EXPECT_THAT(toStdout.err, HasSubstr("5000 frames (10000 samples), 2 channels, 48000 Hz"));
  EXPECT_THAT(toStdout.err, HasSubstr("\nclipped samples: "));
}

TEST_F(OrboCli, ConvertReadsAStreamWhoseHeaderLeavesTheLengthOpen) {
  const std::vector<float> samples = WriteFloatWav(Path("in.wav"), 1, 3000);
  RunSetup toFile;
  toFile.stdoutFile = Path("stream.au").string();
  // -q keeps the summary away; the file is wanted just as raw material for the stream.
  ASSERT_EQ(Run({"convert", "-q", "in.wav", "-", "--type", "au", "--encoding", "pcm16"}, toFile).status, 0);
  // An AU header of a stream: a data size of all ones, the length unknown.
  std::string stream = ReadFile(Path("stream.au"));
  ASSERT_GT(stream.size(), 12u);
  // Bytes 8 to 11 of an AU header hold the data size, after the magic number and the data offset.
  // The size check above keeps this position within the string.
  stream.replace(8, 4, std::string(4, '\xFF'));
  const RunResult result = RunWithPipe({"convert", "-", "back.wav"}, stream);
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<float> expected(samples.size());
  // The samples have gone down to 16 bits once already, so the expected floats come from the
  // shorts and not from the original signal.
  const std::vector<int16_t> shorts = LibraryShorts(samples, 1.0f);
  QV_FadeShortToFloat(shorts.data(), expected.data(), static_cast<uint32_t>(shorts.size()), 1.0f);
  EXPECT_EQ(ReadWav<float>(Path("back.wav"), SF_FORMAT_FLOAT), expected);
}

TEST_F(OrboCli, ConvertRefusesToWriteAudioToATerminal) {
  WriteFloatWav(Path("in.wav"), 1, 100);
  RunSetup terminal;
  terminal.terminalColumns = 80;
  // Both output streams now show on the one terminal and arrive together in result.err. Audio
  // written despite the refusal would put a WAV file's opening "RIFF" there, which the last check
  // looks for.
  terminal.stdoutToTerminal = true;
  const RunResult result = Run({"convert", "in.wav", "-"}, terminal);
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("-: is a terminal; refusing to write audio to it"));
  EXPECT_EQ(result.err.find("RIFF"), std::string::npos);
}

TEST_F(OrboCli, ConvertThatFailsLeavesAnExistingOutputAsItWas) {
  WriteFloatWav(Path("in.wav"), 2, 100000);
  WriteFile(Path("old.wav"), "the only copy");
  // Writes past 64 KiB fail as on a full disk, with SIGXFSZ ignored; with
  // SIGXFSZ at its default (a shell's ulimit -f) orbo turns it into the
  // same clean failure instead of dying mid-write.
  for (const bool signalled : {false, true}) {
    RunSetup fullDisk;
    fullDisk.fileSizeLimit = 64 << 10;
    fullDisk.fileSizeSignal = signalled;
    const RunResult result = Run({"convert", "in.wav", "old.wav"}, fullDisk);
    EXPECT_EQ(result.status, 1) << signalled << " " << result.signal;
    EXPECT_THAT(result.err, HasSubstr("orbo convert: old.wav: ")) << signalled;
    if (signalled) {
      EXPECT_THAT(result.err, HasSubstr("File too large"));
    }
    EXPECT_EQ(ReadFile(Path("old.wav")), "the only copy") << signalled;
    EXPECT_THAT(OtherEntries({"in.wav", "old.wav"}), IsEmpty()) << signalled;
  }
}

TEST_F(OrboCli, ConvertWritesADeviceInPlaceRatherThanReplacingIt) {
  WriteFloatWav(Path("in.wav"), 1, 1000);
  const RunResult result = Run({"convert", "in.wav", "/dev/null"});
  EXPECT_EQ(result.status, 0) << result.err;
  struct stat device;
  ASSERT_EQ(stat("/dev/null", &device), 0);
  // Renaming a finished file over the device would leave a regular file in its place, given the
  // rights to do so; it must still be a character device.
  EXPECT_TRUE(S_ISCHR(device.st_mode));
  EXPECT_THAT(OtherEntries({"in.wav"}), IsEmpty());
}

// A WAV header for 16-bit mono samples that announces frames of which the
// caller sends fewer, or sends them slowly.
std::string Pcm16WavHeader(uint32_t frames, uint32_t rate) {
  // 16-bit mono samples take 2 bytes a frame. The product has to fit 32 bits, along with the 36
  // added below; 10000000 frames give 20000000.
  const uint32_t dataBytes = frames * 2;
  std::string header = "RIFF";
  const auto put32 = [&header](uint32_t v) {
    // WAV numbers are little-endian, so the lowest byte goes first: 44100 is AC44 in hexadecimal
    // and is written 44 AC 00 00.
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>(v >> (8 * i)));
  };
  const auto put16 = [&header](uint16_t v) {
    header.push_back(static_cast<char>(v));
    header.push_back(static_cast<char>(v >> 8));
  };
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 8 + 16 for the format chunk and
  // 8 for the data chunk's header make 36, then come the samples.
  put32(36 + dataBytes);
  header += "WAVEfmt ";
  put32(16);
  // The format fields in order: PCM, one channel, samples per second, bytes per second, bytes per
  // frame and bits per sample. Their order and widths are fixed by the format.
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  header += "data";
  put32(dataBytes);
  return header;
}

// True where folder takes unnamed temporary files (O_TMPFILE).
bool TakesUnnamedFiles(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Runs orbo on a stream of 16-bit frames at 8000 Hz whose header announces
// more than the caller sends at first.
class OrboStream : public OrboCli {
 protected:
  // Starts orbo with args (IN being "-"), sends the header of total frames
  // and the first 20000 of them: orbo converts those and waits for more.
  Started StartStream(const std::vector<std::string>& args, const RunSetup& setup, uint32_t total) const {
    Started started = Start(args, setup);
    EXPECT_GT(started.pid, 0);
    const std::string header = Pcm16WavHeader(total, 8000);
    EXPECT_EQ(write(started.stdinWrite, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    SendFrames(started, 20000);
    return started;
  }

  // Starts converting such a stream of total frames into out.wav, as the
  // foreground job of a shell on a terminal of the width, and waits for the
  // bar; shown gets what the terminal showed until then.
  Started StartOnTerminal(int columns, uint32_t total, std::string& shown) const {
    RunSetup terminal;
    terminal.terminalColumns = columns;
    terminal.jobControl = true;
    Started started = StartStream({"convert", "-", "out.wav"}, terminal, total);
    shown = WaitForTerminal(started, "%");
    EXPECT_THAT(shown, HasSubstr("\r["));
    return started;
  }

  // Sends count more frames.
  static void SendFrames(const Started& started, std::size_t count) {
    const std::string frames(count * 2, '\x11');
    EXPECT_EQ(write(started.stdinWrite, frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
  }
};

class OrboConvertInterrupted : public OrboStream, public ::testing::WithParamInterface<int> {};

TEST_P(OrboConvertInterrupted, LeavesNoTemporaryFileNorProgressBarAndTheOldOutputAsItWas) {
  const int signalSent = GetParam();
  const bool unnamed = TakesUnnamedFiles(m_dir);
  if (signalSent == SIGKILL && !unnamed) {
    GTEST_SKIP() << m_dir << " takes no unnamed temporary files: nothing can remove a named one after SIGKILL";
  }
  WriteFile(Path("old.wav"), "the only copy");
  RunSetup terminal;
  terminal.terminalColumns = 50;
  Started started = StartStream({"convert", "-", "old.wav"}, terminal, 10000000);
  // Once the bar is drawn, orbo is converting into its temporary file,
  // which has no name where the file system allows it.
  const std::string drawn = WaitForTerminal(started, "%");
  EXPECT_THAT(drawn, HasSubstr("\r["));
  EXPECT_THAT(OtherEntries({"old.wav"}), ::testing::SizeIs(unnamed ? 0 : 1));
  ASSERT_EQ(kill(started.pid, signalSent), 0);
  RunResult result = Finish(started);
  result.err = drawn + result.err;
  EXPECT_EQ(result.signal, signalSent) << result.status << " " << result.err;
  EXPECT_EQ(ReadFile(Path("old.wav")), "the only copy");
  EXPECT_THAT(OtherEntries({"old.wav"}), IsEmpty());
  if (signalSent == SIGKILL) return;  // no process wipes anything after that
  // The bar was drawn, then wiped by the signal's handler: the terminal's
  // line is blank again.
  const std::string wipe = "\r" + std::string(49, ' ') + "\r";
  EXPECT_THAT(result.err, HasSubstr("\r["));
  ASSERT_GE(result.err.size(), wipe.size());
  EXPECT_EQ(result.err.substr(result.err.size() - wipe.size()), wipe);
}

// Every signal that ends a process by default, the catchable ones and SIGKILL.
INSTANTIATE_TEST_SUITE_P(Signals, OrboConvertInterrupted,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                                           SIGVTALRM, SIGPWR, SIGRTMIN, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& param) {
                           if (param.param == SIGRTMIN) return std::string("SIGRTMIN");
                           return std::string("SIG") + sigabbrev_np(param.param);
                         });

TEST_F(OrboCli, ConvertRefusesATruncatedInputNamingTheFramesFoundAndAnnounced) {
  const std::string header = Pcm16WavHeader(132300, 44100);
  // The header announces 132300 frames, 3 seconds at 44100 Hz, but just 24985 * 2 = 49970 bytes of
  // samples follow.
  const std::string truncated = header + std::string(24985 * 2, '\x22');
  WriteFile(Path("trunc.wav"), truncated);
  // A named file, standard input from that file, and a pipe (no length known).
  for (const char* name : {"trunc.wav", "-", "pipe"}) {
    const std::string how = name;
    const RunResult result = how == "-"      ? RunWithStdin({"convert", "-", "out.wav"}, Path("trunc.wav").string())
                             : how == "pipe" ? RunWithPipe({"convert", "-", "out.wav"}, truncated)
                                             : Run({"convert", "trunc.wav", "out.wav"});
    // "pipe" is a label for this loop and not a file: orbo knows standard input as "-" and names
    // it so in its message.
    if (how == "pipe") name = "-";
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_THAT(result.err,
                HasSubstr(std::string("orbo convert: ") + name + ": truncated: holds 24985 of the 132300 frames"))
        << name;
    EXPECT_FALSE(fs::exists(Path("out.wav"))) << name;
    EXPECT_THAT(OtherEntries({"trunc.wav"}), IsEmpty()) << name;
  }
}

// Writes frames of 16-bit stereo in a container of libsndfile's.
void WriteContainer(const fs::path& path, int major, sf_count_t frames) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = major == SF_FORMAT_SVX ? 1 : 2;  // 16SV holds one channel
  info.format = major | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  const std::vector<int16_t> samples(static_cast<std::size_t>(frames * info.channels), 1234);
  EXPECT_EQ(sf_writef_short(file, samples.data(), frames), frames);
  sf_close(file);
}

TEST_F(OrboCli, ConvertRefusesATruncatedInputOfEveryContainerThatCanTell) {
  struct Case {
    const char* name;
    int major;
    double keep;           // the part of the file kept
    const char* expected;  // what the error says
  };
  const Case cases[] = {
      {"wav", SF_FORMAT_WAV, 0.6, "frames its header announces"},
      {"wavex", SF_FORMAT_WAVEX, 0.6, "frames its header announces"},
      {"rf64", SF_FORMAT_RF64, 0.6, "frames its header announces"},
      {"aiff", SF_FORMAT_AIFF, 0.6, "frames its header announces"},
      {"au", SF_FORMAT_AU, 0.6, "frames its header announces"},
      {"w64", SF_FORMAT_W64, 0.6, "frames its header announces"},
      {"voc", SF_FORMAT_VOC, 0.6, "frames its header announces"},
      {"mat", SF_FORMAT_MAT4, 0.6, "frames its header announces"},
      {"caf", SF_FORMAT_CAF, 0.9999, "frames its header announces"},
      {"mat5", SF_FORMAT_MAT5, 0.6, "frames its header announces"},
      {"nist", SF_FORMAT_NIST, 0.6, "frames its header announces"},
      {"avr", SF_FORMAT_AVR, 0.6, "frames its header announces"},
      {"mpc2k", SF_FORMAT_MPC2K, 0.6, "frames its header announces"},
      {"svx", SF_FORMAT_SVX, 0.6, "frames its header announces"},
      // No length in these headers: only a frame cut in two shows.
      {"paf", SF_FORMAT_PAF, -1, "its last frame is cut short"},
      {"pvf", SF_FORMAT_PVF, -1, "its last frame is cut short"},
      {"ircam", SF_FORMAT_IRCAM, -1, "its last frame is cut short"},
  };
  constexpr sf_count_t kFrames = 24000;
  for (const Case& c : cases) {
    const std::string whole = std::string("whole.") + c.name;
    WriteContainer(Path(whole), c.major, kFrames);
    const RunResult good = Run({"convert", whole, "good.wav", "--encoding", "float"});
    EXPECT_EQ(good.status, 0) << c.name << ": " << good.err;
    EXPECT_THAT(good.out, HasSubstr(std::to_string(kFrames) + " frames")) << c.name;

    const std::string cut = std::string("cut.") + c.name;
    const std::string bytes = ReadFile(Path(whole));
    // A cut of 3 bytes ends within a frame of 4 bytes.
    const std::size_t kept = c.keep < 0 ? bytes.size() - 3 : static_cast<std::size_t>(bytes.size() * c.keep);
    WriteFile(Path(cut), bytes.substr(0, kept));
    const RunResult result = Run({"convert", cut, "out.wav", "--encoding", "float"});
    EXPECT_EQ(result.status, 1) << c.name << ": " << result.out;
    EXPECT_THAT(result.err, HasSubstr("orbo convert: " + cut + ": truncated: ")) << c.name;
    EXPECT_THAT(result.err, HasSubstr(c.expected)) << c.name;
    if (c.keep >= 0) {
      EXPECT_THAT(result.err, HasSubstr(" of the 24000 frames")) << c.name;
    }
    EXPECT_FALSE(fs::exists(Path("out.wav"))) << c.name;
  }
}

// A header of 16-bit mono samples at 8000 Hz whose length fields hold what
// a writer of a stream puts there, followed by frames samples.
std::string PlaceholderWav(uint32_t dataBytes, uint32_t frames) {
  std::string wav = Pcm16WavHeader(0, 8000);
  const auto put32 = [&wav](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) wav[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  put32(4, dataBytes + 36 < dataBytes ? 0xFFFFFFFFu : dataBytes + 36);
  put32(40, dataBytes);
  return wav + std::string(frames * 2, '\x22');
}

std::string PlaceholderAiff(uint32_t announcedFrames, uint32_t frames) {
  std::string aiff;
  const auto put32 = [&aiff](uint32_t v) {
    for (int i = 3; i >= 0; --i) aiff.push_back(static_cast<char>(v >> (8 * i)));
  };
  const uint32_t ssnd = 8 + announcedFrames * 2;
  aiff += "FORM";
  put32(4 + 26 + 8 + ssnd);
  aiff += "AIFFCOMM";
  put32(18);
  aiff += std::string("\x00\x01", 2);  // one channel
  put32(announcedFrames);
  aiff += std::string("\x00\x10", 2);  // 16 bits
  aiff += std::string("\x40\x0B\xFA\x00\x00\x00\x00\x00\x00\x00", 10);  // 8000 Hz, 80-bit extended
  aiff += "SSND";
  put32(ssnd);
  put32(0);
  put32(0);
  return aiff + std::string(frames * 2, '\x22');
}

TEST_F(OrboCli, ConvertReadsPlaceholderLengthsOfStreamsUntilTheEnd) {
  constexpr uint32_t kFrames = 3000;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"wav_7FFFF000.wav", PlaceholderWav(0x7FFFF000u, kFrames)},
      {"wav_FFFFFFFF.wav", PlaceholderWav(0xFFFFFFFFu, kFrames)},
      {"aiff_7F000000.aiff", PlaceholderAiff(0x7F000000u / 2, kFrames)},
  };
  for (const Case& c : cases) {
    WriteFile(Path(c.name), c.bytes);
    for (const bool piped : {false, true}) {
      const RunResult result =
          piped ? RunWithPipe({"convert", "-", "out.wav"}, c.bytes) : Run({"convert", c.name, "out.wav"});
      EXPECT_EQ(result.status, 0) << c.name << (piped ? " (piped): " : ": ") << result.err;
      EXPECT_THAT(result.out, HasSubstr(std::to_string(kFrames) + " frames")) << c.name;
      EXPECT_EQ(ReadWav<float>(Path("out.wav"), SF_FORMAT_FLOAT).size(), kFrames) << c.name;
      fs::remove(Path("out.wav"));
    }
  }
  // A length that is no placeholder still tells of a truncation.
  WriteFile(Path("short.wav"), PlaceholderWav(0x7FFFE000u, kFrames));
  EXPECT_THAT(Run({"convert", "short.wav", "out.wav"}).err, HasSubstr("truncated: holds 3000 of the "));
}

TEST_F(OrboCli, ConvertRefusesExtensionsItCannotWriteAndTakesTheTypeFromTheOption) {
  const std::vector<float> samples = WriteFloatWav(Path("in.wav"), 1, 3000);
  for (const char* extension : {"ogg", "mp3", "opus", "m4a", "aifc", "snd", "txt"}) {
    const std::string out = std::string("out.") + extension;
    const RunResult result = Run({"convert", "in.wav", out});
    EXPECT_EQ(result.status, 2) << extension;
    EXPECT_THAT(result.err, HasSubstr(out + ": libsndfile writes no file type with the extension")) << extension;
    EXPECT_THAT(result.err, HasSubstr("--type")) << extension;
    EXPECT_THAT(OtherEntries({"in.wav"}), IsEmpty()) << extension;
  }
  const RunResult au = Run({"convert", "in.wav", "out.snd", "--type", "au"});
  ASSERT_EQ(au.status, 0) << au.err;
  EXPECT_EQ(ReadWav<int16_t>(Path("out.snd"), SF_FORMAT_PCM_16, SF_FORMAT_AU), LibraryShorts(samples, 1.0f));
  const RunResult aiff = Run({"convert", "in.wav", "out.aif"});
  ASSERT_EQ(aiff.status, 0) << aiff.err;
  EXPECT_EQ(ReadWav<int16_t>(Path("out.aif"), SF_FORMAT_PCM_16, SF_FORMAT_AIFF), LibraryShorts(samples, 1.0f));

  // A type that cannot hold the samples asked for, and one that does not exist.
  const RunResult flac = Run({"convert", "out.aif", "back.flac"});
  EXPECT_EQ(flac.status, 1);
  EXPECT_THAT(flac.err, HasSubstr("back.flac: a flac file cannot hold 32-bit float samples"));
  const RunResult unknown = Run({"convert", "in.wav", "x.wav", "--type", "mp4"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_THAT(unknown.err, HasSubstr("unknown file type \"mp4\""));
  EXPECT_THAT(OtherEntries({"in.wav", "out.snd", "out.aif"}), IsEmpty());
}

TEST_F(OrboCli, ConvertTakesTheGainAsAFactorOrInDecibels) {
  const std::vector<float> samples = WriteFloatWav(Path("in.wav"), 1, 3000);
  struct Case {
    const char* text;
    double factor;
  };
  // Decibels become a factor as 10^(dB/20): -6 dB is about 0.501 and +3.5 dB about 1.496. A space
  // before the unit, a plus sign and lower case are accepted; a number without a unit is the
  // factor itself and may be negative.
  const Case cases[] = {{"0.5", 0.5},
                        {"-6dB", std::pow(10.0, -6.0 / 20.0)},
                        {"-6 dB", std::pow(10.0, -6.0 / 20.0)},
                        {"+3.5db", std::pow(10.0, 3.5 / 20.0)},
                        {"0dB", 1.0},
                        {"-1.5", -1.5}};
  for (const Case& c : cases) {
    const RunResult result = Run({"convert", "in.wav", "out.wav", "--gain", c.text});
    ASSERT_EQ(result.status, 0) << c.text << ": " << result.err;
    EXPECT_EQ(ReadWav<int16_t>(Path("out.wav"), SF_FORMAT_PCM_16), LibraryShorts(samples, static_cast<float>(c.factor)))
        << c.text;
  }
  // Refused are an empty text, a unit without a number, trailing letters, values that are not
  // finite, among them 1e999, which is too large for a double, and a leading space.
  for (const char* bad : {"", "dB", "1x", "nan", "inf", "1e999dB", " 1"}) {
    const RunResult result = Run({"convert", "in.wav", "bad.wav", "--gain", bad});
    EXPECT_EQ(result.status, 2) << "\"" << bad << "\"";
    EXPECT_THAT(result.err, HasSubstr("--gain")) << bad;
    EXPECT_FALSE(fs::exists(Path("bad.wav"))) << bad;
  }
}

TEST_F(OrboCli, ConvertSummarisesAsJsonOrNotAtAll) {
  const std::vector<float> samples = WriteFloatWav(Path("in.wav"), 2, 3000);
  std::vector<int16_t> shorts(samples.size());
  uint32_t peak = 0;
  const uint32_t clipped =
      QV_FadeFloatToShort(samples.data(), shorts.data(), static_cast<uint32_t>(samples.size()), 1.0f, &peak);
  const RunResult json = Run({"convert", "in.wav", "out.wav", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  char peakDb[32];
  // A peak of 16384 counts as 0 dBFS, and half of it, 8192, as -6.02. The test signal starts with
  // 1.0, so the logarithm is not taken of zero.
  std::snprintf(peakDb, sizeof peakDb, "%.2f", 20.0 * std::log10(peak / 16384.0));
  // The comma or brace after a number is part of the match, so "3000," does not accept 30001. The
  // closing brace also fixes peak_dbfs as the last field.
  for (const std::string& field :
       {std::string("\"frames\": 3000,"), std::string("\"samples\": 6000,"), std::string("\"channels\": 2,"),
        std::string("\"rate\": 48000,"), "\"clipped_samples\": " + std::to_string(clipped) + ",",
        "\"peak\": " + std::to_string(peak) + ",", "\"peak_dbfs\": " + std::string(peakDb) + "}",
        std::string("\"from\": \"float\", \"to\": \"pcm16\", \"type\": \"wav\"")}) {
    EXPECT_THAT(json.out, HasSubstr(field)) << json.out;
  }
  EXPECT_EQ(json.out.front(), '{');
  EXPECT_EQ(json.out.back(), '\n');
  EXPECT_EQ(json.err, "");

  // -q silences the summary but must not change the conversion, so the samples are compared as
  // well.
  const RunResult quiet = Run({"convert", "-q", "in.wav", "quiet.wav"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(ReadWav<int16_t>(Path("quiet.wav"), SF_FORMAT_PCM_16), shorts);
}

TEST_F(OrboCli, ConvertJsonEscapesEveryNameAndReportsAFailureAsAnObject) {
  struct Case {
    std::string name;
    const char* json;  // the name as a JSON string
  };
  const Case cases[] = {
      {"plain.wav", "\"plain.wav\""},
      {"quote\"back\\slash.wav", "\"quote\\\"back\\\\slash.wav\""},
      {"new\nline\ttab.wav", "\"new\\u000aline\\u0009tab.wav\""},
      {"caf\xC3\xA9.wav", "\"caf\xC3\xA9.wav\""},  // UTF-8 stays as it is
      // Bytes that are no UTF-8: a stray byte, a cut sequence, an overlong form.
      {"\xFF" "a\xC3.wav", "\"\\udcffa\\udcc3.wav\""},
      {"\xC0\xAF.wav", "\"\\udcc0\\udcaf.wav\""},
  };
  for (const Case& c : cases) {
    WriteFloatWav(Path(c.name), 1, 100);
    const RunResult result = Run({"convert", "--json", c.name, "out.wav"});
    EXPECT_EQ(result.status, 0) << c.json << ": " << result.err;
    EXPECT_EQ(result.out.rfind(std::string("{\"input\": ") + c.json + ", \"output\": \"out.wav\", ", 0), 0u)
        << result.out;
    fs::remove(Path(c.name));
  }
  struct Failed {
    std::vector<std::string> args;
    int status;
    std::string object;
  };
  const Failed failures[] = {
      {{"convert", "--json", "missing\xFF.wav", "out.wav"}, 1,
       "{\"input\": \"missing\\udcff.wav\", \"output\": \"out.wav\", \"error\": \"missing\\udcff.wav: No such file or "
       "directory\"}\n"},
      {{"convert", "--json", "in.wav", "out.ogg"}, 2,
       "{\"input\": \"in.wav\", \"output\": \"out.ogg\", \"error\": \"out.ogg: libsndfile writes no file type with "
       "the extension .ogg; name one with --type ("},
      // Refused by the command line's parser: no files are known yet.
      {{"convert", "--json", "in.wav", "out.wav", "--gain", "1e40"}, 2,
       "{\"error\": \"--gain: \\\"1e40\\\" is too large: a gain is a factor from "},
  };
  WriteFloatWav(Path("in.wav"), 1, 100);
  for (const Failed& f : failures) {
    const RunResult result = Run(f.args);
    EXPECT_EQ(result.status, f.status) << f.args[2];
    EXPECT_EQ(result.out.substr(0, f.object.size()), f.object) << f.args[2];
    EXPECT_EQ(result.out.substr(result.out.size() - 3), "\"}\n") << f.args[2];
    EXPECT_THAT(result.err, HasSubstr("orbo convert: ")) << f.args[2];
  }
  // With the audio on standard output, the object goes to standard error.
  RunSetup toFile;
  toFile.stdoutFile = Path("piped.wav").string();
  const RunResult piped = Run({"convert", "--json", "missing.wav", "-"}, toFile);
  EXPECT_EQ(piped.status, 1);
  EXPECT_THAT(piped.err, HasSubstr("{\"input\": \"missing.wav\", \"output\": \"-\", \"error\": \"missing.wav: "));
}

TEST_F(OrboCli, ConvertKeepsTheTextMetadata) {
  const Strings strings = {{SF_STR_TITLE, "Take 5"}, {SF_STR_ARTIST, "The Band"}, {SF_STR_COMMENT, "first pass"}};
  WriteFloatWav(Path("in.wav"), 1, 1000, strings);
  for (const char* out : {"out.wav", "out.aiff"}) {
    const RunResult result = Run({"convert", "in.wav", out});
    ASSERT_EQ(result.status, 0) << result.err;
    SF_INFO info{};
    SNDFILE* file = sf_open(Path(out).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    for (const auto& [kind, text] : strings) {
      // The text belongs to libsndfile, so it is compared before the file is closed. A lost string
      // comes back as null, which EXPECT_STREQ reports as a failure without reading it.
      const char* kept = sf_get_string(file, kind);
      EXPECT_STREQ(kept, text.c_str()) << out << " " << kind;
    }
    sf_close(file);
  }
}

// The pieces of what orbo drew on a terminal, split at carriage returns.
std::vector<std::string> Redraws(const std::string& shown) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at <= shown.size()) {
    const std::size_t next = shown.find('\r', at);
    pieces.push_back(shown.substr(at, next == std::string::npos ? std::string::npos : next - at));
    // The piece without a carriage return after it is the last. "\r[#\r" gives an empty piece,
    // "[#" and another empty one, and an empty text gives one empty piece.
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return pieces;
}

TEST_F(OrboCli, ConvertProgressFitsTheTerminalRedrawsInPlaceAndIsWipedOnEveryExit) {
  // 25 seconds of audio at 8000 Hz: long enough for a bar.
  std::vector<int16_t> samples(200000, 1000);
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(Path("long.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);

  for (const bool fails : {false, true}) {
    RunSetup terminal;
    terminal.terminalColumns = 40;
    if (fails) terminal.fileSizeLimit = 200000;  // fails half-way
    const RunResult result = Run({"convert", "long.wav", "out.wav"}, terminal);
    EXPECT_EQ(result.status, fails ? 1 : 0) << result.err;
    const std::string shown = result.err;
    ASSERT_THAT(shown, HasSubstr("\r[#")) << fails;
    const std::vector<std::string> pieces = Redraws(shown);
    for (const std::string& piece : pieces) {
      // Every drawing of the bar stays within one line, with its last column
      // free and two more for an echoed "^C".
      if (piece.empty() || piece[0] != '[') continue;
      EXPECT_LE(piece.size(), 37u) << piece;
      EXPECT_EQ(piece.find('\n'), std::string::npos) << piece;
    }
    // The last drawing is wiped: blanks over the whole width, then back.
    const std::string wipe = "\r" + std::string(39, ' ') + "\r";
    if (!fails) {
      EXPECT_GE(shown.size(), wipe.size());
      EXPECT_EQ(shown.substr(shown.size() - wipe.size()), wipe);
      EXPECT_THAT(shown, HasSubstr("100%"));
    } else {
      // The error follows the wipe, on a clean line.
      const std::size_t wiped = shown.rfind(wipe);
      ASSERT_NE(wiped, std::string::npos) << shown;
      EXPECT_EQ(shown.find("[#", wiped), std::string::npos);
      EXPECT_THAT(shown.substr(wiped), HasSubstr("orbo convert: out.wav: "));
    }
  }
}

// The drawings of the bar in what a terminal showed.
std::vector<std::string> BarDrawings(const std::string& shown) {
  std::vector<std::string> drawings;
  for (const std::string& piece : Redraws(shown)) {
    if (!piece.empty() && piece[0] == '[') drawings.push_back(piece);
  }
  return drawings;
}

// The blanks that wipe the bar from a terminal of the width.
std::string WipeOf(int columns) { return "\r" + std::string(static_cast<std::size_t>(columns - 1), ' ') + "\r"; }

// The bar at 0% (16384 frames of 10,000,000 done) on a terminal of the width.
std::string EmptyBarOf(int columns) {
  return "\r[" + std::string(static_cast<std::size_t>(columns - 10), ' ') + "]   0%";
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(OrboStream, ConvertProgressLeavesRoomForAnEchoedCtrlCAndItsWipeCoversBoth) {
  std::string shown;
  Started started = StartOnTerminal(40, 10000000, shown);
  ASSERT_THAT(shown, HasSubstr(EmptyBarOf(40)));
  TypeOnTerminal(started, "\x03");
  // The terminal signals orbo on its own time: its input must stay open until then.
  shown += WaitForTerminal(started, WipeOf(40));
  const RunResult result = Finish(started);
  shown += result.err;
  EXPECT_EQ(result.signal, SIGINT) << result.status;
  // The terminal echoes "^C" where the bar ends (within the line, since the
  // bar leaves three columns free, so that the wipe reaches all of it), or
  // after the wipe where orbo was the quicker: never inside the wipe.
  const std::size_t echo = shown.rfind("^C");
  ASSERT_NE(echo, std::string::npos) << shown;
  EXPECT_TRUE(echo + 2 == shown.size() || (echo > 0 && shown[echo - 1] == '%')) << shown;
  std::string withoutEcho = shown;
  withoutEcho.erase(echo, 2);
  for (const std::string& drawing : BarDrawings(withoutEcho)) EXPECT_LE(drawing.size(), 40u - 3) << drawing;
  EXPECT_TRUE(EndsWith(withoutEcho, WipeOf(40))) << withoutEcho;
  EXPECT_FALSE(fs::exists(Path("out.wav")));
  EXPECT_THAT(OtherEntries({}), IsEmpty());
}

TEST_F(OrboStream, ConvertProgressFollowsTheTerminalsWidthWhenItChanges) {
  std::string shown;
  Started started = StartOnTerminal(60, 10000000, shown);
  ASSERT_THAT(shown, HasSubstr(EmptyBarOf(60)));
  const std::size_t resizedAt = shown.size();
  ResizeTerminal(started, 30);
  // Blanks that fit the narrower line, then the bar drawn to its width.
  shown += WaitForTerminal(started, WipeOf(30) + EmptyBarOf(30));
  EXPECT_THAT(shown.substr(resizedAt), HasSubstr(WipeOf(30) + EmptyBarOf(30)));
  ASSERT_EQ(kill(started.orbo, SIGTERM), 0);
  const RunResult result = Finish(started);
  shown += result.err;
  EXPECT_EQ(result.signal, SIGTERM) << result.status;
  for (const std::string& drawing : BarDrawings(shown.substr(resizedAt))) EXPECT_LE(drawing.size(), 30u - 3);
  EXPECT_TRUE(EndsWith(shown, WipeOf(30))) << shown;
}

TEST_F(OrboStream, ConvertProgressIsWipedOnCtrlZAndDrawnAgainOnlyInTheForeground) {
  for (const bool foreground : {false, true}) {
    SCOPED_TRACE(foreground ? "Ctrl-Z, fg" : "Ctrl-Z, bg");
    // 100,000 frames at 8000 Hz: long enough for a bar.
    std::string shown;
    Started started = StartOnTerminal(50, 100000, shown);
    TypeOnTerminal(started, "\x1a");
    // Wiped before orbo stops, so that the shell's lines start on a blank one.
    shown += WaitForTerminal(started, WipeOf(50));
    ASSERT_THAT(shown, HasSubstr(WipeOf(50)));
    const std::size_t stoppedAt = shown.rfind(WipeOf(50)) + WipeOf(50).size();
    if (foreground) {
      ShellForeground(started);
      // Drawn again at once, before any more audio arrives.
      shown += WaitForTerminal(started, "%");
    } else {
      ShellBackground(started);
    }
    SendFrames(started, 80000);
    const RunResult result = Finish(started);
    shown += result.err;
    EXPECT_EQ(result.status, 0) << result.signal;
    const std::string afterStop = shown.substr(stoppedAt);
    if (foreground) {
      EXPECT_THAT(afterStop, HasSubstr("\r["));
      EXPECT_THAT(afterStop, HasSubstr("100%"));
      EXPECT_TRUE(EndsWith(shown, WipeOf(50))) << shown;
    } else {
      // The shell has the terminal: not a character of the bar goes there.
      EXPECT_EQ(afterStop.find_first_of("[#%"), std::string::npos) << afterStop;
    }
    EXPECT_EQ(ReadWav<float>(Path("out.wav"), SF_FORMAT_FLOAT).size(), 100000u);
  }
}

TEST_F(OrboCli, ConvertHelpTellsWhatTheScalesDo) {
  const RunResult help = Run({"convert", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("16-bit -> float -> 16-bit is not lossless"));
  // The line break is part of the expected text, so wrapping the help differently makes this fail
  // even if the words stay the same.
  EXPECT_THAT(help.out, HasSubstr("no\ndither is applied"));
  for (const char* option : {"--type", "--encoding", "--gain", "-q", "--json"})
    EXPECT_THAT(help.out, HasSubstr(option));
}

}  // namespace
