// orbo convert: an audio file from 32-bit float to 16-bit PCM or back, block
// by block through the library's converters, read and written by libsndfile.
#include <OrboDaredi/OrboDaredi.h>

#include <CLI/CLI.hpp>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "Progress.h"

namespace orbo {
namespace {

enum class SampleKind { kFloat, kPcm16 };

// Frames per block: memory use does not grow with the file.
constexpr sf_count_t kBlockFrames = 4096;
// Files longer than this many seconds get a progress bar on a terminal.
constexpr sf_count_t kLongFileSeconds = 10;

struct ConvertOptions {
  std::string in;
  std::string out;
  float gain = 1.0f;
  std::string to;  // empty: the other kind than the input's
};

const char* KindName(SampleKind kind) { return kind == SampleKind::kFloat ? "float" : "pcm16"; }

// Closes a libsndfile handle when it goes out of scope.
struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// libsndfile's name of a subtype, such as "Signed 24 bit PCM".
std::string SubtypeName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) {
    return "an unknown sample type";
  }
  return info.name;
}

// The major format whose usual extension OUT has, or 0 when none matches.
int MajorFormatOfExtension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  const std::string extension = Lower(path.substr(dot + 1));
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0) continue;
    if (info.extension != nullptr && Lower(info.extension) == extension) return info.format;
  }
  if (extension == "aif") return SF_FORMAT_AIFF;
  return 0;
}

// True when both paths name one existing file (also through links).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

struct Totals {
  uint64_t samples = 0;
  uint64_t clipped = 0;
  uint32_t peak = 0;
};

// What went wrong, and with which file.
struct Failure {
  bool inInput = false;
  std::string reason;
};

// Reads every block of IN, converts it and writes it to OUT; false when
// libsndfile fails.
bool ConvertBlocks(SNDFILE* in, SNDFILE* out, const SF_INFO& info, SampleKind from, float gain, Totals& totals,
                   Failure& failure) {
  const auto samplesPerBlock = static_cast<std::size_t>(kBlockFrames) * static_cast<std::size_t>(info.channels);
  std::vector<float> floats(samplesPerBlock);
  std::vector<int16_t> shorts(samplesPerBlock);
  Progress progress(static_cast<uint64_t>(info.frames), info.frames > kLongFileSeconds * info.samplerate);
  uint64_t framesDone = 0;
  for (;;) {
    sf_count_t frames = 0;
    sf_count_t written = 0;
    const auto samples = [&frames, &info]() {
      return static_cast<uint32_t>(frames * static_cast<sf_count_t>(info.channels));
    };
    if (from == SampleKind::kFloat) {
      frames = sf_readf_float(in, floats.data(), kBlockFrames);
      if (frames <= 0) break;
      uint32_t peak = 0;
      totals.clipped += QV_FadeFloatToShort(floats.data(), shorts.data(), samples(), gain, &peak);
      totals.peak = std::max(totals.peak, peak);
      written = sf_writef_short(out, shorts.data(), frames);
    } else {
      frames = sf_readf_short(in, shorts.data(), kBlockFrames);
      if (frames <= 0) break;
      totals.peak = std::max(totals.peak, QV_FadeShortToFloat(shorts.data(), floats.data(), samples(), gain));
      written = sf_writef_float(out, floats.data(), frames);
    }
    if (written != frames) {
      failure.reason = sf_strerror(out);
      return false;
    }
    totals.samples += samples();
    framesDone += static_cast<uint64_t>(frames);
    progress.Update(framesDone);
  }
  if (sf_error(in) != SF_ERR_NO_ERROR) {
    failure.inInput = true;
    failure.reason = sf_strerror(in);
    return false;
  }
  return true;
}

int Fail(const std::string& subject, const std::string& reason) {
  std::fprintf(stderr, "orbo convert: %s: %s\n", subject.c_str(), reason.c_str());
  return 1;
}

