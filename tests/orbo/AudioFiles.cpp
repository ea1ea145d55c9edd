// The audio files of the orbo tests.
#include "AudioFiles.h"

#include <OrboDaredi/OrboDaredi.h>

#include <cmath>

namespace orbotest {

// With interleaved channels, the index counts samples rather than frames, so one sine runs across
// the channels.
std::vector<float> TestSignal(std::size_t samples, double amplitude) {
  std::vector<float> signal(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    signal[i] = static_cast<float>(amplitude * std::sin(static_cast<double>(i) * 0.0123));
  }
  // The edges of the scale, which the converter treats each in its own way.
  const float edges[] = {1.0f, -1.0f, 0.99998f, 0.99999f, -1.00002f, 0.0f, -0.0f, 0.5f};
  // An edge replaces every 997th sample while the signal lasts: 2000 samples take only the first
  // three, at 0, 997 and 1994, and all eight need at least 6980.
  for (std::size_t i = 0; i < sizeof edges / sizeof edges[0] && i * 997 < samples; ++i) signal[i * 997] = edges[i];
  return signal;
}

// `data` must hold frames * channels interleaved samples of the type that the subtype selects
// below.
void WriteWav(const fs::path& path, int subtype, int channels, const void* data, sf_count_t frames,
              const Strings& strings) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // A failed ASSERT returns from this function only; the caller runs on without a file.
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  for (const auto& [kind, text] : strings) sf_set_string(file, kind, text.c_str());
  if (subtype == SF_FORMAT_FLOAT) {
    EXPECT_EQ(sf_writef_float(file, static_cast<const float*>(data), frames), frames);
  } else if (subtype == SF_FORMAT_PCM_16) {
    EXPECT_EQ(sf_writef_short(file, static_cast<const int16_t*>(data), frames), frames);
  } else {
    EXPECT_EQ(sf_writef_int(file, static_cast<const int32_t*>(data), frames), frames);
  }
  sf_close(file);
}

std::vector<float> WriteFloatWav(const fs::path& path, int channels, std::size_t frames, const Strings& strings) {
  // Amplitude 1.1 takes the sine's crests beyond full scale, which float samples can hold.
  std::vector<float> samples = TestSignal(frames * static_cast<std::size_t>(channels), 1.1);
  WriteWav(path, SF_FORMAT_FLOAT, channels, samples.data(), static_cast<sf_count_t>(frames), strings);
  return samples;
}

std::vector<int16_t> LibraryShorts(const std::vector<float>& samples, float gain) {
  std::vector<int16_t> shorts(samples.size());
  uint32_t peak = 0;
  // The count is of samples across all channels, not frames; the peak is discarded.
  QV_FadeFloatToShort(samples.data(), shorts.data(), static_cast<uint32_t>(samples.size()), gain, &peak);
  return shorts;
}

}  // namespace orbotest
