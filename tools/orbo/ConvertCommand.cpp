// orbo convert: an audio file from 32-bit float to 16-bit PCM or back, block
// by block through the library's converters, read and written by libsndfile.
#include <OrboDaredi/OrboDaredi.h>

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AnnouncedLength.h"
#include "AudioTypes.h"
#include "Commands.h"
#include "ExitStatus.h"
#include "Gain.h"
#include "JsonText.h"
#include "Progress.h"
#include "TemporaryOutput.h"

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
  std::string gainText = "1";
  std::string encoding;  // empty: the other kind than the input's
  std::string type;      // empty: from OUT's extension, else IN's type
  bool quiet = false;
  bool json = false;
};

const char* KindName(SampleKind kind) { return kind == SampleKind::kFloat ? "float" : "pcm16"; }

// Closes a libsndfile handle when it goes out of scope.
struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// libsndfile's name of a subtype, such as "Signed 24 bit PCM".
std::string SubtypeName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) {
    return "an unknown sample type";
  }
  return info.name;
}

// A file's identity, to tell when input and output are one file.
struct FileId {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

FileId IdOf(const struct stat& info) {
  FileId id;
  // Only regular files can be overwritten by what is read from them.
  id.known = S_ISREG(info.st_mode);
  id.device = info.st_dev;
  id.inode = info.st_ino;
  return id;
}

bool SameFile(const FileId& a, const FileId& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

struct Totals {
  uint64_t frames = 0;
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
bool ConvertBlocks(SNDFILE* in, SNDFILE* out, const SF_INFO& info, sf_count_t announced, SampleKind from,
                   float gain, bool quiet, Totals& totals, Failure& failure) {
  const auto samplesPerBlock = static_cast<std::size_t>(kBlockFrames) * static_cast<std::size_t>(info.channels);
  std::vector<float> floats(samplesPerBlock);
  std::vector<int16_t> shorts(samplesPerBlock);
  // No bar for a length that is not known: it would never move.
  Progress progress(static_cast<uint64_t>(announced),
                    !quiet && announced != kUntilTheEnd &&
                        announced > kLongFileSeconds * static_cast<sf_count_t>(info.samplerate));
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
    totals.frames += static_cast<uint64_t>(frames);
    progress.Update(totals.frames);
  }
  if (sf_error(in) != SF_ERR_NO_ERROR) {
    failure.inInput = true;
    failure.reason = sf_strerror(in);
    return false;
  }
  return true;
}

// The message of the last failure, for the JSON object that reports it.
std::string& LastFailure() {
  static std::string message;
  return message;
}

// Tells why the conversion failed; gives the status of a failed operation.
int Fail(const std::string& subject, const std::string& reason) {
  std::fprintf(stderr, "orbo convert: %s: %s\n", subject.c_str(), reason.c_str());
  LastFailure() = subject + ": " + reason;
  return kExitFailure;
}

// The same for what the command line alone makes impossible: a usage error.
int Refuse(const std::string& subject, const std::string& reason) {
  Fail(subject, reason);
  return kExitUsage;
}

// The JSON object of a failed conversion: its files and the reason.
void PrintJsonFailure(std::FILE* to, const ConvertOptions& options) {
  std::fprintf(to, "{\"input\": %s, \"output\": %s, \"error\": %s}\n", JsonString(options.in).c_str(),
               JsonString(options.out).c_str(), JsonString(LastFailure()).c_str());
}

struct Summary {
  const ConvertOptions* options;
  SampleKind from;
  SampleKind to;
  std::string type;
  const SF_INFO* info;
  float gain;
  Totals totals;
};

// The peak relative to the library's full scale of 16384, in dB.
double PeakDbfs(uint32_t peak) { return 20.0 * std::log10(static_cast<double>(peak) / 16384.0); }

void PrintSummary(std::FILE* to, const Summary& s) {
  const unsigned long long frames = s.totals.frames;
  const unsigned long long samples = frames * static_cast<unsigned long long>(s.info->channels);
  const double gain = static_cast<double>(s.gain);
  if (s.options->json) {
    char peakDb[32] = "null";
    if (s.totals.peak > 0) std::snprintf(peakDb, sizeof peakDb, "%.2f", PeakDbfs(s.totals.peak));
    std::fprintf(to,
                 "{\"input\": %s, \"output\": %s, \"from\": \"%s\", \"to\": \"%s\", \"type\": \"%s\", "
                 "\"frames\": %llu, \"samples\": %llu, \"channels\": %d, \"rate\": %d, \"gain\": %.9g, "
                 "\"clipped_samples\": %llu, \"peak\": %u, \"peak_full_scale\": 16384, \"peak_dbfs\": %s}\n",
                 JsonString(s.options->in).c_str(), JsonString(s.options->out).c_str(), KindName(s.from),
                 KindName(s.to), s.type.c_str(), frames, samples, s.info->channels, s.info->samplerate, gain,
                 static_cast<unsigned long long>(s.totals.clipped), s.totals.peak, peakDb);
    return;
  }
  std::fprintf(to, "%s (%s) -> %s (%s, %s): %llu frames (%llu samples), %d channel%s, %d Hz, gain %g\n",
               s.options->in.c_str(), KindName(s.from), s.options->out.c_str(), KindName(s.to), s.type.c_str(),
               frames, samples, s.info->channels, s.info->channels == 1 ? "" : "s", s.info->samplerate, gain);
  std::fprintf(to, "clipped samples: %llu\n", static_cast<unsigned long long>(s.totals.clipped));
  if (s.totals.peak > 0) {
    std::fprintf(to, "peak: %u of 16384 (%.2f dBFS)\n", s.totals.peak, PeakDbfs(s.totals.peak));
  } else {
    std::fprintf(to, "peak: 0 of 16384 (silence)\n");
  }
}

// Opens IN for libsndfile: a named file, or standard input for "-"; gives
// the length its header announces too.
SndFile OpenInput(const std::string& path, SF_INFO& info, FileId& id, AnnouncedLength& announced,
                  std::string& error) {
  int fd = STDIN_FILENO;
  if (path != "-") {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
  }
  struct stat status;
  const bool known = fstat(fd, &status) == 0;
  if (!known || S_ISDIR(status.st_mode)) {
    error = std::strerror(known ? EISDIR : errno);
    if (fd != STDIN_FILENO) close(fd);
    return nullptr;
  }
  id = IdOf(status);
  const off_t start = S_ISREG(status.st_mode) ? lseek(fd, 0, SEEK_CUR) : 0;
  // libsndfile closes a named file with the handle, never standard input;
  // when it cannot open the file it closes the descriptor at once, either way.
  SndFile file(sf_open_fd(fd, SFM_READ, &info, fd != STDIN_FILENO ? SF_TRUE : SF_FALSE));
  if (!file) {
    error = sf_strerror(nullptr);
  } else {
    announced = AnnouncedLengthOf(fd, S_ISREG(status.st_mode) && start >= 0, start, info);
  }
  return file;
}

int RunConvert(const ConvertOptions& options) {
  float gain = 1.0f;
  std::string gainError;
  if (!ParseGain(options.gainText, gain, gainError)) return Refuse("--gain", gainError);
  const bool toStdout = options.out == "-";
  // The container: --type, else OUT's extension, else (0 here) IN's own
  // type. Known before any file is opened, since a wrong one is a usage error.
  int major = 0;
  if (!options.type.empty()) {
    major = MajorFormatOfType(options.type);
  } else if (const std::string extension = ExtensionOf(options.out); !extension.empty() && !toStdout) {
    major = MajorFormatOfType(extension);
    if (major == 0) {
      return Refuse(options.out, "libsndfile writes no file type with the extension ." + extension +
                                     "; name one with --type (" + WritableTypeNames() + ")");
    }
  }

  // Audio is no text to type in, nor to show.
  if (options.in == "-" && isatty(STDIN_FILENO) == 1) {
    return Fail(options.in, "is a terminal; refusing to read audio from it");
  }

  SF_INFO inInfo{};
  FileId inId;
  std::string error;
  AnnouncedLength announced;
  SndFile in = OpenInput(options.in, inInfo, inId, announced, error);
  if (!in) return Fail(options.in, error);

  FileId outId;
  struct stat outStatus;
  const bool outExists =
      toStdout ? fstat(STDOUT_FILENO, &outStatus) == 0 : stat(options.out.c_str(), &outStatus) == 0;
  if (outExists) outId = IdOf(outStatus);
  if ((options.in != "-" && options.in == options.out) || SameFile(inId, outId)) {
    return Fail(options.out, "is the input file; refusing to overwrite it");
  }

  SampleKind from;
  switch (inInfo.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT: from = SampleKind::kFloat; break;
    case SF_FORMAT_PCM_16: from = SampleKind::kPcm16; break;
    default:
      return Fail(options.in, "holds " + SubtypeName(inInfo.format) +
                                  " samples; convert reads 32-bit float or 16-bit PCM files");
  }
  const SampleKind other = from == SampleKind::kFloat ? SampleKind::kPcm16 : SampleKind::kFloat;
  const SampleKind to = options.encoding.empty()      ? other
                        : options.encoding == "float" ? SampleKind::kFloat
                                                      : SampleKind::kPcm16;
  if (to == from) {
    return Fail(options.in, std::string("already holds ") + KindName(from) + " samples (--encoding " +
                                KindName(to) + ")");
  }

  // The container that IN has, unless the command line named one.
  if (major == 0) major = inInfo.format & SF_FORMAT_TYPEMASK;
  SF_INFO outInfo{};
  outInfo.samplerate = inInfo.samplerate;
  outInfo.channels = inInfo.channels;
  outInfo.format = major | (to == SampleKind::kFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
  const std::string typeName = TypeNameOf(major);
  if (sf_format_check(&outInfo) == 0) {
    return Fail(options.out, "a " + typeName + " file cannot hold " +
                                 (to == SampleKind::kFloat ? "32-bit float" : "16-bit PCM") + " samples");
  }

  // A regular file (or a new one) is written through a temporary file that
  // takes its place when complete; a device or a FIFO named as OUT is
  // written as it is, since renaming a file over /dev/null would replace
  // the device.
  const bool direct = toStdout || (outExists && !S_ISREG(outStatus.st_mode) && !S_ISDIR(outStatus.st_mode));
  if (toStdout && isatty(STDOUT_FILENO) == 1) return Fail(options.out, "is a terminal; refusing to write audio to it");

  TemporaryOutput temporary;
  int outFd = -1;
  if (toStdout) {
    // libsndfile closes the descriptor it writes: give it a copy of fd 1.
    outFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (outFd < 0) return Fail("standard output", std::strerror(errno));
  } else if (direct) {
    outFd = open(options.out.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (outFd < 0) return Fail(options.out, std::strerror(errno));
  } else {
    if (!temporary.Create(options.out, error)) return Fail(options.out, error);
    outFd = temporary.Descriptor();
  }
  SndFile out(sf_open_fd(outFd, SFM_WRITE, &outInfo, direct ? SF_TRUE : SF_FALSE));
  if (!out) {
    // libsndfile has closed the descriptor already, whatever it was told.
    if (!direct) temporary.DescriptorClosed();
    std::string reason = sf_strerror(nullptr);
    if (direct && outExists && S_ISFIFO(outStatus.st_mode))
      reason += " (a pipe takes types that stream, such as --type au)";
    return Fail(options.out, reason);
  }
  // The text metadata (title, artist, ...) that both file types can carry.
  for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind) {
    if (const char* text = sf_get_string(in.get(), kind); text != nullptr) sf_set_string(out.get(), kind, text);
  }

  Totals totals;
  Failure failure;
  bool converted =
      ConvertBlocks(in.get(), out.get(), inInfo, announced.frames, from, gain, options.quiet, totals, failure);
  if (converted && announced.frames != kUntilTheEnd && static_cast<sf_count_t>(totals.frames) < announced.frames) {
    converted = false;
    failure.inInput = true;
    failure.reason = "truncated: holds " + std::to_string(totals.frames) + " of the " +
                     std::to_string(announced.frames) + " frames its header announces";
  } else if (converted && announced.lastFrameCut) {
    converted = false;
    failure.inInput = true;
    failure.reason = "truncated: its last frame is cut short";
  }
  const int closed = sf_close(out.release());
  if (converted && closed != 0) failure.reason = "cannot finish writing";
  if (converted && closed == 0 && !direct && !temporary.Commit(failure.reason)) converted = false;
  if (!converted || closed != 0) {
    // What was written is not the whole conversion: an existing OUT stays as
    // it was, unless the failure came while it was being written in place.
    Fail(failure.inInput ? options.in : options.out, failure.reason);
    if (!direct && !temporary.OutputChanged()) {
      std::fprintf(stderr, "orbo convert: %s was not written\n", options.out.c_str());
    }
    return kExitFailure;
  }

  if (!options.quiet) {
    // With the audio on standard output, the summary goes to standard error.
    const Summary summary{&options, from, to, typeName, &inInfo, gain, totals};
    PrintSummary(toStdout ? stderr : stdout, summary);
  }
  return kExitSuccess;
}

}  // namespace

void AddConvertCommand(CLI::App& app, int* pStatus) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* command =
      app.add_subcommand("convert", "Convert an audio file between 32-bit float and 16-bit PCM samples");
  command->footer(
      "Float to 16-bit uses QV_FadeFloatToShort (times the gain, times 32767, rounded half away from zero,\n"
      "clipped and counted); 16-bit to float uses QV_FadeShortToFloat (times 1/32768, times the gain). The\n"
      "two scales differ, so 16-bit -> float -> 16-bit is not lossless (32767 comes back as 32766), and no\n"
      "dither is applied. Prints the frames (samples per channel), the number of clipped samples and the\n"
      "peak as the library reports it, where 16384 stands for full scale, also in dBFS; with --json as one\n"
      "JSON object. The file type (container) is --type, else that of OUT's extension, else that of IN; an\n"
      "extension libsndfile cannot write is refused. Text metadata (title, artist, ...) is kept where OUT's\n"
      "type can carry it. An existing OUT that you may not write is refused. The result goes to a temporary\n"
      "file (unnamed where the system allows it) and replaces OUT only when complete: on an error or a\n"
      "signal an existing OUT stays as it was. OUT keeps its owner, group, mode, ACL and extended attributes;\n"
      "symbolic links are followed (a dangling one creates its target). Where a rename cannot keep what OUT\n"
      "is (more hard links, a bind mount, someone else's file, a folder you may not write or without a free\n"
      "inode), the complete result is copied over OUT in place. OUT must not be IN. A truncated IN (fewer\n"
      "frames than its header announces, or a last frame cut short where the header announces no length) is\n"
      "an error; the placeholder lengths of a streamed WAV or AIFF mean \"until the end\". With --json, names\n"
      "are escaped (bytes that are no UTF-8 as \\udc80-\\udcff) and a failure is an object with an \"error\".\n"
      "IN or OUT may be - (standard input or output, never a\n"
      "terminal; the summary then goes to standard error). Files longer than ten seconds show a progress bar\n"
      "when standard error is a terminal and orbo is its foreground job.");
  command->add_option("IN", options->in, "Audio file to read (32-bit float or 16-bit PCM)")->required()->type_name("");
  command->add_option("OUT", options->out, "Audio file to write")->required()->type_name("");
  command->add_option("--gain,-g", options->gainText, "Gain: a factor (0.5) or decibels (-6dB)")
      ->type_name("G")
      ->default_str("1")
      ->check(GainValidator());
  command->add_option("--encoding,-e", options->encoding,
                      "Sample type of OUT: pcm16 or float (default: the other type than IN's)")
      ->check(CLI::IsMember({"pcm16", "float"}).description(""))
      ->type_name("pcm16|float");
  command->add_option("--type,-t", options->type, "File type of OUT: " + WritableTypeNames())
      ->check(TypeValidator())
      ->type_name("TYPE");
  command->add_flag("--quiet,-q", options->quiet, "No progress bar and no summary; errors only");
  command->add_flag("--json", options->json, "The summary, or the error, as one JSON object");
  command->callback([options, pStatus]() {
    *pStatus = RunConvert(*options);
    // With the audio on standard output, the object goes to standard error.
    if (*pStatus != kExitSuccess && options->json) PrintJsonFailure(options->out == "-" ? stderr : stdout, *options);
  });
}

}  // namespace orbo