int RunConvert(const ConvertOptions& options) {
  if (!std::isfinite(options.gain)) return Fail("--gain", "must be a finite number");
  if (options.in == options.out || SameFile(options.in, options.out)) {
    return Fail(options.out, "is the input file; refusing to overwrite it");
  }

  SF_INFO inInfo{};
  SndFile in(sf_open(options.in.c_str(), SFM_READ, &inInfo));
  if (!in) return Fail(options.in, sf_strerror(nullptr));
  SampleKind from;
  switch (inInfo.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT: from = SampleKind::kFloat; break;
    case SF_FORMAT_PCM_16: from = SampleKind::kPcm16; break;
    default:
      return Fail(options.in, "holds " + SubtypeName(inInfo.format) +
                                  " samples; convert reads 32-bit float or 16-bit PCM files");
  }
  const SampleKind other = from == SampleKind::kFloat ? SampleKind::kPcm16 : SampleKind::kFloat;
  const SampleKind to = options.to.empty() ? other : options.to == "float" ? SampleKind::kFloat : SampleKind::kPcm16;
  if (to == from) return Fail(options.in, std::string("already holds ") + KindName(from) + " samples (--to " +
                                              KindName(to) + ")");

  SF_INFO outInfo{};
  outInfo.samplerate = inInfo.samplerate;
  outInfo.channels = inInfo.channels;
  int major = MajorFormatOfExtension(options.out);
  if (major == 0) major = inInfo.format & SF_FORMAT_TYPEMASK;
  outInfo.format = major | (to == SampleKind::kFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
  if (sf_format_check(&outInfo) == 0) {
    return Fail(options.out, std::string("this file type cannot hold ") + KindName(to) + " samples");
  }
  SndFile out(sf_open(options.out.c_str(), SFM_WRITE, &outInfo));
  if (!out) return Fail(options.out, sf_strerror(nullptr));

  Totals totals;
  Failure failure;
  const bool converted = ConvertBlocks(in.get(), out.get(), inInfo, from, options.gain, totals, failure);
  const int closed = sf_close(out.release());
  if (!converted || closed != 0) {
    // What was written is not the whole conversion: leave no half file behind.
    unlink(options.out.c_str());
    if (converted) failure.reason = "cannot finish writing";
    Fail(failure.inInput ? options.in : options.out, failure.reason);
    std::fprintf(stderr, "orbo convert: removed the incomplete %s\n", options.out.c_str());
    return 1;
  }

  std::printf("%s (%s) -> %s (%s): %llu samples, %d channel(s), %d Hz, gain %g\n", options.in.c_str(),
              KindName(from), options.out.c_str(), KindName(to), static_cast<unsigned long long>(totals.samples),
              inInfo.channels, inInfo.samplerate, static_cast<double>(options.gain));
  std::printf("clipped samples: %llu\n", static_cast<unsigned long long>(totals.clipped));
  std::printf("peak: %u (16384 is full scale)\n", totals.peak);
  std::fflush(stdout);
  return 0;
}

}  // namespace

void AddConvertCommand(CLI::App& app, int* pStatus) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* command =
      app.add_subcommand("convert", "Convert an audio file between 32-bit float and 16-bit PCM samples");
  command->footer(
      "Float to 16-bit uses QV_FadeFloatToShort (times 32767, rounded, clipped and counted); 16-bit to float\n"
      "uses QV_FadeShortToFloat (times 1/32768). Prints the number of clipped samples and the peak as the\n"
      "library reports it, where 16384 stands for full scale. OUT gets the file type of its extension\n"
      "(.wav, .aiff, .au, .caf, .w64, ...) or else that of IN; OUT must not be IN.");
  command->add_option("IN", options->in, "Audio file to read (32-bit float or 16-bit PCM)")->required()->type_name("");
  command->add_option("OUT", options->out, "Audio file to write")->required()->type_name("");
  command->add_option("--gain", options->gain, "Factor applied to every sample")->type_name("G")->default_str("1");
  command->add_option("--to", options->to, "Sample type of OUT: pcm16 or float (default: the other type than IN's)")
      ->check(CLI::IsMember({"pcm16", "float"}).description(""))
      ->type_name("pcm16|float");
  command->callback([options, pStatus]() { *pStatus = RunConvert(*options); });
}

}  // namespace orbo
