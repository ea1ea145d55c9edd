// Fuzz target: the audio sample converters. Every path that this build and
// processor offer (the reference, SSE2, AVX2 and the automatic choice) must
// give the bits of the plain reference: the same outputs, clip counts and
// peaks, also in place for the narrowing converters, for buffers that start
// at any sample offset and end exactly at their last sample. Samples come
// raw from the input or close to the rounding and clipping boundaries of
// the gain.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "QVSampleConvert.h"
#include "SampleConvertPaths.h"
#include "SampleConvertReference.h"

namespace {

using orbofuzz::FuzzInput;
using qvsamples::testonly::ConvertPath;
namespace ref = qvsamples::reference;

const ConvertPath kPaths[] = {ConvertPath::Reference, ConvertPath::Sse2, ConvertPath::Avx2, ConvertPath::Automatic};

const char* PathName(ConvertPath path) {
  switch (path) {
    case ConvertPath::Automatic: return "automatic";
    case ConvertPath::Reference: return "reference";
    case ConvertPath::Sse2: return "SSE2";
    case ConvertPath::Avx2: return "AVX2";
  }
  return "?";
}

const float kGains[] = {1.0f,  0.5f,  0.75f, 2.0f,  -1.0f, -0.5f, 0.0f, -0.0f, 1.0f / 3.0f, 0.99999994f,
                        1.0000001f, 65536.0f, 1e-30f, 1e30f, 131072.5f, 3.0f,
                        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};

const float kSamples[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1.5f, -1.5f, 0.99998f, 0.99999f, -1.00002f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};

// A gain whose float scale gain * 32767 lies just above a power of two and is
// rounded by nearly half a step: the worst of a run of neighbouring floats.
// There a float product strays furthest from the exact one.
float BadlyRoundedGain(FuzzInput& in) {
  const int exponent = in.Between(-2, 18);
  float gain = static_cast<float>(std::ldexp(1.0, exponent) / 32767.0);
  for (uint32_t skip = in.Below(1u << 15); skip != 0; --skip) gain = std::nextafter(gain, 1e30f);
  float worst = gain;
  double worstRatio = -1.0;
  for (int i = 0; i < 64; ++i, gain = std::nextafter(gain, 1e30f)) {
    const double scale = static_cast<double>(gain) * 32767.0;
    const double error = std::fabs(scale - static_cast<double>(static_cast<float>(scale)));
    const double ratio = error / std::ldexp(1.0, std::ilogb(scale) - 23);
    if (ratio < 0.5 && ratio > worstRatio) {
      worstRatio = ratio;
      worst = gain;
    }
  }
  return in.Bool() ? -worst : worst;
}

// Gains from a table, from raw bits, badly rounded ones, or in the range of
// real fades with every mantissa bit in play.
float Gain(FuzzInput& in) {
  switch (in.Below(4)) {
    case 0: return in.Pick(kGains);
    case 1: return in.Float();
    case 2: return BadlyRoundedGain(in);
    default: {
      const float magnitude = static_cast<float>(in.U32() >> 8) * 0x1p-22f;  // [0, 4), 24 bits
      return in.Bool() ? -magnitude : magnitude;
    }
  }
}

// A float sample whose scaled value lies a few steps from a rounding or
// clipping boundary of this gain.
float NearBoundary(FuzzInput& in, float gain) {
  double scale = static_cast<double>(gain) * 32767.0;
  if (!std::isfinite(scale) || scale == 0.0) scale = 32767.0;
  static const double kEdges[] = {32766.5, 32767.5, 32768.5, -32767.5, -32768.5, -32769.5, 0.5, -0.5, 1.5, -1.5};
  const int32_t k = in.Between(-33000, 33000);
  const double boundary = in.Below(4) == 0 ? in.Pick(kEdges) : in.Bool() ? k + 0.5 : static_cast<double>(k);
  float x = static_cast<float>(boundary / scale);
  const int32_t steps = in.Between(-3, 3);
  for (int32_t i = 0; i < (steps < 0 ? -steps : steps); ++i) {
    x = std::nextafter(x, steps < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity());
  }
  return x;
}

float Sample(FuzzInput& in, float gain) {
  switch (in.Below(4)) {
    case 0: return in.Float();
    case 1: return in.Pick(kSamples);
    default: return NearBoundary(in, gain);
  }
}

bool SameBits(const void* a, const void* b, std::size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

// An exactly sized buffer of count samples starting offset samples into its block.
template <typename T>
struct Buffer {
  Buffer(std::size_t offset, std::size_t count) : block(offset + count), start(offset) {}
  T* data() { return block.data() + start; }
  std::vector<T> block;
  std::size_t start;
};

struct Case {
  std::vector<float> floats;
  std::vector<int16_t> shorts;
  float gain;
  std::size_t offset;
  std::string what;
};

void CheckFloatToShort(const Case& c, ConvertPath path) {
  const uint32_t n = static_cast<uint32_t>(c.floats.size());
  std::vector<int16_t> want(n);
  const uint32_t wantClips = ref::FloatToShort(c.floats.data(), want.data(), n);
  uint32_t wantPeak = 0;
  std::vector<int16_t> wantFaded(n);
  const uint32_t wantFadedClips = ref::FadeFloatToShort(c.floats.data(), wantFaded.data(), n, c.gain, &wantPeak);

  Buffer<float> src(c.offset, n);
  if (n != 0) std::memcpy(src.data(), c.floats.data(), n * sizeof(float));
  Buffer<int16_t> dst(c.offset, n);
  const std::string where = std::string(" on the ") + PathName(path) + " path" + c.what;
  FUZZ_CHECK(QV_FloatToShort(src.data(), dst.data(), n) == wantClips, "QV_FloatToShort's clip count" + where);
  FUZZ_CHECK(SameBits(dst.data(), want.data(), n * sizeof(int16_t)), "QV_FloatToShort's samples" + where);
  QVULONG peak = 0xDEADBEEFu;
  FUZZ_CHECK(QV_FadeFloatToShort(src.data(), dst.data(), n, c.gain, &peak) == wantFadedClips,
             "QV_FadeFloatToShort's clip count" + where);
  FUZZ_CHECK(peak == wantPeak, "QV_FadeFloatToShort's peak " + std::to_string(peak) + " want " +
                                   std::to_string(wantPeak) + where);
  FUZZ_CHECK(SameBits(dst.data(), wantFaded.data(), n * sizeof(int16_t)), "QV_FadeFloatToShort's samples" + where);

  // In place: the 16-bit output over the float input.
  std::vector<float> inPlace(c.offset + n);
  float* at = inPlace.data() + c.offset;
  if (n != 0) std::memcpy(at, c.floats.data(), n * sizeof(float));
  FUZZ_CHECK(QV_FloatToShort(at, reinterpret_cast<int16_t*>(at), n) == wantClips,
             "QV_FloatToShort's clip count in place" + where);
  FUZZ_CHECK(SameBits(at, want.data(), n * sizeof(int16_t)), "QV_FloatToShort's samples in place" + where);
  if (n != 0) std::memcpy(at, c.floats.data(), n * sizeof(float));
  peak = 0xDEADBEEFu;
  FUZZ_CHECK(QV_FadeFloatToShort(at, reinterpret_cast<int16_t*>(at), n, c.gain, &peak) == wantFadedClips,
             "QV_FadeFloatToShort's clip count in place" + where);
  FUZZ_CHECK(peak == wantPeak, "QV_FadeFloatToShort's peak in place" + where);
  FUZZ_CHECK(SameBits(at, wantFaded.data(), n * sizeof(int16_t)), "QV_FadeFloatToShort's samples in place" + where);
}

void CheckFromShort(const Case& c, ConvertPath path) {
  const uint32_t n = static_cast<uint32_t>(c.shorts.size());
  const std::string where = std::string(" on the ") + PathName(path) + " path" + c.what;
  Buffer<int16_t> src(c.offset, n);
  if (n != 0) std::memcpy(src.data(), c.shorts.data(), n * sizeof(int16_t));

  std::vector<int16_t> wantFaded(n);
  const uint32_t wantPeak = ref::FadeShort(c.shorts.data(), wantFaded.data(), n, c.gain);
  Buffer<int16_t> faded(c.offset, n);
  FUZZ_CHECK(QV_FadeShort(src.data(), faded.data(), n, c.gain) == wantPeak, "QV_FadeShort's peak" + where);
  FUZZ_CHECK(SameBits(faded.data(), wantFaded.data(), n * sizeof(int16_t)), "QV_FadeShort's samples" + where);
  Buffer<int16_t> inPlace(c.offset, n);
  if (n != 0) std::memcpy(inPlace.data(), c.shorts.data(), n * sizeof(int16_t));
  FUZZ_CHECK(QV_FadeShort(inPlace.data(), inPlace.data(), n, c.gain) == wantPeak, "QV_FadeShort's peak in place" + where);
  FUZZ_CHECK(SameBits(inPlace.data(), wantFaded.data(), n * sizeof(int16_t)), "QV_FadeShort's samples in place" + where);

  std::vector<float> want(n);
  ref::ShortToFloat(c.shorts.data(), want.data(), n);
  Buffer<float> out(c.offset, n);
  QV_ShortToFloat(src.data(), out.data(), n);
  FUZZ_CHECK(SameBits(out.data(), want.data(), n * sizeof(float)), "QV_ShortToFloat's samples" + where);

  std::vector<float> wantGained(n);
  const uint32_t wantLevel = ref::FadeShortToFloat(c.shorts.data(), wantGained.data(), n, c.gain);
  Buffer<float> gained(c.offset, n);
  const uint32_t level = QV_FadeShortToFloat(src.data(), gained.data(), n, c.gain);
  FUZZ_CHECK(level == wantLevel,
             "QV_FadeShortToFloat's peak " + std::to_string(level) + " want " + std::to_string(wantLevel) + where);
  FUZZ_CHECK(SameBits(gained.data(), wantGained.data(), n * sizeof(float)), "QV_FadeShortToFloat's samples" + where);
}

std::string Describe(const Case& c) {
  char text[96];
  uint32_t bits;
  std::memcpy(&bits, &c.gain, sizeof bits);
  std::snprintf(text, sizeof text, " (gain %.9g = 0x%08X, %u samples at offset %u)", static_cast<double>(c.gain),
                static_cast<unsigned>(bits), static_cast<unsigned>(c.floats.size() + c.shorts.size()),
                static_cast<unsigned>(c.offset));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Case c;
  const bool fromFloat = in.Bool();
  c.gain = Gain(in);
  c.offset = in.Below(16);
  const std::size_t count = in.Below(300);
  for (std::size_t i = 0; i < count && in.More(); ++i) {
    if (fromFloat) {
      c.floats.push_back(Sample(in, c.gain));
    } else {
      static const int16_t kEdges[] = {0, 1, -1, 2, -2, 3, -3, 32767, -32768, 16384, -16384, 100};
      c.shorts.push_back(in.Bool() ? in.Pick(kEdges) : static_cast<int16_t>(in.U16()));
    }
  }
  c.what = Describe(c);
  for (ConvertPath path : kPaths) {
    if (!qvsamples::testonly::ForceConvertPath(path)) continue;
    if (fromFloat) {
      CheckFloatToShort(c, path);
    } else {
      CheckFromShort(c, path);
    }
  }
  qvsamples::testonly::ForceConvertPath(ConvertPath::Automatic);
  return 0;
}
