// Tests of the audio sample converters: the contract's cases on every path,
// and every fast path against the reference on seeded random buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <OrboDaredi/QVSampleConvert.h>
#include "samples/SampleConvertPaths.h"
#include "samples/SampleConvertReference.h"

namespace {

using qvsamples::testonly::ConvertPath;
using qvsamples::testonly::ForceConvertPath;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::string PathName(const ::testing::TestParamInfo<ConvertPath>& info) {
  switch (info.param) {
    case ConvertPath::Reference: return "Reference";
    case ConvertPath::Sse2: return "Sse2";
    case ConvertPath::Avx2: return "Avx2";
    case ConvertPath::Avx2Fma: return "Avx2Fma";
    case ConvertPath::Automatic: break;
  }
  return "Automatic";
}

// Makes the exported converters use one path for the test, or skips it.
class ConvertPathTest : public ::testing::TestWithParam<ConvertPath> {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, but TearDown still follows.
    if (!ForceConvertPath(GetParam())) GTEST_SKIP() << "this build or processor lacks the path";
  }
  // The forced path outlives the fixture object, so it has to be undone here or later tests would
  // inherit it.
  void TearDown() override { ForceConvertPath(ConvertPath::Automatic); }
};

// The contract's examples are short; repeated they fill whole vector steps of
// every width and a tail, so the fast paths see each case at every lane.
constexpr size_t kRepeats = 11;

// Sample i of the result is values[i % size], so inputs and expected outputs repeated this way
// stay in step. Clip counts add up over the copies and are multiplied by kRepeats; a peak is a
// maximum and stays as it is.
template <typename T>
std::vector<T> Repeat(const std::vector<T>& values) {
  std::vector<T> repeated;
  for (size_t i = 0; i < kRepeats; ++i) repeated.insert(repeated.end(), values.begin(), values.end());
  return repeated;
}

// Comparing bits tells -0.0 from 0.0, which == does not.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// ---------------------------------------------------------------------------
// The contract's cases, on the reference and on each fast path.

using SampleConvertCases = ConvertPathTest;

struct FloatToShortCase {
  const char* pszName;
  std::vector<float> afIn;
  std::vector<int16_t> asOut;
  // For one copy of afIn; the test multiplies it by kRepeats.
  uint32_t ulClips;
};

TEST_P(SampleConvertCases, FloatToShortRoundsHalfAwayAndCountsStrictClips) {
  // The expected values follow v = x * 32767, plus 0.5 with the sign of x, then truncation; v
  // above 32767 or below -32768 clips and counts. So 1.0 gives 32767.5, which clips, while -1.0
  // gives -32767.5, which is in range and becomes -32767. 0.99998 gives about 32766.84 and passes;
  // 0.99999 gives about 32767.17 and counts.
  const FloatToShortCase cases[] = {
      {"small values and both zeros", {0.0f, -0.0f, 0.5f, -0.5f, 0.25f}, {0, 0, 16384, -16384, 8192}, 0},
      {"full scale and beyond",
       {1.0f, -1.0f, 1.5f, -1.5f, 0.99998f, 0.99999f, -1.00002f},
       {32767, -32767, 32767, -32768, 32766, 32767, -32768},
       5},
      {"infinities clip, NaN is 0 and not counted", {kInf, -kInf, kNaN, -kNaN}, {32767, -32768, 0, 0}, 2},
      {"largest finite values", {3.4028235e38f, -3.4028235e38f, 1e-45f, -1e-45f}, {32767, -32768, 0, 0}, 2},
      {"quantised values", {0.000030517578125f, -0.000030517578125f, 0.99996948f}, {1, -1, 32766}, 0},
  };
  for (const FloatToShortCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    const std::vector<float> in = Repeat(c.afIn);
    // The filler makes a sample that was never written stand out.
    std::vector<int16_t> out(in.size(), 0x5A5A);
    EXPECT_EQ(QV_FloatToShort(in.data(), out.data(), static_cast<uint32_t>(in.size())), c.ulClips * kRepeats);
    EXPECT_EQ(out, Repeat(c.asOut));
  }
}

struct FadeFloatCase {
  const char* pszName;
  float fGain;
  std::vector<float> afIn;
  std::vector<int16_t> asOut;
  uint32_t ulClips;
  uint32_t ulPeak;
};

TEST_P(SampleConvertCases, FadeFloatToShortStepFollowsTheSampleAndHalvesThePeak) {
  // The 0.5 step takes the sign of the input sample, not of the product. With gain -1, 0.5 scales
  // to -16383.5, the step of +0.5 makes it -16383, and so the magnitude shrinks instead of
  // growing. At the edges, 1.00002 ends near -32767.16 and passes, while -1.00002 ends near
  // 32767.16 and clips.
  const FadeFloatCase cases[] = {
      {"unit gain", 1.0f, {1.0f, -1.0f, 0.5f, -0.5f}, {32767, -32767, 16384, -16384}, 1, 16383},
      {"clipped negative peak halves to 16384", 1.0f, {-2.0f}, {-32768}, 1, 16384},
      {"half gain", 0.5f, {0.5f}, {8192}, 0, 4096},
      {"negative gain steps by the sign of the sample", -1.0f, {0.5f, -0.5f, 0.25f}, {-16383, 16383, -8191}, 0, 8191},
      {"negative gain at the clip edges", -1.0f, {1.0f, -1.0f, 1.00002f, -1.00002f, 1.0001f},
       {-32766, 32766, -32767, 32767, -32768}, 2, 16384},
      {"rounded gain", 0.7f, {1.0f, -1.0f, 0.5f}, {22937, -22937, 11468}, 0, 11468},
      {"zero gain: infinity times zero is NaN", 0.0f, {1.0f, kInf, kNaN, -1.0f}, {0, 0, 0, 0}, 0, 0},
      {"NaN gain", kNaN, {0.5f, 1.0f, -1.0f}, {0, 0, 0}, 0, 0},
      {"infinite gain", kInf, {0.5f, -0.5f, 0.0f}, {32767, -32768, 0}, 2, 16384},
      {"huge gain on tiny samples", 1e30f, {1e-35f, -1e-35f, 1e-30f}, {0, 0, 32767}, 1, 16383},
      {"tiny gain", 1e-40f, {1e38f, -1e38f, 1.0f}, {328, -328, 0}, 0, 164},
  };
  for (const FadeFloatCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    const std::vector<float> in = Repeat(c.afIn);
    std::vector<int16_t> out(in.size(), 0x5A5A);
    // The converter has to overwrite this value, even in the rows whose peak is 0.
    QVULONG ulPeak = 0xDEADBEEF;
    EXPECT_EQ(QV_FadeFloatToShort(in.data(), out.data(), static_cast<uint32_t>(in.size()), c.fGain, &ulPeak),
              c.ulClips * kRepeats);
    EXPECT_EQ(out, Repeat(c.asOut));
    EXPECT_EQ(ulPeak, c.ulPeak);
  }
}

// Scaled values that land exactly on a clip boundary, v = 32767.0 or
// v = -32768.0: the range tests are strict, so these are written unclipped
// and not counted; one step beyond, v = 32768.0, clips. Such exact products
// are rare: the gain and sample pairs were found by a search over floats.
struct BoundaryCase {
  const char* pszName;
  float fGain;
  float fSample;
  // Before the rounding step; the value tested against the clip limits is 0.5 further in the
  // direction of the sample's sign.
  double dScaled;  // (gain * sample) * 32767 in double, checked first
  int16_t sOut;
  uint32_t ulClips;
};

TEST_P(SampleConvertCases, ScaledValuesExactlyOnTheClipBoundariesAreNotClipped) {
  // The fourth and fifth rows share p = 32767.5 and differ in the sign of the sample: a negative
  // one steps down to 32767.0 and passes, a positive one steps up to 32768.0 and clips.
  const BoundaryCase cases[] = {
      {"v = 32767.0", 0x1.d62212p+0f, 0x1.16cb1cp-1f, 32766.5, 32767, 0},
      {"v = -32767.0", 0x1.d62212p+0f, -0x1.16cb1cp-1f, -32766.5, -32767, 0},
      {"v = -32768.0", 0x1.e276a4p+0f, -0x1.0fad32p-1f, -32767.5, -32768, 0},
      {"v = 32767.0 from a negative gain", -0x1.e276a4p+0f, -0x1.0fad32p-1f, 32767.5, 32767, 0},
      {"v = 32768.0 clips", 0x1.e276a4p+0f, 0x1.0fad32p-1f, 32767.5, 32767, 1},
  };
  for (const BoundaryCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    // The product of two floats fits a double exactly; the one with 32767 may round. Storing each
    // in a volatile double drops the extra bits that x87 registers could carry, so the check sees
    // true double results.
    volatile double dProduct = static_cast<double>(c.fGain) * static_cast<double>(c.fSample);
    volatile double dScaled = dProduct * 32767.0;
    // If the pair missed the boundary, the expectations below would no longer test it, so the row
    // stops here.
    ASSERT_EQ(dScaled, c.dScaled);
    const std::vector<float> in = Repeat(std::vector<float>{c.fSample});
    std::vector<int16_t> out(in.size(), 0x5A5A);
    QVULONG ulPeak = 0;
    EXPECT_EQ(QV_FadeFloatToShort(in.data(), out.data(), static_cast<uint32_t>(in.size()), c.fGain, &ulPeak),
              c.ulClips * kRepeats);
    EXPECT_EQ(out, std::vector<int16_t>(in.size(), c.sOut));
    // The reference is also called directly, so that on a fast path both are held to the same row
    // and to each other.
    std::vector<int16_t> reference(in.size(), 0x5A5A);
    uint32_t ulReferencePeak = 0;
    EXPECT_EQ(qvsamples::reference::FadeFloatToShort(in.data(), reference.data(), static_cast<uint32_t>(in.size()),
                                                      c.fGain, &ulReferencePeak),
              c.ulClips * kRepeats);
    EXPECT_EQ(ulReferencePeak, ulPeak);
    EXPECT_EQ(reference, out);
  }
}

