// Every one of the 2^32 float bit patterns through the float-to-16-bit
// converters, on each fast path, compared with the reference. Built
// unoptimised it covers an evenly spread part of the patterns instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "samples/SampleConvertPaths.h"
#include "samples/SampleConvertReference.h"

namespace {

constexpr uint32_t kChunk = 1u << 16;
constexpr uint32_t kChunks = 1u << 16;  // kChunk * kChunks = 2^32 patterns
#if defined(NDEBUG)
constexpr uint32_t kChunkStride = 1;
#else
constexpr uint32_t kChunkStride = 251;
#endif
constexpr unsigned kThreads = 2;

struct FastPath {
  const char* pszName;
  const qvsamples::SampleConvertKernels* pKernels;
};

std::vector<FastPath> AvailablePaths() {
  std::vector<FastPath> paths;
#if defined(ORBO_HAVE_X86_SIMD)  // the x86 paths are built only there
  if (qvp::HasCpuFeature(qvp::CpuFeature::SSE2)) paths.push_back({"SSE2", &qvsamples::g_Sse2SampleConvert});
  if (qvp::HasCpuFeature(qvp::CpuFeature::AVX2)) paths.push_back({"AVX2", &qvsamples::g_Avx2SampleConvert});
#endif
  return paths;
}

// The same gain search as the unit tests: gain * 32767 just above a power of
// two and rounded to float by almost half a step, the largest error the float
// lanes have to absorb.
float WorstRoundedGain() {
  float fBest = 0.50002f;
  double dBestRatio = 0.0;
  for (float fGain = 0.50002f; fGain < 0.503f; fGain = std::nextafter(fGain, 1.0f)) {
    const double dScale = static_cast<double>(fGain) * 32767.0;
    const double dError = std::fabs(dScale - static_cast<double>(static_cast<float>(dScale)));
    const double dRatio = dError / std::ldexp(1.0, std::ilogb(dScale) - 23);
    if (dRatio < 0.5 && dRatio > dBestRatio) {
      dBestRatio = dRatio;
      fBest = fGain;
    }
  }
  return fBest;
}

struct Mismatch {
  std::atomic<bool> bFound{false};
  std::string text;
};

// One converter run: FloatToShort when bFade is false, else FadeFloatToShort.
struct Conversion {
  bool bFade;
  float fGain;
};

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

void CheckChunks(const Conversion& conversion, const std::vector<FastPath>& paths, unsigned uThread,
                 Mismatch& mismatch) {
  std::vector<float> source(kChunk);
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
      uint32_t ulPeak = 0xDEADBEEF;
      const uint32_t ulClips = RunFast(*path.pKernels, conversion, source.data(), actual.data(), kChunk, &ulPeak);
      if (ulClips == ulExpectedClips && ulPeak == ulExpectedPeak && actual == expected) continue;
      bool bExpected = false;
      if (!mismatch.bFound.compare_exchange_strong(bExpected, true)) return;
      const auto first = std::mismatch(actual.begin(), actual.end(), expected.begin());
      const size_t index = static_cast<size_t>(first.first - actual.begin());
      mismatch.text = std::string(path.pszName) + ": chunk " + std::to_string(ulChunk) + " clips " +
                      std::to_string(ulClips) + " vs " + std::to_string(ulExpectedClips) + ", peak " +
                      std::to_string(ulPeak) + " vs " + std::to_string(ulExpectedPeak);
      if (index < kChunk) {
        mismatch.text += ", first differing bit pattern " + std::to_string(ulChunk * kChunk + index) + ": " +
                         std::to_string(actual[index]) + " vs " + std::to_string(expected[index]);
      }
      return;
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

}  // namespace
