// Fuzz target: the audio sample converters. Every path that this build and
// processor offer (the reference, SSE2, AVX2 and the automatic choice) must
// give the bits of the plain reference: the same outputs, clip counts and
// peaks, also in place for the narrowing converters, for buffers that start
// at any sample offset and end exactly at their last sample. Samples come
// raw from the input or close to the rounding and clipping boundaries of
// the gain. Lengths reach past the threshold of the streaming stores, and
// the converters of each input run under a floating-point state of its own
// (rounding mode, flush-to-zero, denormals-are-zero), which must change
// nothing: the bits wanted are the reference's in the default state. The
// reference itself is checked against the conversion rule as the contract
// words it, one double step at a time.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <OrboDaredi/QVSampleConvert.h>
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "samples/SampleConvertPaths.h"
#include "samples/SampleConvertReference.h"

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define ORBO_FUZZ_HAS_MXCSR 1
#endif

namespace {

using orbofuzz::FuzzInput;
using qvsamples::testonly::ConvertPath;
namespace ref = qvsamples::reference;

const ConvertPath kPaths[] = {ConvertPath::Reference, ConvertPath::Sse2, ConvertPath::Avx2, ConvertPath::Avx2Fma,
                              ConvertPath::Automatic};

const char* PathName(ConvertPath path) {
  switch (path) {
    case ConvertPath::Automatic: return "automatic";
    case ConvertPath::Reference: return "reference";
    case ConvertPath::Sse2: return "SSE2";
    case ConvertPath::Avx2: return "AVX2";
    case ConvertPath::Avx2Fma: return "AVX2 with FMA";
  }
  return "?";
}

const float kGains[] = {1.0f,  0.5f,  0.75f, 2.0f,  -1.0f, -0.5f, 0.0f, -0.0f, 1.0f / 3.0f, 0.99999994f,
                        1.0000001f, 65536.0f, 1e-30f, 1e30f, 131072.5f, 3.0f,
                        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                        // With the samples +-0x1.16cb1cp-1 and +-0x1.0fad32p-1 these scale to
                        // exactly +-32766.5 and +-32767.5: v lands on a clip boundary.
                        0x1.d62212p+0f, 0x1.e276a4p+0f, -0x1.e276a4p+0f};

const float kSamples[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1.5f, -1.5f, 0.99998f, 0.99999f, -1.00002f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                          0x1.16cb1cp-1f, -0x1.16cb1cp-1f, 0x1.0fad32p-1f, -0x1.0fad32p-1f};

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

// A floating-point state for one input: a rounding mode and, where the
// processor has them, flush-to-zero and denormals-are-zero. Chosen once, set
// by Enter for the converters' calls and undone by Leave, so that the
// reference gives the wanted bits in the default state.
class FloatState {
 public:
  explicit FloatState(FuzzInput& in) {
    static const int kModes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    m_mode = in.Below(2) == 0 ? FE_TONEAREST : in.Pick(kModes);
    m_name = m_mode == FE_TONEAREST ? "to nearest" : m_mode == FE_DOWNWARD ? "downward" : m_mode == FE_UPWARD ? "upward" : "toward zero";
#if defined(ORBO_FUZZ_HAS_MXCSR)
    const unsigned flags = in.Below(4);
    if ((flags & 1u) != 0) {
      m_csrBits |= 0x8000u;  // FTZ
      m_name += ", FTZ";
    }
    if ((flags & 2u) != 0) {
      m_csrBits |= 0x0040u;  // DAZ
      m_name += ", DAZ";
    }
#endif
  }
  FloatState() = default;
  void Enter() {
    m_rounding = std::fegetround();
    std::fesetround(m_mode);
#if defined(ORBO_FUZZ_HAS_MXCSR)
    m_csr = _mm_getcsr();
    _mm_setcsr(m_csr | m_csrBits);
#endif
  }
  void Leave() {
#if defined(ORBO_FUZZ_HAS_MXCSR)
    _mm_setcsr(m_csr);
#endif
    std::fesetround(m_rounding);
  }
  const std::string& Name() const { return m_name; }