struct FadeShortCase {
  const char* pszName;
  float fGain;
  std::vector<int16_t> asIn;
  std::vector<int16_t> asOut;
  uint32_t ulPeak;
};

TEST_P(SampleConvertCases, FadeShortDividesTowardMinusInfinityAndWraps) {
  // The gain becomes the factor trunc(gain * 16384), and each output is floor(sample * factor /
  // 16384) cut to 16 bits. At gain 0.5 the factor is 8192: 3 gives 1.5 and then 1, -3 gives -1.5
  // and then -2. At gain 2, 20000 gives 40000, which wraps to 40000 - 65536 = -25536. A gain of
  // 0.00009 gives 1.47, hence factor 1, and -32768 / 16384 = -2.
  const FadeShortCase cases[] = {
      {"half gain", 0.5f, {16384, -16384, 32767, -32768, 1, -1, 3, -3}, {8192, -8192, 16383, -16384, 0, -1, 1, -2},
       16384},
      {"unit gain copies", 1.0f, {-32768, 5, 32767, 0}, {-32768, 5, 32767, 0}, 32768},
      {"three quarters", 0.75f, {32767, -32768, 100}, {24575, -24576, 75}, 24576},
      {"double gain wraps", 2.0f, {20000, -20000, 32767, -32768}, {-25536, 25536, -2, 0}, 25536},
      {"inverting -32768 wraps to itself", -1.0f, {-32768, 100, -7}, {-32768, -100, 7}, 32768},
      {"factor 65536 multiplies by four, wrapping", 4.0f, {10000, -3}, {-25536, -12}, 25536},
      {"factor truncates toward zero", 0.00009f, {32767, -32768}, {1, -2}, 2},
      {"negative factor truncates toward zero", -0.00009f, {32767, -32768, 1}, {-2, 2, -1}, 2},
      {"NaN gain gives factor 0", kNaN, {100, -100}, {0, 0}, 0},
      {"gain beyond 64 bits gives factor 0", 1e30f, {100, -100}, {0, 0}, 0},
      {"infinite gain gives factor 0", -kInf, {100}, {0}, 0},
      {"factor 2^32 + 512 keeps its low 32 bits", 262144.03125f, {32767, -32768, 100}, {1023, -1024, 3}, 1024},
  };
  for (const FadeShortCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    const std::vector<int16_t> in = Repeat(c.asIn);
    std::vector<int16_t> out(in.size(), 0x5A5A);
    EXPECT_EQ(QV_FadeShort(in.data(), out.data(), static_cast<uint32_t>(in.size()), c.fGain), c.ulPeak);
    EXPECT_EQ(out, Repeat(c.asOut));
  }
}

TEST_P(SampleConvertCases, ShortToFloatScalesBy2ToTheMinus15) {
  // Each sample is divided by 32768, which a float holds exactly, so the expected values can be
  // compared with ==.
  const std::vector<int16_t> in = Repeat(std::vector<int16_t>{32767, -32768, 1, 16384, 0, -1});
  std::vector<float> out(in.size(), -7.0f);
  QV_ShortToFloat(in.data(), out.data(), static_cast<uint32_t>(in.size()));
  EXPECT_EQ(out, Repeat(std::vector<float>{0.999969482421875f, -1.0f, 0.000030517578125f, 0.5f, 0.0f,
                                           -0.000030517578125f}));
}

struct FadeShortToFloatCase {
  const char* pszName;
  float fGain;
  std::vector<int16_t> asIn;
  std::vector<float> afOut;
  // The largest output magnitude times 16384, rounded half up and held at 0xFFFFFFFF when it does
  // not fit 32 bits.
  uint32_t ulLevel;
};

TEST_P(SampleConvertCases, FadeShortToFloatLevelRoundsHalfUp) {
  // One step is 1/32768, and times 16384 that is 0.5, which rounds up to level 1; three steps give
  // 1.5 and level 2. An output of 262144 would need level 2^32, so it saturates. In the infinite
  // row the sample 0 gives infinity times zero, a NaN, which leaves the peak to the other sample.
  const FadeShortToFloatCase cases[] = {
      {"unit gain", 1.0f, {32767, -32768, 16384}, {0.999969482421875f, -1.0f, 0.5f}, 16384},
      {"half gain", 0.5f, {16384}, {0.25f}, 4096},
      {"one step", 1.0f, {1}, {0.000030517578125f}, 1},
      {"three steps", 1.0f, {3}, {0.000091552734375f}, 2},
      {"rounded gain", 0.1f, {32767, -3}, {0.099996946f, -0.0000091552734f}, 1638},
      {"negative gain", -2.0f, {16384, -8192}, {-1.0f, 0.5f}, 16384},
      {"largest level that fits", 262143.96875f, {-32768}, {-262143.96875f}, 4294966784u},
      {"level beyond 32 bits", 262144.0f, {-32768, 1}, {-262144.0f, 8.0f}, 0xFFFFFFFFu},
      {"infinite gain", kInf, {1, 0}, {kInf, kNaN}, 0xFFFFFFFFu},
      {"NaN gain never raises the peak", kNaN, {5, -5}, {kNaN, kNaN}, 0},
      {"tiny gain rounds to subnormals", 1e-40f, {32767, 1}, {1e-40f * 0.999969482421875f, 2.8e-45f}, 0},
  };
  for (const FadeShortToFloatCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    const std::vector<int16_t> in = Repeat(c.asIn);
    std::vector<float> out(in.size(), -7.0f);
    EXPECT_EQ(QV_FadeShortToFloat(in.data(), out.data(), static_cast<uint32_t>(in.size()), c.fGain), c.ulLevel);
    const std::vector<float> expected = Repeat(c.afOut);
    for (size_t i = 0; i < out.size(); ++i) {
      // Which NaN comes out is not part of the expectation, so it is tested by kind. All other
      // values must match bit for bit, the sign of zero and subnormals included.
      if (std::isnan(expected[i])) {
        EXPECT_TRUE(std::isnan(out[i])) << "sample " << i;
      } else {
        EXPECT_EQ(FloatBits(out[i]), FloatBits(expected[i])) << "sample " << i << ": " << out[i];
      }
    }
  }
}

TEST_P(SampleConvertCases, RoundTripLosesOneStepAtFullScale) {
  // Widening divides by 32768 but narrowing multiplies by 32767. So 32767 comes back as about
  // 32766.00003, plus 0.5 and truncated 32766; -32768 becomes -1.0, then -32767.5, then -32767.
  // Neither value clips.
  const std::vector<int16_t> in = Repeat(std::vector<int16_t>{32767, -32768});
  std::vector<float> wide(in.size());
  std::vector<int16_t> back(in.size());
  QV_ShortToFloat(in.data(), wide.data(), static_cast<uint32_t>(in.size()));
  EXPECT_EQ(QV_FloatToShort(wide.data(), back.data(), static_cast<uint32_t>(wide.size())), 0u);
  EXPECT_EQ(back, Repeat(std::vector<int16_t>{32766, -32767}));
}

