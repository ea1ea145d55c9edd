// Audio files for the orbo tests, written and read through libsndfile, and
// what the library's converters make of their samples.
#ifndef ORBO_TESTS_AUDIOFILES_H
#define ORBO_TESTS_AUDIOFILES_H

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace orbotest {

namespace fs = std::filesystem;

// A sine of the amplitude with the edges of the converters' scale among it.
std::vector<float> TestSignal(std::size_t samples, double amplitude);

// Text metadata to give a file: (SF_STR_TITLE, "Take 5"), ...
using Strings = std::vector<std::pair<int, std::string>>;

// A 48 kHz WAV of the samples (float, 16-bit or 32-bit PCM by subtype).
void WriteWav(const fs::path& path, int subtype, int channels, const void* data, sf_count_t frames,
              const Strings& strings = {});

// A float WAV of the test signal, and the samples in it.
std::vector<float> WriteFloatWav(const fs::path& path, int channels, std::size_t frames, const Strings& strings = {});

// What QV_FadeFloatToShort makes of the samples.
std::vector<int16_t> LibraryShorts(const std::vector<float>& samples, float gain);

// The samples of an audio file, checked to be of the expected types.
template <typename Sample>
std::vector<Sample> ReadWav(const fs::path& path, int expectedSubtype, int expectedMajor = SF_FORMAT_WAV) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (file == nullptr) return {};
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, expectedSubtype);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, expectedMajor);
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

}  // namespace orbotest

#endif