 private:
  int m_mode = FE_TONEAREST;
  int m_rounding = FE_TONEAREST;
  std::string m_name = "to nearest";
#if defined(ORBO_FUZZ_HAS_MXCSR)
  unsigned m_csrBits = 0;
  unsigned m_csr = 0;
#endif
};

void CheckFloatToShort(const Case& c, ConvertPath path, FloatState& state) {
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
  state.Enter();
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
  state.Leave();
}

void CheckFromShort(const Case& c, ConvertPath path, FloatState& state) {
  const uint32_t n = static_cast<uint32_t>(c.shorts.size());
  const std::string where = std::string(" on the ") + PathName(path) + " path" + c.what;
  Buffer<int16_t> src(c.offset, n);
  if (n != 0) std::memcpy(src.data(), c.shorts.data(), n * sizeof(int16_t));

  std::vector<int16_t> wantFaded(n);
  const uint32_t wantPeak = ref::FadeShort(c.shorts.data(), wantFaded.data(), n, c.gain);
  std::vector<float> want(n);
  ref::ShortToFloat(c.shorts.data(), want.data(), n);
  std::vector<float> wantGained(n);
  const uint32_t wantLevel = ref::FadeShortToFloat(c.shorts.data(), wantGained.data(), n, c.gain);
  state.Enter();
  Buffer<int16_t> faded(c.offset, n);
  FUZZ_CHECK(QV_FadeShort(src.data(), faded.data(), n, c.gain) == wantPeak, "QV_FadeShort's peak" + where);
  FUZZ_CHECK(SameBits(faded.data(), wantFaded.data(), n * sizeof(int16_t)), "QV_FadeShort's samples" + where);
  Buffer<int16_t> inPlace(c.offset, n);
  if (n != 0) std::memcpy(inPlace.data(), c.shorts.data(), n * sizeof(int16_t));
  FUZZ_CHECK(QV_FadeShort(inPlace.data(), inPlace.data(), n, c.gain) == wantPeak, "QV_FadeShort's peak in place" + where);
  FUZZ_CHECK(SameBits(inPlace.data(), wantFaded.data(), n * sizeof(int16_t)), "QV_FadeShort's samples in place" + where);

  Buffer<float> out(c.offset, n);
  QV_ShortToFloat(src.data(), out.data(), n);
  FUZZ_CHECK(SameBits(out.data(), want.data(), n * sizeof(float)), "QV_ShortToFloat's samples" + where);

  Buffer<float> gained(c.offset, n);
  const uint32_t level = QV_FadeShortToFloat(src.data(), gained.data(), n, c.gain);
  FUZZ_CHECK(level == wantLevel,
             "QV_FadeShortToFloat's peak " + std::to_string(level) + " want " + std::to_string(wantLevel) + where);
  FUZZ_CHECK(SameBits(gained.data(), wantGained.data(), n * sizeof(float)), "QV_FadeShortToFloat's samples" + where);
  state.Leave();
}

// One sample by the rule: p formed in double, v = p +- 0.5 by the sign of x
// (negative zero counts as non-negative), v < -32768 and v > 32767 clip and
// count, a NaN gives 0, anything else is v truncated toward zero. Each step
// is stored, so that x87 builds round it to double as well.
int16_t ByTheRule(float x, const float* gain, bool& clipped) {
  volatile double p = static_cast<double>(x);
  if (gain != nullptr) p = static_cast<double>(*gain) * p;
  p = p * 32767.0;
  volatile double v = x >= 0.0f ? p + 0.5 : p - 0.5;
  clipped = v < -32768.0 || v > 32767.0;
  if (v < -32768.0) return -32768;
  if (v > 32767.0) return 32767;
  if (v != v) return 0;
  return static_cast<int16_t>(std::trunc(v));
}

void CheckReferenceByTheRule(const Case& c) {
  const uint32_t n = static_cast<uint32_t>(c.floats.size());
  std::vector<int16_t> plain(n), faded(n);
  const uint32_t plainClips = ref::FloatToShort(c.floats.data(), plain.data(), n);
  uint32_t peak = 0;
  const uint32_t fadedClips = ref::FadeFloatToShort(c.floats.data(), faded.data(), n, c.gain, &peak);
  uint32_t wantPlainClips = 0, wantFadedClips = 0, wantPeak = 0;
  for (uint32_t i = 0; i < n; ++i) {
    bool clipped = false;
    const int16_t want = ByTheRule(c.floats[i], nullptr, clipped);
    wantPlainClips += clipped ? 1 : 0;
    FUZZ_CHECK(plain[i] == want, "the reference's FloatToShort of sample " + std::to_string(i) + " gives " +
                                     std::to_string(plain[i]) + ", the rule " + std::to_string(want) + c.what);
    const int16_t wantFaded = ByTheRule(c.floats[i], &c.gain, clipped);
    wantFadedClips += clipped ? 1 : 0;
    FUZZ_CHECK(faded[i] == wantFaded, "the reference's FadeFloatToShort of sample " + std::to_string(i) + " gives " +
                                          std::to_string(faded[i]) + ", the rule " + std::to_string(wantFaded) + c.what);
    const uint32_t magnitude = static_cast<uint32_t>(wantFaded < 0 ? -int32_t{wantFaded} : int32_t{wantFaded});
    if (magnitude > wantPeak) wantPeak = magnitude;
  }
  FUZZ_CHECK(plainClips == wantPlainClips, "the reference's FloatToShort clip count" + c.what);
  FUZZ_CHECK(fadedClips == wantFadedClips, "the reference's FadeFloatToShort clip count" + c.what);
  FUZZ_CHECK(peak == wantPeak >> 1, "the reference's FadeFloatToShort peak" + c.what);
}

// A run of `total` samples past the streaming stores' threshold, made of the
// case's samples over and over: each output sample depends on its input
// sample only, so one period of the reference tells every output, every
// clip and the peak, and a long run costs only the path's own pass.
template <typename In, typename Out>
struct LongRun {
  LongRun(const std::vector<In>& pattern, std::size_t offset, std::size_t total) : src(offset, total), dst(offset, total) {
    for (std::size_t i = 0; i < total; i += pattern.size()) {
      std::memcpy(src.data() + i, pattern.data(), std::min(pattern.size(), total - i) * sizeof(In));
    }
  }
  Buffer<In> src;
  Buffer<Out> dst;
};

// Per sample of one period: the reference's output and whether it clipped.
template <typename Out, typename Convert>
void OnePeriod(std::size_t period, Convert convert, std::vector<Out>& out, std::vector<uint32_t>& clips) {
  out.resize(period);
  clips.resize(period);
  for (std::size_t j = 0; j < period; ++j) clips[j] = convert(j, &out[j]);
}

template <typename Out>
void CheckRepeats(const Out* got, std::size_t total, const std::vector<Out>& want, const std::string& what) {
  for (std::size_t i = 0; i < total; i += want.size()) {
    const std::size_t n = std::min(want.size(), total - i);
    FUZZ_CHECK(std::memcmp(got + i, want.data(), n * sizeof(Out)) == 0, what + ", period at sample " + std::to_string(i));
  }
}

uint32_t RepeatedSum(const std::vector<uint32_t>& perSample, std::size_t total) {
  uint32_t sum = 0;
  for (std::size_t j = 0; j < perSample.size(); ++j) {
    sum += static_cast<uint32_t>((total - j + perSample.size() - 1) / perSample.size()) * perSample[j];
  }
  return sum;
}

uint32_t Largest(const std::vector<uint32_t>& values) {
  uint32_t largest = 0;
  for (uint32_t v : values) largest = v > largest ? v : largest;
  return largest;
}

void CheckLongRun(const Case& c, std::size_t total, ConvertPath path) {
  const std::string where = std::string(" on the ") + PathName(path) + " path, a long run" + c.what;
  const uint32_t n = static_cast<uint32_t>(total);
  if (!c.floats.empty()) {
    const std::size_t period = c.floats.size();
    std::vector<int16_t> plain, faded;
    std::vector<uint32_t> plainClips, fadedClips, magnitudes(period);
    OnePeriod(period, [&](std::size_t j, int16_t* out) { return ref::FloatToShort(&c.floats[j], out, 1); }, plain,
              plainClips);
    OnePeriod(period, [&](std::size_t j, int16_t* out) {
      uint32_t peak = 0;
      const uint32_t clipped = ref::FadeFloatToShort(&c.floats[j], out, 1, c.gain, &peak);
      magnitudes[j] = static_cast<uint32_t>(*out < 0 ? -int32_t{*out} : int32_t{*out});
      return clipped;
    }, faded, fadedClips);
    LongRun<float, int16_t> run(c.floats, c.offset, total);
    FUZZ_CHECK(QV_FloatToShort(run.src.data(), run.dst.data(), n) == RepeatedSum(plainClips, total),
               "QV_FloatToShort's clip count" + where);
    CheckRepeats(run.dst.data(), total, plain, "QV_FloatToShort's samples" + where);
    QVULONG peak = 0xDEADBEEFu;
    FUZZ_CHECK(QV_FadeFloatToShort(run.src.data(), run.dst.data(), n, c.gain, &peak) == RepeatedSum(fadedClips, total),
               "QV_FadeFloatToShort's clip count" + where);
    FUZZ_CHECK(peak == Largest(magnitudes) >> 1, "QV_FadeFloatToShort's peak" + where);
    CheckRepeats(run.dst.data(), total, faded, "QV_FadeFloatToShort's samples" + where);
    return;
  }
  const std::size_t period = c.shorts.size();
  std::vector<int16_t> faded;
  std::vector<float> widened, gained;
  std::vector<uint32_t> fadedPeaks, levels, unused;
  OnePeriod(period, [&](std::size_t j, int16_t* out) { return ref::FadeShort(&c.shorts[j], out, 1, c.gain); }, faded,
            fadedPeaks);
  OnePeriod(period, [&](std::size_t j, float* out) {
    ref::ShortToFloat(&c.shorts[j], out, 1);
    return 0u;
  }, widened, unused);
  OnePeriod(period, [&](std::size_t j, float* out) { return ref::FadeShortToFloat(&c.shorts[j], out, 1, c.gain); },
            gained, levels);
  LongRun<int16_t, int16_t> shorts(c.shorts, c.offset, total);
  FUZZ_CHECK(QV_FadeShort(shorts.src.data(), shorts.dst.data(), n, c.gain) == Largest(fadedPeaks),
             "QV_FadeShort's peak" + where);
  CheckRepeats(shorts.dst.data(), total, faded, "QV_FadeShort's samples" + where);
  Buffer<float> out(c.offset, total);
  QV_ShortToFloat(shorts.src.data(), out.data(), n);
  CheckRepeats(out.data(), total, widened, "QV_ShortToFloat's samples" + where);
  FUZZ_CHECK(QV_FadeShortToFloat(shorts.src.data(), out.data(), n, c.gain) == Largest(levels),
             "QV_FadeShortToFloat's peak" + where);
  CheckRepeats(out.data(), total, gained, "QV_FadeShortToFloat's samples" + where);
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
  // Now and then a run that reaches past the streaming stores' threshold,
  // from either side, made of the input's samples over and over, on one path.
  // Chosen by a hash of the whole input, not by a byte of it, so that the
  // mutants of a long run (a few million samples) are long no more often
  // than any input, and the short runs keep the fuzzer's time.
  uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  const bool longRun = hash % 512 == 0;
  // The exact-scale step of the path with fused multiply-add: the rule's, or
  // one forced, chosen by the hash as well so that old inputs keep their meaning.
  static const qvsamples::ExactScaleStep kSteps[] = {
      qvsamples::ExactScaleStep::Automatic, qvsamples::ExactScaleStep::Grid, qvsamples::ExactScaleStep::NormalFloat,
      qvsamples::ExactScaleStep::TowardZero};
  qvsamples::testonly::ForceExactScaleStep(kSteps[(hash >> 9) % 4]);
  const std::size_t longCount = qvsamples::x86::kStreamingSamples - 24 + in.Below(48);
  // The vector paths, where the streaming stores are; the reference, and
  // the states other than the default, are the short runs' business.
  static const ConvertPath kVectorPaths[] = {ConvertPath::Sse2, ConvertPath::Avx2, ConvertPath::Avx2Fma,
                                             ConvertPath::Automatic};
  const ConvertPath longPath = in.Pick(kVectorPaths);
  FloatState state;
  if (!longRun) state = FloatState(in);
  const std::string stateName = state.Name();
  const std::size_t count = in.Below(300);
  for (std::size_t i = 0; i < count && in.More(); ++i) {
    if (fromFloat) {
      c.floats.push_back(Sample(in, c.gain));
    } else {
      static const int16_t kEdges[] = {0, 1, -1, 2, -2, 3, -3, 32767, -32768, 16384, -16384, 100};
      c.shorts.push_back(in.Bool() ? in.Pick(kEdges) : static_cast<int16_t>(in.U16()));
    }
  }
  c.what = Describe(c) + " rounding " + stateName + ", exact-scale step " + std::to_string((hash >> 9) % 4);
  // The samples once: a long run only repeats them.
  if (fromFloat) CheckReferenceByTheRule(c);
  if (longRun && (!c.floats.empty() || !c.shorts.empty())) {
    if (qvsamples::testonly::ForceConvertPath(longPath)) CheckLongRun(c, longCount, longPath);
    qvsamples::testonly::ForceConvertPath(ConvertPath::Automatic);
    qvsamples::testonly::ForceExactScaleStep(qvsamples::ExactScaleStep::Automatic);
    return 0;
  }
  for (ConvertPath path : kPaths) {
    if (!qvsamples::testonly::ForceConvertPath(path)) continue;
    if (fromFloat) {
      CheckFloatToShort(c, path, state);
    } else {
      CheckFromShort(c, path, state);
    }
  }
  qvsamples::testonly::ForceConvertPath(ConvertPath::Automatic);
  qvsamples::testonly::ForceExactScaleStep(qvsamples::ExactScaleStep::Automatic);
  return 0;
}
