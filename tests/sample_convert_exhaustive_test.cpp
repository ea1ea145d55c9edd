// Every one of the 2^32 float bit patterns through the float-to-16-bit
// converters, on each fast path (and on the path with fused multiply-add
// with each exact-scale step forced), out of place and in place, compared
// with the reference. The patterns run in order, so the NaNs fill whole
// blocks and share others with numbers. Built unoptimised it covers an
// evenly spread part of the patterns instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "samples/SampleConvertPaths.h"
#include "samples/SampleConvertReference.h"

namespace {

// A pattern is ulChunk * kChunk + i, so a chunk fixes the upper 16 bits (sign, exponent and top 7
// mantissa bits) and runs through the lower 16.
constexpr uint32_t kChunk = 1u << 16;
constexpr uint32_t kChunks = 1u << 16;  // kChunk * kChunks = 2^32 patterns
#if defined(NDEBUG)
constexpr uint32_t kChunkStride = 1;
#else
// Visits chunks 0, 251, 502 up to 65511: 262 chunks, about 17 million patterns. An exponent spans
// 128 chunks, so roughly every second exponent is sampled, for both signs.
constexpr uint32_t kChunkStride = 251;
#endif
constexpr unsigned kThreads = 2;

using qvsamples::ExactScaleStep;

// A kernel table, and for the one with fused multiply-add the exact-scale
// step forced while it runs (Automatic: the processor's rule).
struct FastPath {
  const char* pszName;
  const qvsamples::SampleConvertKernels* pKernels;
  bool bForcesStep;
  ExactScaleStep step;
};

std::vector<FastPath> AvailablePaths() {
  std::vector<FastPath> paths;
#if defined(ORBO_HAVE_X86_SIMD)  // the x86 paths are built only there
  using qvp::CpuFeature;
  using qvp::HasCpuFeature;
  if (HasCpuFeature(CpuFeature::SSE2)) paths.push_back({"SSE2", &qvsamples::g_Sse2SampleConvert, false, {}});
  if (HasCpuFeature(CpuFeature::AVX2)) paths.push_back({"AVX2", &qvsamples::g_Avx2SampleConvert, false, {}});
  if (HasCpuFeature(CpuFeature::AVX2) && HasCpuFeature(CpuFeature::FMA)) {
    for (const auto& step : {std::make_pair("AVX2+FMA by the rule", ExactScaleStep::Automatic),
                             std::make_pair("AVX2+FMA grid", ExactScaleStep::Grid),
                             std::make_pair("AVX2+FMA normal floats", ExactScaleStep::NormalFloat),
                             std::make_pair("AVX2+FMA toward zero", ExactScaleStep::TowardZero)}) {
      paths.push_back({step.first, &qvsamples::g_Avx2FmaSampleConvert, true, step.second});
    }
  }
#endif
  return paths;
}

// The forced step is one for the whole process: the threads take turns at
// the paths that force one.
std::mutex g_forcedStepTurn;

// The same gain search as the unit tests: gain * 32767 just above a power of
// two and rounded to float by almost half a step, the largest error the float
// lanes have to absorb.
float WorstRoundedGain() {
  float fBest = 0.50002f;
  double dBestRatio = 0.0;
  for (float fGain = 0.50002f; fGain < 0.503f; fGain = std::nextafter(fGain, 1.0f)) {
    // A 24-bit mantissa times a 15-bit integer needs at most 39 bits, so the double product is
    // exact and dError is purely the rounding to float.
    const double dScale = static_cast<double>(fGain) * 32767.0;
    const double dError = std::fabs(dScale - static_cast<double>(static_cast<float>(dScale)));
    // The error in units of the float step: for a scale near 16384.2 ilogb gives 14, so the step
    // is 2^-9.
    const double dRatio = dError / std::ldexp(1.0, std::ilogb(dScale) - 23);
    if (dRatio < 0.5 && dRatio > dBestRatio) {
      dBestRatio = dRatio;
      fBest = fGain;
    }
  }
  return fBest;
}

// Shared by the threads. Whoever turns bFound from false to true owns text and writes it without a
// lock, so text may be read only after the threads are joined.
struct Mismatch {
  std::atomic<bool> bFound{false};
  std::string text;
};

// One converter run: FloatToShort when bFade is false, else FadeFloatToShort.
struct Conversion {
  bool bFade;
  float fGain;
};

// The plain conversion has no peak; both this and RunFast report 0 for it, so one comparison
// serves both kinds.
uint32_t RunReference(const Conversion& c, const float* pSrc, int16_t* pDst, uint32_t n, uint32_t* pulPeak) {
  if (!c.bFade) {
    *pulPeak = 0;
    return qvsamples::reference::FloatToShort(pSrc, pDst, n);
  }
  return qvsamples::reference::FadeFloatToShort(pSrc, pDst, n, c.fGain, pulPeak);
}

uint32_t RunFast(const qvsamples::SampleConvertKernels& k, const Conversion& c, const float* pSrc, int16_t* pDst,
                 uint32_t n, uint32_t* pulPeak) {
  if (!c.bFade) {
    *pulPeak = 0;
    return k.pfnFloatToShort(pSrc, pDst, n);
  }
  return k.pfnFadeFloatToShort(pSrc, pDst, n, c.fGain, pulPeak);
}

// One path on one chunk, out of place, or in place over a copy of the source.
uint32_t RunPath(const FastPath& path, const Conversion& conversion, bool bInPlace, const std::vector<float>& source,
                 std::vector<float>& scratch, std::vector<int16_t>& actual, uint32_t* pulPeak) {
  std::unique_lock<std::mutex> turn(g_forcedStepTurn, std::defer_lock);
  if (path.bForcesStep) {
    turn.lock();
    qvsamples::testonly::ForceExactScaleStep(path.step);
  }
  uint32_t ulClips;
  if (bInPlace) {
    scratch = source;
    int16_t* pOut = reinterpret_cast<int16_t*>(scratch.data());
    ulClips = RunFast(*path.pKernels, conversion, scratch.data(), pOut, kChunk, pulPeak);
    std::memcpy(actual.data(), pOut, kChunk * sizeof(int16_t));
  } else {
    ulClips = RunFast(*path.pKernels, conversion, source.data(), actual.data(), kChunk, pulPeak);
  }
  if (path.bForcesStep) qvsamples::testonly::ForceExactScaleStep(ExactScaleStep::Automatic);
  return ulClips;
}

void CheckChunks(const Conversion& conversion, const std::vector<FastPath>& paths, unsigned uThread,
                 Mismatch& mismatch) {
  std::vector<float> source(kChunk), scratch(kChunk);
  std::vector<int16_t> expected(kChunk), actual(kChunk);
  for (uint32_t ulChunk = uThread * kChunkStride; ulChunk < kChunks && !mismatch.bFound.load();
       ulChunk += kThreads * kChunkStride) {
    for (uint32_t i = 0; i < kChunk; ++i) {
      const uint32_t ulBits = ulChunk * kChunk + i;
      std::memcpy(&source[i], &ulBits, sizeof ulBits);
    }
    uint32_t ulExpectedPeak = 0;
    const uint32_t ulExpectedClips = RunReference(conversion, source.data(), expected.data(), kChunk, &ulExpectedPeak);
    for (const FastPath& path : paths) {
      for (bool bInPlace : {false, true}) {
        uint32_t ulPeak = 0xDEADBEEF;
        const uint32_t ulClips = RunPath(path, conversion, bInPlace, source, scratch, actual, &ulPeak);
        if (ulClips == ulExpectedClips && ulPeak == ulExpectedPeak && actual == expected) continue;
        bool bExpected = false;
        if (!mismatch.bFound.compare_exchange_strong(bExpected, true)) return;
        const auto first = std::mismatch(actual.begin(), actual.end(), expected.begin());
        const size_t index = static_cast<size_t>(first.first - actual.begin());
        mismatch.text = std::string(path.pszName) + (bInPlace ? " in place" : "") + ": chunk " +
                        std::to_string(ulChunk) + " clips " + std::to_string(ulClips) + " vs " +
                        std::to_string(ulExpectedClips) + ", peak " + std::to_string(ulPeak) + " vs " +
                        std::to_string(ulExpectedPeak);
        if (index < kChunk) {
          mismatch.text += ", first differing bit pattern " + std::to_string(ulChunk * kChunk + index) + ": " +
                           std::to_string(actual[index]) + " vs " + std::to_string(expected[index]);
        }
        return;
      }
    }
  }
}

void CheckEveryPattern(const Conversion& conversion) {
  const std::vector<FastPath> paths = AvailablePaths();
  if (paths.empty()) GTEST_SKIP() << "no fast path in this build or on this processor";
  Mismatch mismatch;
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { CheckChunks(conversion, paths, t, mismatch); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(mismatch.bFound.load()) << mismatch.text;
}

// The fade factor of QV_FadeShort, which the library reads from the gain's
// bits, against the words of the rule in double arithmetic: gain * 16384
// truncated toward zero, 0 for NaN and beyond 64 bits, else the low 32 bits.
int32_t FactorByTheRule(float fGain) {
  const double dFactor = static_cast<double>(fGain) * 16384.0;
  if (!(dFactor >= -9223372036854775808.0 && dFactor < 9223372036854775808.0)) return 0;
  const uint64_t ullLow = static_cast<uint64_t>(static_cast<int64_t>(dFactor)) & 0xFFFFFFFFu;
  return ullLow <= 0x7FFFFFFFu ? static_cast<int32_t>(ullLow) : static_cast<int32_t>(ullLow - 0x80000000u) - 0x7FFFFFFF - 1;
}

TEST(SampleConvertExhaustive, FadeFactorOfEveryFloat) {
  for (uint64_t ullBits = 0; ullBits < (uint64_t{1} << 32); ullBits += kChunkStride) {
    const uint32_t ulBits = static_cast<uint32_t>(ullBits);
    float fGain;
    std::memcpy(&fGain, &ulBits, sizeof fGain);
    const int32_t lFactor = qvsamples::reference::FadeFactorQ14(fGain);
    if (lFactor != FactorByTheRule(fGain)) {
      ASSERT_EQ(lFactor, FactorByTheRule(fGain)) << "gain bits " << ulBits;
    }
  }
}

TEST(SampleConvertExhaustive, FloatToShortOnEveryFloat) { CheckEveryPattern({false, 1.0f}); }

TEST(SampleConvertExhaustive, FadeFloatToShortAtUnitGainOnEveryFloat) { CheckEveryPattern({true, 1.0f}); }

TEST(SampleConvertExhaustive, FadeFloatToShortAtAWorstRoundedGainOnEveryFloat) {
  CheckEveryPattern({true, WorstRoundedGain()});
}

// A negative gain turns the +-0.5 step against the scaled sample.
TEST(SampleConvertExhaustive, FadeFloatToShortAtTheNegatedWorstGainOnEveryFloat) {
  CheckEveryPattern({true, -WorstRoundedGain()});
}

TEST(SampleConvertExhaustive, FadeFloatToShortAtMinusOneOnEveryFloat) { CheckEveryPattern({true, -1.0f}); }

// The integer gains of the grid step and a power of two below one, whose
// scale is no integer.
TEST(SampleConvertExhaustive, FadeFloatToShortAtTwoOnEveryFloat) { CheckEveryPattern({true, 2.0f}); }
TEST(SampleConvertExhaustive, FadeFloatToShortAtThreeOnEveryFloat) { CheckEveryPattern({true, 3.0f}); }
TEST(SampleConvertExhaustive, FadeFloatToShortAtFourOnEveryFloat) { CheckEveryPattern({true, 4.0f}); }
TEST(SampleConvertExhaustive, FadeFloatToShortAtSevenOnEveryFloat) { CheckEveryPattern({true, 7.0f}); }
TEST(SampleConvertExhaustive, FadeFloatToShortAtOneHalfOnEveryFloat) { CheckEveryPattern({true, 0.5f}); }

}  // namespace