TEST_P(SampleConvertCases, CountZeroWritesNothingButThePeak) {
  const float afIn[1] = {1.0f};
  const int16_t asIn[1] = {1000};
  // These fillers must survive all the calls with a count of 0.
  int16_t asOut[1] = {0x5A5A};
  float afOut[1] = {-7.0f};
  QVULONG ulPeak = 0xDEADBEEF;
  EXPECT_EQ(QV_FloatToShort(afIn, asOut, 0), 0u);
  EXPECT_EQ(QV_FadeFloatToShort(afIn, asOut, 0, 1.0f, &ulPeak), 0u);
  EXPECT_EQ(ulPeak, 0u);
  EXPECT_EQ(QV_FadeShort(asIn, asOut, 0, 1.0f), 0u);
  EXPECT_EQ(asOut[0], 0x5A5A);
  QV_ShortToFloat(asIn, afOut, 0);
  EXPECT_EQ(QV_FadeShortToFloat(asIn, afOut, 0, 1.0f), 0u);
  EXPECT_EQ(afOut[0], -7.0f);
  // Without samples no buffer is touched at all.
  EXPECT_EQ(QV_FloatToShort(nullptr, nullptr, 0), 0u);
  // Null is passed only together with a count of 0.
  EXPECT_EQ(QV_FadeShort(nullptr, nullptr, 0, 0.5f), 0u);
  QV_ShortToFloat(nullptr, nullptr, 0);
  EXPECT_EQ(QV_FadeShortToFloat(nullptr, nullptr, 0, 0.5f), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, SampleConvertCases,
                         ::testing::Values(ConvertPath::Reference, ConvertPath::Sse2, ConvertPath::Avx2,
                                           ConvertPath::Avx2Fma),
                         PathName);

// ---------------------------------------------------------------------------
// Pieces of the reference with contract rules of their own.

TEST(SampleConvertReference, FadeFactorIsTheTruncatedQ14GainOrItsLow32Bits) {
  struct Case {
    float fGain;
    int32_t lFactor;
  };
  // The product gain * 16384 is truncated to a 64-bit integer and its low 32 bits are read as
  // signed. For 196608 it is 3 * 2^30 = 3221225472, and less 2^32 that is -1073741824. When the
  // product does not fit 64 bits, or is NaN, the factor is 0.
  const Case cases[] = {
      {1.0f, 16384},
      {0.5f, 8192},
      {-1.0f, -16384},
      {0.75f, 12288},
      {0.00009f, 1},            // 1.47...: truncated
      {-0.00009f, -1},          // toward zero, not down
      {131071.99f, 2147483520},  // fits 32 bits
      {131072.0f, -2147483647 - 1},   // 2^31: its low 32 bits
      {-131072.0f, -2147483647 - 1},  // -2^31 fits
      {196608.0f, -1073741824},       // 3 * 2^30
      {262144.03125f, 512},           // 2^32 + 512
      {8589935616.0f, 16777216},      // 2^47 + 2^24
      {562949953421312.0f, 0},        // 2^49: the product 2^63 does not fit
      {1e30f, 0},
      {kInf, 0},
      {-kInf, 0},
      {kNaN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qvsamples::reference::FadeFactorQ14(c.fGain), c.lFactor) << "gain " << c.fGain;
  }
}

TEST(SampleConvertReference, PeakLevelSaturatesAtAllOnes) {
  EXPECT_EQ(qvsamples::reference::PeakLevel(0.0), 0u);
  EXPECT_EQ(qvsamples::reference::PeakLevel(1.0), 16384u);
  // Exactly half a level: this fixes the direction of rounding as up.
  EXPECT_EQ(qvsamples::reference::PeakLevel(0.5 / 16384.0), 1u);
  // The product is 2^32 - 512, which still fits; the next row reaches 2^32 and saturates.
  EXPECT_EQ(qvsamples::reference::PeakLevel(262143.96875), 4294966784u);
  EXPECT_EQ(qvsamples::reference::PeakLevel(262144.0), 0xFFFFFFFFu);
  EXPECT_EQ(qvsamples::reference::PeakLevel(std::numeric_limits<double>::infinity()), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------
// Fast paths against the reference on seeded random buffers.

// Gains of every kind the fast paths tell apart: exact and rounded products
// with 32767, negative ones, zero, NaN, infinities, huge and tiny.
const float kGains[] = {1.0f,   0.5f,        0.75f,     2.0f,   -1.0f,  -0.5f,   0.70710678f, 0.3f,
                        -0.3f,  -0.9999f,    1.3f,      0.0f,   -0.0f,  kNaN,    kInf,        -kInf,
                        1e30f,  1.0385e34f,  1e-30f,    1e-40f, 3e-5f,  65536.f, 1.00000012f, 0.99999994f};

// A gain whose float scale gain * 32767 sits just above a power of two and is
// rounded by almost half a step: there the float product strays furthest
// from the exact one, so only a sound margin keeps the fast path exact.
float WorstRoundedGain() {
  // This value is returned if no candidate qualifies. Its scale is about 16384.16, just past 2^14,
  // where the float step relative to the value is at its largest.
  float fBest = 0.50002f;
  double dBestRatio = 0.0;
  // Walks every float of the interval; they are 2^-24 apart there, so about 50000 candidates are
  // tried.
  for (float fGain = 0.50002f; fGain < 0.503f; fGain = std::nextafter(fGain, 1.0f)) {
    const double dScale = static_cast<double>(fGain) * 32767.0;
    const double dError = std::fabs(dScale - static_cast<double>(static_cast<float>(dScale)));
    // Divides by the float step at this scale, so 0.5 means a scale exactly midway between two
    // floats.
    const double dRatio = dError / std::ldexp(1.0, std::ilogb(dScale) - 23);
    // Exact ties are left out, and the closest candidate below them wins.
    if (dRatio < 0.5 && dRatio > dBestRatio) {
      dBestRatio = dRatio;
      fBest = fGain;
    }
  }
  return fBest;
}

// Gives 26 gains: the 24 listed and the worst rounded one with both signs, since the sign decides
// whether the 0.5 step grows or shrinks the product.
std::vector<float> TestGains() {
  std::vector<float> gains(std::begin(kGains), std::end(kGains));
  gains.push_back(WorstRoundedGain());
  gains.push_back(-WorstRoundedGain());
  return gains;
}

// A sample that lands within a few float steps of p = boundary, where p is
// the scaled sample gain * x * 32767.
float NearScaled(double dBoundary, float fGain, std::mt19937& rng) {
  // The gain must be finite and not zero, or the division below yields no usable sample.
  const double dScale = static_cast<double>(fGain) * 32767.0;
  float fSample = static_cast<float>(dBoundary / dScale);
  // From -3 to 3. At most one of the two loops below runs, and 0 keeps the float nearest to the
  // boundary, so samples fall on both sides of it.
  const int iSteps = static_cast<int>(rng() % 7) - 3;
  for (int i = 0; i < iSteps; ++i) fSample = std::nextafter(fSample, kInf);
  for (int i = 0; i > iSteps; --i) fSample = std::nextafter(fSample, -kInf);
  return fSample;
}

// Mixes samples by weight: a quarter spread over and past full scale, a quarter on half-integers,
// and an eighth each for the clip edges, special values, raw bit patterns and very small values.
// The gain shapes the sample so that the hard cases appear after scaling, not before.
float RandomSample(std::mt19937& rng, float fGain) {
  // With gains outside these limits, dividing by the gain or its scale could overflow or vanish,
  // so the cases that divide fall back to plain values.
  const bool bUsableGain = std::isfinite(fGain) && fGain != 0.0f && std::fabs(fGain) > 1e-30f && std::fabs(fGain) < 1e30f;
  std::uniform_real_distribution<float> unit(-1.2f, 1.2f);
  switch (rng() % 8) {
    case 0:
    case 1:
      // Dividing by the gain makes the scaled sample spread over about +-39320, so many samples
      // stay in range and some clip, whatever the gain's size.
      return unit(rng) / (bUsableGain ? std::fabs(fGain) : 1.0f);
    case 2:
    case 3: {
      // Half-integers of p: where rounding and the clip tests decide.
      if (!bUsableGain) return unit(rng);
      // The integer part runs from -32770 to 32770, so p runs from -32769.5 to 32770.5, just past
      // both clip limits.
      const double dHalf = static_cast<double>(static_cast<int32_t>(rng() % 65541) - 32770) + 0.5;
      return NearScaled(dHalf, fGain, rng);
    }
    case 4: {
      if (!bUsableGain) return unit(rng);
      // Both sides of each limit are listed because the step may go either way: p = 32766.5
      // reaches v = 32767 with a positive sample, and p = 32767.5 reaches it with a negative one.
      const double adEdges[] = {32766.5, 32767.5, 32768.5, -32767.5, -32768.5, -32769.5, 0.5, -0.5, 1.5, -1.5};
      return NearScaled(adEdges[rng() % 10], fGain, rng);
    }
    case 5: {
      const float afSpecial[] = {0.0f,  -0.0f, kInf,   -kInf,    kNaN,     -kNaN,   1.0f,  -1.0f,
                                 1.5f,  -1.5f, 1e-45f, -1e-45f,  1e-38f,   3e38f,   -3e38f, 0.5f,
                                 -0.5f, 2.0f,  -2.0f,  0.99999f, -1.00002f, 1e-6f,  -1e-6f, 0.99998f};
      return afSpecial[rng() % (sizeof afSpecial / sizeof afSpecial[0])];
    }
    case 6: {
      // Any bit pattern: NaN payloads, subnormals, every exponent.
      const uint32_t ulBits = static_cast<uint32_t>(rng());
      float fSample;
      std::memcpy(&fSample, &ulBits, sizeof fSample);
      return fSample;
    }
    default:
      // At unit gain this is at most about 4 after scaling, so the results are small integers
      // around zero.
      return unit(rng) * 1e-4f;
  }
}

int16_t RandomShort(std::mt19937& rng) {
  // One sample in eight comes from the extremes and simple values, where wrapping and the peak of
  // 32768 show up; a uniform draw would seldom hit them.
  if (rng() % 8 == 0) {
    const int16_t asSpecial[] = {-32768, 32767, 0, 1, -1, 16384, -16384, -32767};
    return asSpecial[rng() % 8];
  }
  return static_cast<int16_t>(static_cast<int32_t>(rng() % 65536) - 32768);
}

// Lengths 0 to 40 one by one (every tail of every step width), then longer
// random ones up to a few thousand; several start offsets.
std::vector<uint32_t> TestLengths() {
  std::vector<uint32_t> lengths;
  for (uint32_t n = 0; n <= 40; ++n) lengths.push_back(n);
  // The fixed seed is local to the function, so each call returns the same 65 lengths and every
  // path sees the same buffers.
  std::mt19937 rng(20240611);
  // From 41 to 3040.
  for (int i = 0; i < 24; ++i) lengths.push_back(41 + rng() % 3000);
  return lengths;
}
// Counted in elements: 1, 3 and 6 move a 16-bit buffer by 2, 6 and 12 bytes and a float buffer by
// 4, 12 and 24, so source and destination meet in differing alignments.
const size_t kOffsets[] = {0, 1, 3, 6};
// Extra elements after the converted range. They are compared too, so a write past the end is
// caught; 19 shorts are 38 bytes, more than one 32-byte vector.
constexpr size_t kGuard = 19;

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  // memcmp instead of ==, because a NaN never equals itself and 0.0 equals -0.0. The sizes go
  // first so that memcmp stays within both buffers.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

using SampleConvertFastPath = ConvertPathTest;

// The exported converter itself: on Windows its name also stands for the
// header's inline overloads.
QVULONG (*const kExportedFadeFloatToShort)(QV_ELF_CONST float*, int16_t*, QVULONG, float,
                                           QVULONG*) = QV_FadeFloatToShort;

// Runs a float-to-16-bit converter (fast, via the exported entry) and its
// reference on the same buffers, out of place and in place, and compares every
// byte of the buffers and the results.
template <typename Fast, typename Reference>
void CompareFloatToShort(const char* pszWhat, float fGain, Fast fast, Reference reference) {
  // The seed depends on the gain's bits, so a gain gets the same samples on every path and in
  // every run, while different gains get different ones.
  std::mt19937 rng(0x5EED0000u ^ FloatBits(fGain));
  for (uint32_t n : TestLengths()) {
    for (size_t offset : kOffsets) {
      std::vector<float> source(offset + n + kGuard);
      // Fills the lead-in and the guard as well, so a read outside the range picks up plausible
      // samples and shows as a wrong clip count or peak.
      for (float& f : source) f = RandomSample(rng, fGain);
      SCOPED_TRACE(testing::Message() << pszWhat << " gain " << fGain << " length " << n << " offset " << offset);
      // Out of place.
      std::vector<int16_t> fastOut(offset + n + kGuard, 0x5A5A), referenceOut(fastOut);
      // The fast converter gets its own copy of the source, so the check below can prove that the
      // input was left unchanged.
      std::vector<float> fastSource(source);
      QVULONG ulFastPeak = 0xDEADBEEF;
      // Differs from the other start value, so two converters that both fail to write the peak do
      // not compare equal.
      uint32_t ulReferencePeak = 0xBEEFDEAD;
      const uint32_t ulFastClips = fast(fastSource.data() + offset, fastOut.data() + offset, n, fGain, &ulFastPeak);
      const uint32_t ulReferenceClips =
          reference(source.data() + offset, referenceOut.data() + offset, n, fGain, &ulReferencePeak);
      ASSERT_EQ(ulFastClips, ulReferenceClips);
      ASSERT_EQ(ulFastPeak, ulReferencePeak);
      ASSERT_TRUE(SameBytes(fastOut, referenceOut));
      ASSERT_TRUE(SameBytes(fastSource, source));
      // In place: the 16-bit results overwrite the first half of the floats.
      std::vector<float> fastInPlace(source), referenceInPlace(source);
      ulFastPeak = 0xDEADBEEF;
      ulReferencePeak = 0xBEEFDEAD;
      const uint32_t ulFastInPlaceClips = fast(fastInPlace.data() + offset,
                                               reinterpret_cast<int16_t*>(fastInPlace.data() + offset), n, fGain,
                                               &ulFastPeak);
      const uint32_t ulReferenceInPlaceClips =
          reference(referenceInPlace.data() + offset, reinterpret_cast<int16_t*>(referenceInPlace.data() + offset), n,
                    fGain, &ulReferencePeak);
      ASSERT_EQ(ulFastInPlaceClips, ulReferenceInPlaceClips);
      // Also ties the in-place run to the out-of-place one: sharing the buffer must not change the
      // count.
      ASSERT_EQ(ulFastInPlaceClips, ulReferenceClips);
      ASSERT_EQ(ulFastPeak, ulReferencePeak);
      // Covers the floats beyond the 2n bytes written as well, which must keep their old contents.
      ASSERT_TRUE(SameBytes(fastInPlace, referenceInPlace));
    }
  }
}

// QV_FloatToShort through CompareFloatToShort, with no peak.
void CompareFloatToShortWithItsReference() {
  CompareFloatToShort(
      "FloatToShort", 1.0f,
      [](const float* pSrc, int16_t* pDst, uint32_t n, float, QVULONG* pulPeak) {
        *pulPeak = 0;
        return QV_FloatToShort(pSrc, pDst, n);
      },
      [](const float* pSrc, int16_t* pDst, uint32_t n, float, uint32_t* pulPeak) {
        *pulPeak = 0;
        return qvsamples::reference::FloatToShort(pSrc, pDst, n);
      });
}

TEST_P(SampleConvertFastPath, FloatToShortMatchesTheReference) { CompareFloatToShortWithItsReference(); }

TEST_P(SampleConvertFastPath, FadeFloatToShortMatchesTheReference) {
  for (float fGain : TestGains()) {
    CompareFloatToShort("FadeFloatToShort", fGain, kExportedFadeFloatToShort, qvsamples::reference::FadeFloatToShort);
    if (HasFatalFailure()) return;
  }
}

// Under an emulator that rounds to nearest whatever MXCSR says, the gains
// with an exact float scale take the steps that need no rounding control.
TEST_P(SampleConvertFastPath, ExactScalesMatchTheReferenceWhereRoundingControlIsIgnored) {
  struct IgnoredForTheTest {
    IgnoredForTheTest() { qvsamples::testonly::IgnoreRoundingControl(true); }
    ~IgnoredForTheTest() { qvsamples::testonly::IgnoreRoundingControl(false); }
  } ignored;
  for (float fGain : {1.0f, -1.0f, 0.5f, 0.0f, 65536.0f}) {
    CompareFloatToShort("FadeFloatToShort", fGain, kExportedFadeFloatToShort, qvsamples::reference::FadeFloatToShort);
    if (HasFatalFailure()) return;
  }
}

TEST_P(SampleConvertFastPath, FadeShortMatchesTheReference) {
  std::vector<float> gains = TestGains();
  // These aim at the factor: truncation on both sides of zero, the low 32 bits of larger products,
  // and 5e14, whose product of about 8.2e18 still fits 64 bits.
  for (float f : {0.00009f, -0.00009f, 131072.0f, 196608.0f, 262144.03125f, 5e14f, 4.0f, -7.25f, 123.456f}) {
    gains.push_back(f);
  }
  std::mt19937 rng(0xFADE5u);
  for (float fGain : gains) {
    for (uint32_t n : TestLengths()) {
      for (size_t offset : kOffsets) {
        SCOPED_TRACE(testing::Message() << "gain " << fGain << " length " << n << " offset " << offset);
        std::vector<int16_t> source(offset + n + kGuard);
        for (int16_t& s : source) s = RandomShort(rng);
        std::vector<int16_t> fastOut(source.size(), 0x5A5A), referenceOut(fastOut);
        // The two calls share nothing but the source, which both just read, so the order in which
        // the arguments are evaluated does not matter.
        ASSERT_EQ(QV_FadeShort(source.data() + offset, fastOut.data() + offset, n, fGain),
                  qvsamples::reference::FadeShort(source.data() + offset, referenceOut.data() + offset, n, fGain));
        ASSERT_TRUE(SameBytes(fastOut, referenceOut));
        // Source and destination are the same address here, so each converter needs its own copy.
        std::vector<int16_t> fastInPlace(source), referenceInPlace(source);
        ASSERT_EQ(QV_FadeShort(fastInPlace.data() + offset, fastInPlace.data() + offset, n, fGain),
                  qvsamples::reference::FadeShort(referenceInPlace.data() + offset, referenceInPlace.data() + offset,
                                                  n, fGain));
        ASSERT_TRUE(SameBytes(fastInPlace, referenceInPlace));
      }
    }
  }
}

TEST_P(SampleConvertFastPath, ShortToFloatMatchesTheReference) {
  std::mt19937 rng(0x51F0u);
  for (uint32_t n : TestLengths()) {
    for (size_t offset : kOffsets) {
      SCOPED_TRACE(testing::Message() << "length " << n << " offset " << offset);
      std::vector<int16_t> source(offset + n + kGuard);
      for (int16_t& s : source) s = RandomShort(rng);
      // Both outputs start with the same filler, so the untouched lead-in and guard must stay
      // equal as well.
      std::vector<float> fastOut(source.size(), -7.0f), referenceOut(fastOut);
      QV_ShortToFloat(source.data() + offset, fastOut.data() + offset, n);
      qvsamples::reference::ShortToFloat(source.data() + offset, referenceOut.data() + offset, n);
      ASSERT_TRUE(SameBytes(fastOut, referenceOut));
    }
  }
}

TEST_P(SampleConvertFastPath, FadeShortToFloatMatchesTheReference) {
  std::vector<float> gains = TestGains();
  // Aimed at the level and at subnormals: 262144 saturates the level for the sample -32768, 1e-36
  // times 1/32768 is about 3e-41 and so subnormal, and -2.5e-41 is subnormal itself.
  for (float f : {262144.0f, 262143.96875f, 1e-36f, 3e38f, -2.5e-41f}) gains.push_back(f);
  std::mt19937 rng(0xFADEF10Au);
  for (float fGain : gains) {
    for (uint32_t n : TestLengths()) {
      for (size_t offset : kOffsets) {
        SCOPED_TRACE(testing::Message() << "gain " << fGain << " length " << n << " offset " << offset);
        std::vector<int16_t> source(offset + n + kGuard);
        for (int16_t& s : source) s = RandomShort(rng);
        std::vector<float> fastOut(source.size(), -7.0f), referenceOut(fastOut);
        ASSERT_EQ(
            QV_FadeShortToFloat(source.data() + offset, fastOut.data() + offset, n, fGain),
            qvsamples::reference::FadeShortToFloat(source.data() + offset, referenceOut.data() + offset, n, fGain));
        ASSERT_TRUE(SameBytes(fastOut, referenceOut));
      }
    }
  }
}

// Near a clip threshold or a rounding boundary every lane of a step may need
// the exact fallback; dense buffers of such samples test it lane by lane.
TEST_P(SampleConvertFastPath, DenseBoundarySamplesMatchTheReference) {
  std::mt19937 rng(0xB0DA);
  const float fWorst = WorstRoundedGain();
  for (float fGain : {1.0f, 0.5f, -1.0f, 0.7f, -0.3f, 1.7f, fWorst, -fWorst}) {
    // The clip edges come first; the rest are half-integers well inside the range, where only the
    // rounding is at stake.
    for (double dCentre : {32766.5, 32767.5, 32768.5, -32767.5, -32768.5, -32769.5, 0.5, -0.5, 1000.5, -20000.5,
                           13107.5, 15000.5, 16383.5, -14000.5}) {
      SCOPED_TRACE(testing::Message() << "gain " << fGain << " near " << dCentre);
      std::vector<float> source(256);
      // All 256 samples sit within a few float steps of one boundary, so neighbouring lanes may
      // have to go different ways.
      for (float& f : source) f = NearScaled(dCentre, fGain, rng);
      std::vector<int16_t> fastOut(source.size()), referenceOut(source.size());
      QVULONG ulFastPeak = 0;
      // Starts unlike ulFastPeak, so a peak that neither side writes is noticed.
      uint32_t ulReferencePeak = 1;
      ASSERT_EQ(QV_FadeFloatToShort(source.data(), fastOut.data(), 256, fGain, &ulFastPeak),
                qvsamples::reference::FadeFloatToShort(source.data(), referenceOut.data(), 256, fGain,
                                                       &ulReferencePeak));
      ASSERT_EQ(fastOut, referenceOut);
      ASSERT_EQ(ulFastPeak, ulReferencePeak);
      // FloatToShort applies no gain, so the samples lie near its boundaries only when they were
      // built for gain 1.
      if (fGain == 1.0f) {
        ASSERT_EQ(QV_FloatToShort(source.data(), fastOut.data(), 256),
                  qvsamples::reference::FloatToShort(source.data(), referenceOut.data(), 256));
        ASSERT_EQ(fastOut, referenceOut);
      }
    }
  }
}

// QV_FadeFloatToShort on n samples of floats from offset, into a separate
// buffer and in place: results, clip counts and peaks as the reference's.
void CompareFadeFloatToShortOutOfPlaceAndInPlace(const std::vector<float>& floats, size_t offset, uint32_t n,
                                                 float fGain) {
  std::vector<int16_t> fastOut(floats.size(), 0x5A5A), referenceOut(fastOut);
  QVULONG ulFastPeak = 0;
  uint32_t ulReferencePeak = 1;
  ASSERT_EQ(QV_FadeFloatToShort(floats.data() + offset, fastOut.data() + offset, n, fGain, &ulFastPeak),
            qvsamples::reference::FadeFloatToShort(floats.data() + offset, referenceOut.data() + offset, n, fGain,
                                                   &ulReferencePeak));
  ASSERT_EQ(ulFastPeak, ulReferencePeak);
  ASSERT_TRUE(SameBytes(fastOut, referenceOut));
  std::vector<float> fastInPlace(floats), referenceInPlace(floats);
  ASSERT_EQ(QV_FadeFloatToShort(fastInPlace.data() + offset, reinterpret_cast<int16_t*>(fastInPlace.data() + offset), n,
                                fGain, &ulFastPeak),
            qvsamples::reference::FadeFloatToShort(referenceInPlace.data() + offset,
                                                   reinterpret_cast<int16_t*>(referenceInPlace.data() + offset), n,
                                                   fGain, &ulReferencePeak));
  ASSERT_EQ(ulFastPeak, ulReferencePeak);
  ASSERT_TRUE(SameBytes(fastInPlace, referenceInPlace));
}

// QV_FloatToShort and QV_FadeFloatToShort on buffers just below, at and past
// the length from which their steps write with streaming stores, out of
// place and in place, at exact and rounded gains, with NaN in the first, a
// middle and the last block of steps and an infinity: the results, clip
// counts and peaks stay the reference's. Few samples are NaN, so that the
// blocks between them run the vector steps, streaming stores included.
void CompareFloatToShortAroundTheStreamingThreshold() {
  const uint32_t ulThreshold = qvsamples::x86::kStreamingSamples;
  struct Layout {
    uint32_t n;
    size_t offset;
  };
  const Layout layouts[] = {{ulThreshold - 1, 0}, {ulThreshold, 3}, {ulThreshold + 37, 0}, {ulThreshold + 37, 3}};
  std::mt19937 rng(0x5EA3);
  for (const Layout& layout : layouts) {
    const uint32_t n = layout.n;
    const size_t offset = layout.offset;
    std::vector<float> floats(offset + n + kGuard);
    for (float& f : floats) f = std::uniform_real_distribution<float>(-1.3f, 1.3f)(rng);
    for (size_t at : {size_t{5}, size_t{n / 2}, size_t{n - 3}}) floats[offset + at] = at % 2 == 0 ? kNaN : -kNaN;
    floats[offset + n / 3] = -kInf;
    for (float fGain : {1.0f, 2.0f, 0.7f, -0.3f}) {
      SCOPED_TRACE(testing::Message() << "length " << n << " offset " << offset << " gain " << fGain);
      ASSERT_NO_FATAL_FAILURE(CompareFadeFloatToShortOutOfPlaceAndInPlace(floats, offset, n, fGain));
    }
    SCOPED_TRACE(testing::Message() << "QV_FloatToShort, length " << n << " offset " << offset);
    std::vector<int16_t> fastOut(floats.size(), 0x5A5A), referenceOut(fastOut);
    ASSERT_EQ(QV_FloatToShort(floats.data() + offset, fastOut.data() + offset, n),
              qvsamples::reference::FloatToShort(floats.data() + offset, referenceOut.data() + offset, n));
    ASSERT_TRUE(SameBytes(fastOut, referenceOut));
    std::vector<float> fastInPlace(floats), referenceInPlace(floats);
    ASSERT_EQ(QV_FloatToShort(fastInPlace.data() + offset, reinterpret_cast<int16_t*>(fastInPlace.data() + offset), n),
              qvsamples::reference::FloatToShort(referenceInPlace.data() + offset,
                                                 reinterpret_cast<int16_t*>(referenceInPlace.data() + offset), n));
    ASSERT_TRUE(SameBytes(fastInPlace, referenceInPlace));
  }
}

TEST_P(SampleConvertFastPath, FloatToShortAroundTheStreamingThresholdMatchesTheReference) {
  CompareFloatToShortAroundTheStreamingThreshold();
}

// Buffers beyond the caches take streaming stores from an aligned
// destination; the results stay the reference's, at every start offset and in place.
TEST_P(SampleConvertFastPath, StreamedLongBuffersMatchTheReference) {
  const uint32_t n = qvsamples::x86::kStreamingSamples + 37;
  std::mt19937 rng(0x57AE);
  for (size_t offset : {0, 3}) {
    SCOPED_TRACE(testing::Message() << "offset " << offset);
    std::vector<float> floats(offset + n + kGuard);
    std::vector<int16_t> shorts(offset + n + kGuard);
    for (float& f : floats) f = RandomSample(rng, 0.7f);
    for (int16_t& s : shorts) s = RandomShort(rng);
    for (float fGain : {1.0f, 0.7f, -0.3f}) {
      SCOPED_TRACE(testing::Message() << "gain " << fGain);
      ASSERT_NO_FATAL_FAILURE(CompareFadeFloatToShortOutOfPlaceAndInPlace(floats, offset, n, fGain));
      std::vector<int16_t> fastFaded(shorts), referenceFaded(shorts);
      ASSERT_EQ(QV_FadeShort(fastFaded.data() + offset, fastFaded.data() + offset, n, fGain * 2.0f),
                qvsamples::reference::FadeShort(referenceFaded.data() + offset, referenceFaded.data() + offset, n,
                                                fGain * 2.0f));
      ASSERT_TRUE(SameBytes(fastFaded, referenceFaded));
      std::vector<float> fastWide(floats.size(), -7.0f), referenceWide(fastWide);
      ASSERT_EQ(QV_FadeShortToFloat(shorts.data() + offset, fastWide.data() + offset, n, fGain),
                qvsamples::reference::FadeShortToFloat(shorts.data() + offset, referenceWide.data() + offset, n, fGain));
      ASSERT_TRUE(SameBytes(fastWide, referenceWide));
    }
    std::vector<int16_t> fastOut(shorts.size(), 0x5A5A), referenceOut(fastOut);
    ASSERT_EQ(QV_FloatToShort(floats.data() + offset, fastOut.data() + offset, n),
              qvsamples::reference::FloatToShort(floats.data() + offset, referenceOut.data() + offset, n));
    ASSERT_TRUE(SameBytes(fastOut, referenceOut));
    std::vector<float> fastWide(floats.size(), -7.0f), referenceWide(fastWide);
    QV_ShortToFloat(shorts.data() + offset, fastWide.data() + offset, n);
    qvsamples::reference::ShortToFloat(shorts.data() + offset, referenceWide.data() + offset, n);
    ASSERT_TRUE(SameBytes(fastWide, referenceWide));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFastPath, SampleConvertFastPath,
                         ::testing::Values(ConvertPath::Sse2, ConvertPath::Avx2, ConvertPath::Avx2Fma), PathName);

// ---------------------------------------------------------------------------
// The steps of the exact scales on the path with fused multiply-add, each
// forced: the grid of the smallest floats, the normal-float variant and
// rounding toward zero, against the reference.

using qvsamples::ExactScaleStep;

std::string StepName(const ::testing::TestParamInfo<ExactScaleStep>& info) {
  switch (info.param) {
    case ExactScaleStep::TowardZero: return "TowardZero";
    case ExactScaleStep::Grid: return "Grid";
    case ExactScaleStep::NormalFloat: return "NormalFloat";
    case ExactScaleStep::Automatic: break;
  }
  return "Automatic";
}

class SampleConvertExactScaleStep : public ::testing::TestWithParam<ExactScaleStep> {
 protected:
  void SetUp() override {
    if (!ForceConvertPath(ConvertPath::Avx2Fma)) GTEST_SKIP() << "this build or processor has no AVX2 with FMA";
    qvsamples::testonly::ForceExactScaleStep(GetParam());
  }
  void TearDown() override {
    qvsamples::testonly::ForceExactScaleStep(ExactScaleStep::Automatic);
    ForceConvertPath(ConvertPath::Automatic);
  }
};

// Integer gains (the grid's), up to the largest whose scale stays below 2^24
// and past it; other exact scales; negative ones (rounding toward zero
// whatever is forced); zero, where infinity times zero is NaN.
const float kExactScaleGains[] = {1.0f, 2.0f, 3.0f, 4.0f, 7.0f, 511.0f, 512.0f, 1024.0f, 65536.0f,
                                  0.5f, 0.25f, 1.5f, 0x1p-20f, -1.0f, -2.0f, -0.5f, 0.0f, -0.0f};

TEST_P(SampleConvertExactScaleStep, FloatToShortMatchesTheReference) { CompareFloatToShortWithItsReference(); }

TEST_P(SampleConvertExactScaleStep, FadeFloatToShortMatchesTheReferenceAtExactScales) {
  for (float fGain : kExactScaleGains) {
    CompareFloatToShort("FadeFloatToShort", fGain, kExportedFadeFloatToShort, qvsamples::reference::FadeFloatToShort);
    if (HasFatalFailure()) return;
  }
}

// Buffers of many blocks with NaN in some, out of place and in place: the
// blocks with a NaN are redone by the rule, the others keep their steps'
// clips and peaks.
TEST_P(SampleConvertExactScaleStep, NaNBlocksAreRedoneByTheRule) {
  std::mt19937 rng(0x7A7A);
  const uint32_t n = 5000;
  for (float fGain : {1.0f, 3.0f, 0.5f}) {
    for (size_t nanAt : {size_t{0}, size_t{7}, size_t{1100}, size_t{4999}}) {
      SCOPED_TRACE(testing::Message() << "gain " << fGain << ", NaN at " << nanAt);
      std::vector<float> source(n + 1);
      for (float& f : source) f = std::uniform_real_distribution<float>(-1.3f, 1.3f)(rng);
      source[1 + nanAt] = nanAt % 2 == 0 ? kNaN : -kNaN;
      source[1 + (nanAt + 2500) % n] = kInf;
      std::vector<int16_t> out(n + 1, 0x5A5A), expected(n + 1, 0x5A5A);
      QVULONG ulPeak = 0;
      uint32_t ulExpectedPeak = 1;
      ASSERT_EQ(QV_FadeFloatToShort(source.data() + 1, out.data() + 1, n, fGain, &ulPeak),
                qvsamples::reference::FadeFloatToShort(source.data() + 1, expected.data() + 1, n, fGain,
                                                       &ulExpectedPeak));
      ASSERT_EQ(ulPeak, ulExpectedPeak);
      ASSERT_EQ(out, expected);
      std::vector<float> inPlace(source);
      int16_t* pInPlace = reinterpret_cast<int16_t*>(inPlace.data() + 1);
      ASSERT_EQ(QV_FadeFloatToShort(inPlace.data() + 1, pInPlace, n, fGain, &ulPeak),
                qvsamples::reference::FadeFloatToShort(source.data() + 1, expected.data() + 1, n, fGain,
                                                       &ulExpectedPeak));
      ASSERT_EQ(ulPeak, ulExpectedPeak);
      ASSERT_EQ(std::memcmp(pInPlace, expected.data() + 1, n * sizeof(int16_t)), 0);
    }
  }
}

// The forced steps on buffers that stream.
TEST_P(SampleConvertExactScaleStep, FloatToShortAroundTheStreamingThresholdMatchesTheReference) {
  CompareFloatToShortAroundTheStreamingThreshold();
}

INSTANTIATE_TEST_SUITE_P(EveryStep, SampleConvertExactScaleStep,
                         ::testing::Values(ExactScaleStep::Automatic, ExactScaleStep::Grid,
                                           ExactScaleStep::NormalFloat, ExactScaleStep::TowardZero),
                         StepName);

// The rule that picks the step: the grid for positive integer scales where
// the processor computes subnormal results at full speed, the normal-float
// variant for the other positive exact scales, rounding toward zero for
// negative ones, zero and the other plans; a forced step where the gain allows it.
TEST(SampleConvertExactScaleRule, StepForEachGainAndProcessor) {
  struct Case {
    float fGain;
    bool bFastSubnormals;
    ExactScaleStep forced;
    ExactScaleStep expected;
  };
  const Case cases[] = {
      {1.0f, true, ExactScaleStep::Automatic, ExactScaleStep::Grid},
      {1.0f, false, ExactScaleStep::Automatic, ExactScaleStep::NormalFloat},
      {512.0f, true, ExactScaleStep::Automatic, ExactScaleStep::Grid},        // 512 * 32767 < 2^24
      {1024.0f, true, ExactScaleStep::Automatic, ExactScaleStep::NormalFloat},  // 1024 * 32767 >= 2^24
      {513.0f, true, ExactScaleStep::Automatic, ExactScaleStep::TowardZero},    // 513 * 32767 is no float
      {0.5f, true, ExactScaleStep::Automatic, ExactScaleStep::NormalFloat},    // 16383.5 is no integer
      {0.0f, true, ExactScaleStep::Automatic, ExactScaleStep::TowardZero},     // infinity times 0 is NaN
      {0.0f, true, ExactScaleStep::NormalFloat, ExactScaleStep::TowardZero},
      {-1.0f, true, ExactScaleStep::Automatic, ExactScaleStep::TowardZero},
      {-1.0f, true, ExactScaleStep::Grid, ExactScaleStep::TowardZero},
      {0.7f, true, ExactScaleStep::Automatic, ExactScaleStep::TowardZero},     // a rounded scale: no exact-scale step
      {1.0f, true, ExactScaleStep::NormalFloat, ExactScaleStep::NormalFloat},
      {1.0f, false, ExactScaleStep::Grid, ExactScaleStep::Grid},
      {0.5f, true, ExactScaleStep::Grid, ExactScaleStep::NormalFloat},
      {2.0f, true, ExactScaleStep::TowardZero, ExactScaleStep::TowardZero},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qvsamples::x86::ExactScaleStepFor(qvsamples::x86::PlanFloatGain(c.fGain), c.bFastSubnormals, c.forced),
              c.expected)
        << "gain " << c.fGain << ", fast subnormals " << c.bFastSubnormals << ", forced "
        << static_cast<unsigned>(c.forced);
  }
}

// ---------------------------------------------------------------------------
// The converters in a host's floating-point environment: whatever the
// calling thread has set, every path gives the rule's bits, no sample traps,
// and each call leaves the environment exactly as it found it.

#if defined(__i386__) || defined(__x86_64__)

// The state a host may leave: MXCSR whole, and the x87 control word and
// sticky flags (the 32-bit builds compute doubles there).
struct FloatState {
  unsigned uCsr;
  uint16_t usX87Control;
  uint16_t usX87Flags;
  bool operator==(const FloatState& o) const {
    return uCsr == o.uCsr && usX87Control == o.usX87Control && usX87Flags == o.usX87Flags;
  }
};

std::ostream& operator<<(std::ostream& os, const FloatState& s) {
  return os << std::hex << "MXCSR " << s.uCsr << ", x87 control " << s.usX87Control << ", x87 flags "
            << s.usX87Flags << std::dec;
}

// MXCSR, read and written in functions of their own so that 32-bit builds
// without SSE in their baseline can still reach it.
[[gnu::target("sse")]] unsigned ReadCsr() { return _mm_getcsr(); }
[[gnu::target("sse")]] void WriteCsr(unsigned uCsr) { _mm_setcsr(uCsr); }

// Only the no-wait x87 forms: no pending exception is raised here.
FloatState ReadFloatState() {
  uint16_t usControl, usStatus;
  __asm__ volatile("fnstcw %0" : "=m"(usControl));
  __asm__ volatile("fnstsw %0" : "=m"(usStatus));
  return {ReadCsr(), usControl, static_cast<uint16_t>(usStatus & 0x3F)};
}

void WriteFloatState(const FloatState& s) {
  // Control, status and tag words at bytes 0, 4 and 8 of the environment.
  uint16_t ausEnvironment[14];
  __asm__ volatile("fnclex");
  __asm__ volatile("fnstenv %0" : "=m"(ausEnvironment));
  ausEnvironment[0] = s.usX87Control;
  ausEnvironment[2] = static_cast<uint16_t>((ausEnvironment[2] & ~0x3F) | s.usX87Flags);
  __asm__ volatile("fldenv %0" : : "m"(ausEnvironment));
  WriteCsr(s.uCsr);
}

// Gains of every kind of step: an exact scale, its negation, a rounded
// product, a huge gain on subnormal samples (which denormals-are-zero would
// read as 0: 1e38 on 3e-39 gives 9830), NaN, zero, a power of two; on
// x86-64 also a subnormal gain (1e-39 on 1e38 gives 3277). The 32-bit
// builds pass a float argument through the x87, whose load of a subnormal
// raises the denormal flag in this test's own code, so they leave it out.
const float kEnvironmentFadeGains[] = {1.0f, -1.0f, 0.7f, 1e38f, kNaN, 0.0f, 0.5f,
#if !defined(__i386__)
                                       1e-39f
#endif
};
constexpr size_t kFadeGains = sizeof kEnvironmentFadeGains / sizeof kEnvironmentFadeGains[0];
// Q14 factors: rounded, doubling (wraps), and NaN (factor 0).
const float kEnvironmentShortGains[3] = {0.7f, 2.0f, kNaN};
// 2e-38 gives subnormal floats, which flush-to-zero would lose.
const float kEnvironmentWideGains[3] = {2e-38f, 0.3f, 1.0f};

// Each converter's call on one fixture, recorded whole.
struct Results {
  std::vector<int16_t> plain, partial, faded[kFadeGains], shortFaded[3];
  std::vector<float> widened, wideFaded[3];
  std::vector<uint32_t> counts;  // clips, peaks and levels in call order
};

std::string AtGain(const char* pszCall, float fGain) {
  std::ostringstream text;
  text << pszCall << " at gain " << fGain;
  return text.str();
}

// The first result in which two runs differ, or an empty text.
std::string FirstDifference(const Results& a, const Results& b) {
  if (a.plain != b.plain) return "QV_FloatToShort";
  if (a.partial != b.partial) return "QV_FloatToShort, five samples";
  for (size_t i = 0; i < kFadeGains; ++i) {
    if (a.faded[i] != b.faded[i]) return AtGain("QV_FadeFloatToShort", kEnvironmentFadeGains[i]);
  }
  for (size_t i = 0; i < 3; ++i) {
    if (a.shortFaded[i] != b.shortFaded[i]) return AtGain("QV_FadeShort", kEnvironmentShortGains[i]);
    if (!SameBytes(a.wideFaded[i], b.wideFaded[i])) {
      return AtGain("QV_FadeShortToFloat", kEnvironmentWideGains[i]);
    }
  }
  if (!SameBytes(a.widened, b.widened)) return "QV_ShortToFloat";
  if (a.counts != b.counts) return "the clip counts, peaks and levels";
  return std::string();
}

struct EnvironmentFixture {
  std::vector<float> floats;
  std::vector<int16_t> shorts;
  EnvironmentFixture() {
    std::mt19937 rng(0xE7E7);
    // Samples that decide: NaN and infinities (traps), subnormals and huge
    // values (flush and denormals-are-zero), a sample that a 24-bit x87
    // rounds across a half-integer (0.363338113 gives 11905, not 11906).
    floats = {kNaN, -kNaN, kInf, -kInf, 1e38f, -1e38f, 3e-39f, -1e-40f, 0.363338113f, 1.0f, -1.0f, 0.5f, 1e-45f};
    const size_t specials = floats.size();
    while (floats.size() < 1001) floats.push_back(RandomSample(rng, 0.7f));
    // Once more where the vector steps convert them.
    std::copy(floats.begin(), floats.begin() + static_cast<std::ptrdiff_t>(specials), floats.begin() + 200);
    shorts.resize(floats.size());
    for (int16_t& s : shorts) s = RandomShort(rng);
  }
};

// Runs every converter on the fixture, one sample past an aligned start so
// that each has a scalar head, vector steps and a tail, and once on five
// samples (head and tail only). After each call the thread's state must be
// the one given; where it is not, *pDisturbed names the first call.
Results ConvertAll(const EnvironmentFixture& f, const FloatState* pExpected, std::string* pDisturbed) {
  const uint32_t n = static_cast<uint32_t>(f.floats.size() - 1);
  const float* pFloats = f.floats.data() + 1;
  const int16_t* pShorts = f.shorts.data() + 1;
  Results r;
  r.plain.resize(n);
  r.partial.resize(5);
  r.widened.resize(n);
  for (auto& v : r.faded) v.resize(n);
  for (auto& v : r.shortFaded) v.resize(n);
  for (auto& v : r.wideFaded) v.resize(n);
  r.counts.reserve(32);
  const char* pszFirst = nullptr;
  auto check = [&](const char* pszCall) {
    if (pExpected != nullptr && pszFirst == nullptr && !(ReadFloatState() == *pExpected)) pszFirst = pszCall;
  };
  r.counts.push_back(QV_FloatToShort(pFloats, r.plain.data(), n));
  check("QV_FloatToShort");
  r.counts.push_back(QV_FloatToShort(pFloats, r.partial.data(), 5));
  check("QV_FloatToShort, five samples");
  for (size_t i = 0; i < kFadeGains; ++i) {
    QVULONG ulPeak = 0;
    r.counts.push_back(QV_FadeFloatToShort(pFloats, r.faded[i].data(), n, kEnvironmentFadeGains[i], &ulPeak));
    r.counts.push_back(static_cast<uint32_t>(ulPeak));
    check("QV_FadeFloatToShort");
  }
  for (size_t i = 0; i < 3; ++i) {
    r.counts.push_back(QV_FadeShort(pShorts, r.shortFaded[i].data(), n, kEnvironmentShortGains[i]));
    check("QV_FadeShort");
    r.counts.push_back(QV_FadeShortToFloat(pShorts, r.wideFaded[i].data(), n, kEnvironmentWideGains[i]));
    check("QV_FadeShortToFloat");
  }
  QV_ShortToFloat(pShorts, r.widened.data(), n);
  check("QV_ShortToFloat");
  if (pszFirst != nullptr) *pDisturbed = pszFirst;
  return r;
}

// The rule's bits: the reference in the default environment.
Results RuleResults(const EnvironmentFixture& f) {
  const FloatState saved = ReadFloatState();
  WriteFloatState({0x1F80u, 0x037F, 0});
  EXPECT_TRUE(ForceConvertPath(ConvertPath::Reference));
  std::string unused;
  Results r = ConvertAll(f, nullptr, &unused);
  WriteFloatState(saved);
  return r;
}

struct EnvironmentCase {
  const char* pszName;
  FloatState state;
};

// MXCSR: 0x1F80 is the default (every mask, round to nearest); 0x8000 FTZ,
// 0x0040 DAZ, 0x6000 the rounding bits, 0x0080 the invalid mask, 0x3F the
// flags. x87: 0x037F is every mask at 64 bits (0x027F at 53, 0x007F at 24),
// 0x0C00 the rounding bits, bit 0 the invalid mask.
const EnvironmentCase kEnvironments[] = {
    {"flush to zero and denormals are zero", {0x9FC0u, 0x037F, 0}},
    {"flush to zero", {0x9F80u, 0x037F, 0}},
    {"denormals are zero", {0x1FC0u, 0x037F, 0}},
    {"SSE rounds toward zero", {0x7F80u, 0x037F, 0}},
    {"SSE rounds up", {0x5F80u, 0x037F, 0}},
    {"SSE rounds down", {0x3F80u, 0x037F, 0}},
    {"SSE invalid operation unmasked", {0x1F00u, 0x037F, 0}},
    {"every SSE exception unmasked", {0x0000u, 0x037F, 0}},
    {"every SSE flag raised", {0x1FBFu, 0x037F, 0}},
    {"no flag raised", {0x1F80u, 0x037F, 0}},
    {"x87 at 24 bits", {0x1F80u, 0x007F, 0}},
    {"x87 at 53 bits", {0x1F80u, 0x027F, 0}},
    {"x87 rounds toward zero", {0x1F80u, 0x0F7F, 0}},
    {"x87 rounds up at 53 bits", {0x1F80u, 0x0A7F, 0}},
    {"x87 invalid operation unmasked", {0x1F80u, 0x037E, 0}},
    {"every x87 flag raised", {0x1F80u, 0x037F, 0x3F}},
    {"an audio host: flush, 24-bit x87, both rounding down", {0xBFC0u, 0x047F, 0}},
    {"everything unmasked, both rounding up", {0x4000u, 0x0B40, 0}},
};

using SampleConvertEnvironment = ConvertPathTest;

TEST_P(SampleConvertEnvironment, EveryStateGivesTheRuleAndIsLeftAsFound) {
  const EnvironmentFixture fixture;
  const Results rule = RuleResults(fixture);
  ASSERT_TRUE(ForceConvertPath(GetParam()));
  // The fixture starts one sample in: element 5 is 3e-39, element 7 is 0.363338113.
  EXPECT_EQ(rule.faded[3][5], 9830) << "the rule of gain 1e38 on 3e-39";
  EXPECT_EQ(rule.plain[7], 11905) << "the rule of 0.363338113";
#if !defined(__i386__)
  EXPECT_EQ(rule.faded[7][3], 3277) << "the rule of gain 1e-39 on 1e38";
#endif
  const FloatState caller = ReadFloatState();
  for (const EnvironmentCase& c : kEnvironments) {
    SCOPED_TRACE(c.pszName);
    std::string disturbed;
    WriteFloatState(c.state);
    const Results results = ConvertAll(fixture, &c.state, &disturbed);
    WriteFloatState(caller);
    EXPECT_TRUE(disturbed.empty()) << disturbed << " left another state than " << c.state;
    EXPECT_EQ(FirstDifference(results, rule), "");
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, SampleConvertEnvironment,
                         ::testing::Values(ConvertPath::Reference, ConvertPath::Sse2, ConvertPath::Avx2,
                                           ConvertPath::Avx2Fma),
                         PathName);

#endif

// ---------------------------------------------------------------------------
// The choice of path.

TEST(SampleConvertDispatch, ForcingAPathMakesItActiveAndAutomaticRestoresTheBest) {
  const ConvertPath best = qvsamples::testonly::ActiveConvertPath();
  EXPECT_NE(best, ConvertPath::Automatic);
  ASSERT_TRUE(ForceConvertPath(ConvertPath::Reference));
  EXPECT_EQ(qvsamples::testonly::ActiveConvertPath(), ConvertPath::Reference);
  for (ConvertPath path : {ConvertPath::Sse2, ConvertPath::Avx2, ConvertPath::Avx2Fma}) {
    if (ForceConvertPath(path)) {
      EXPECT_EQ(qvsamples::testonly::ActiveConvertPath(), path);
    } else {
      // An unavailable path leaves the choice as it was.
      EXPECT_EQ(qvsamples::testonly::ActiveConvertPath(), ConvertPath::Reference);
    }
  }
  ASSERT_TRUE(ForceConvertPath(ConvertPath::Automatic));
  EXPECT_EQ(qvsamples::testonly::ActiveConvertPath(), best);
}

// ---- Bad input ---------------------------------------------------------------

// The same rows on every path that this build and processor offer.
void ForEachPath(void (*check)()) {
  using qvsamples::testonly::ConvertPath;
  for (ConvertPath path : {ConvertPath::Reference, ConvertPath::Sse2, ConvertPath::Avx2, ConvertPath::Avx2Fma}) {
    if (!qvsamples::testonly::ForceConvertPath(path)) continue;
    SCOPED_TRACE(static_cast<int>(path));
    check();
  }
  qvsamples::testonly::ForceConvertPath(ConvertPath::Automatic);
}

// Out-of-range and infinite floats are clipped and counted; NaN is 0, uncounted.
TEST(SampleConvertBadInput, OutOfRangeAndInfiniteFloatsAreClippedAndCountedNaNIsZero) {
  ForEachPath([] {
    const std::vector<float> in = {1e30f, -1e30f, kInf, -kInf, kNaN, 2.0f, -2.0f, 0.25f};
    std::vector<int16_t> out(in.size(), 77);
    // Six of the eight count: both huge values, both infinities and +-2. The NaN gives 0 without
    // counting, and 0.25 gives 8192.
    EXPECT_EQ(QV_FloatToShort(in.data(), out.data(), static_cast<uint32_t>(in.size())), 6u);
    EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768, 32767, -32768, 0, 32767, -32768, 8192}));
    QVULONG peak = 1;
    EXPECT_EQ(QV_FadeFloatToShort(in.data(), out.data(), static_cast<uint32_t>(in.size()), 1.0f, &peak), 6u);
    // The largest magnitude is 32768, from the values clipped at the bottom, and half of it is
    // 16384.
    EXPECT_EQ(peak, 16384u);
  });
}

// A NaN or infinite gain: every sample NaN (0) or clipped.
TEST(SampleConvertBadInput, ANaNOrInfiniteGainGivesZeroOrClippedSamples) {
  ForEachPath([] {
    const std::vector<float> in = {0.5f, -0.5f, 0.0f};
    std::vector<int16_t> out(in.size(), 77);
    QVULONG peak = 1;
    // Every product is NaN, so nothing counts and the old peak of 1 is replaced by 0.
    EXPECT_EQ(QV_FadeFloatToShort(in.data(), out.data(), 3, kNaN, &peak), 0u);
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(peak, 0u);
    // Just two samples are converted: the third, 0.0, times infinity would be NaN and not a
    // clipped value.
    EXPECT_EQ(QV_FadeFloatToShort(in.data(), out.data(), 2, kInf, &peak), 2u);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
  });
}

// A count of 0 touches no buffer but still writes the peak.
TEST(SampleConvertBadInput, ACountOfZeroTouchesNoBufferButStillWritesThePeak) {
  ForEachPath([] {
    // The fade converter has to replace this with 0 even though it is given no samples.
    QVULONG peak = 0xDEADBEEFu;
    EXPECT_EQ(QV_FloatToShort(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(QV_FadeFloatToShort(nullptr, nullptr, 0, 1.0f, &peak), 0u);
    EXPECT_EQ(peak, 0u);
    EXPECT_EQ(QV_FadeShort(nullptr, nullptr, 0, 1.0f), 0u);
    QV_ShortToFloat(nullptr, nullptr, 0);
    EXPECT_EQ(QV_FadeShortToFloat(nullptr, nullptr, 0, 1.0f), 0u);
  });
}

// QV_FadeShort wraps instead of clipping; a NaN or huge gain gives the factor 0.
TEST(SampleConvertBadInput, FadeShortWrapsAndANaNOrHugeGainGivesTheFactorZero) {
  ForEachPath([] {
    const std::vector<int16_t> in = {20000, -20000, 32767, -32768};
    std::vector<int16_t> out(in.size());
    // The wrapped outputs decide the peak: 40000 has become -25536, hence 25536. -32768 doubled is
    // -65536, whose low 16 bits are 0.
    EXPECT_EQ(QV_FadeShort(in.data(), out.data(), 4, 2.0f), 25536u);
    EXPECT_EQ(out, (std::vector<int16_t>{-25536, 25536, -2, 0}));
    EXPECT_EQ(QV_FadeShort(in.data(), out.data(), 4, kNaN), 0u);
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 0, 0}));
    // 1e30 times 16384 is beyond 64 bits, so the factor is 0 as it is for the NaN gain.
    EXPECT_EQ(QV_FadeShort(in.data(), out.data(), 4, 1e30f), 0u);
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 0, 0}));
  });
}

// The widening conversions cannot go out of range.
TEST(SampleConvertBadInput, TheWideningConversionsCannotGoOutOfRange) {
  ForEachPath([] {
    const std::vector<int16_t> in = {32767, -32768};
    std::vector<float> out(2);
    QV_ShortToFloat(in.data(), out.data(), 2);
    EXPECT_EQ(out, (std::vector<float>{0.999969482421875f, -1.0f}));
    // The peak is 1.0, from -32768, and 1.0 times 16384 is the level. That is half the 32768 that
    // QV_FadeShort reports for the same sample at unit gain.
    EXPECT_EQ(QV_FadeShortToFloat(in.data(), out.data(), 2, 1.0f), 16384u);
  });
}

}  // namespace
