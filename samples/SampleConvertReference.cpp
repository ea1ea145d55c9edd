// Plain scalar sample converters, written step by step as the converters'
// contract states them; every fast path must give exactly these bits.
#include "samples/SampleConvertReference.h"

#include <cmath>
#include <cstring>

namespace qvsamples {
namespace reference {
namespace {

// One statement per rounding step: with x87 arithmetic (32-bit x86 without
// SSE2) this unit is built with -ffloat-store, which rounds each stored value
// to double, so every build sees the same double results.

// Rounds and clips one scaled float sample p; the +-0.5 step follows the sign
// of the input sample x (negative zero counts as non-negative).
int16_t ScaledToShort(double dScaled, float fSample, uint32_t& ulClips) {
  double dValue;
  if (fSample >= 0.0f) {
    dValue = dScaled + 0.5;
  } else {
    dValue = dScaled - 0.5;
  }
  if (dValue < -32768.0) {
    ++ulClips;
    return -32768;
  }
  if (dValue > 32767.0) {
    ++ulClips;
    return 32767;
  }
  // A NaN fails both tests above; it is written as 0 and not counted.
  if (std::isnan(dValue)) return 0;
  return static_cast<int16_t>(static_cast<int32_t>(dValue));
}

// |s| of a 16-bit sample, 32768 for -32768.
uint32_t Magnitude(int16_t sSample) {
  const int32_t lSample = sSample;
  return static_cast<uint32_t>(lSample < 0 ? -lSample : lSample);
}

// The low 32 bits of a value, read as two's complement, without relying on
// the implementation-defined narrowing conversion.
int32_t WrapToInt32(uint32_t ulBits) {
  if (ulBits <= 0x7FFFFFFFu) return static_cast<int32_t>(ulBits);
  return static_cast<int32_t>(ulBits - 0x80000000u) - 0x7FFFFFFF - 1;
}

int16_t WrapToInt16(uint32_t ulBits) {
  const int32_t lLow = static_cast<int32_t>(ulBits & 0xFFFFu);
  return static_cast<int16_t>(lLow >= 0x8000 ? lLow - 0x10000 : lLow);
}

}  // namespace

uint32_t FloatToShort(const float* pSrc, int16_t* pDst, uint32_t ulCount) {
  uint32_t ulClips = 0;
  if (ulCount == 0) return 0;
  for (uint32_t i = 0; i < ulCount; ++i) {
    const float fSample = pSrc[i];
    const double dScaled = static_cast<double>(fSample) * 32767.0;
    pDst[i] = ScaledToShort(dScaled, fSample, ulClips);
  }
  return ulClips;
}

uint32_t FadeFloatToShort(const float* pSrc, int16_t* pDst, uint32_t ulCount, float fGain, uint32_t* pulPeak) {
  uint32_t ulClips = 0;
  uint32_t ulPeak = 0;
  *pulPeak = 0;
  const double dGain = fGain;
  for (uint32_t i = 0; i < ulCount; ++i) {
    const float fSample = pSrc[i];
    const double dFaded = dGain * static_cast<double>(fSample);
    const double dScaled = dFaded * 32767.0;
    const int16_t sOut = ScaledToShort(dScaled, fSample, ulClips);
    pDst[i] = sOut;
    const uint32_t ulMagnitude = Magnitude(sOut);
    if (ulMagnitude > ulPeak) ulPeak = ulMagnitude;
  }
  *pulPeak = ulPeak >> 1;
  return ulClips;
}

int32_t FadeFactorQ14(float fGain) {
  // Read from the float's bits, with no floating-point arithmetic: the factor
  // is the same in any floating-point environment, and forming it raises no
  // flag and traps on no NaN. |gain| * 16384 is mantissa * 2^shift exactly.
  uint32_t ulBits;
  std::memcpy(&ulBits, &fGain, sizeof ulBits);
  const uint32_t ulExponent = (ulBits >> 23) & 0xFFu;
  // NaN and the infinities have no 64-bit product.
  if (ulExponent == 0xFFu) return 0;
  uint32_t ulMantissa = ulBits & 0x7FFFFFu;
  int32_t lShift = -135;  // subnormals: mantissa * 2^-149 * 2^14
  if (ulExponent != 0) {
    ulMantissa |= 0x800000u;
    lShift = static_cast<int32_t>(ulExponent) - 136;
  }
  // From 2^32 on the low 32 bits are 0, whether the product fits 64 bits
  // (then they are its low bits) or not (then the factor is 0).
  if (lShift >= 32) return 0;
  // Below that the truncated magnitude fits 56 bits; a shift right truncates it.
  const uint32_t ulLow = lShift >= 0 ? ulMantissa << lShift : (lShift > -24 ? ulMantissa >> -lShift : 0u);
  return WrapToInt32((ulBits >> 31) != 0 ? 0u - ulLow : ulLow);
}

uint32_t FadeShort(const int16_t* pSrc, int16_t* pDst, uint32_t ulCount, float fGain) {
  const int32_t lFactor = FadeFactorQ14(fGain);
  uint32_t ulPeak = 0;
  if (ulCount == 0) return 0;
  for (uint32_t i = 0; i < ulCount; ++i) {
    // The signed 32-bit product with the bits above 32 dropped, computed
    // unsigned so that it cannot overflow.
    const uint32_t ulProduct = static_cast<uint32_t>(static_cast<int32_t>(pSrc[i])) * static_cast<uint32_t>(lFactor);
    // Shifting the signed product right by 14 and keeping the low 16 bits
    // keeps bits 14 to 29 of the product: floor(product / 16384) mod 65536.
    const int16_t sOut = WrapToInt16(ulProduct >> 14);
    pDst[i] = sOut;
    const uint32_t ulMagnitude = Magnitude(sOut);
    if (ulMagnitude > ulPeak) ulPeak = ulMagnitude;
  }
  return ulPeak;
}

void ShortToFloat(const int16_t* pSrc, float* pDst, uint32_t ulCount) {
  for (uint32_t i = 0; i < ulCount; ++i) {
    const double dSample = static_cast<double>(pSrc[i]) * (1.0 / 32768.0);
    pDst[i] = static_cast<float>(dSample);
  }
}

uint32_t PeakLevel(double dPeak) {
  const double dScaled = dPeak * 16384.0;
  const double dLevel = dScaled + 0.5;
  if (!(dLevel < 4294967296.0)) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(dLevel);
}

uint32_t FadeShortToFloat(const int16_t* pSrc, float* pDst, uint32_t ulCount, float fGain) {
  double dPeak = 0.0;
  const double dGain = fGain;
  for (uint32_t i = 0; i < ulCount; ++i) {
    const double dSample = static_cast<double>(pSrc[i]) * (1.0 / 32768.0);
    const double dFaded = dGain * dSample;
    // |dFaded| <= |gain|, so the narrowing stays within the float range.
    const float fOut = static_cast<float>(dFaded);
    pDst[i] = fOut;
    // A NaN never raises the peak.
    if (std::fabs(dFaded) > dPeak) dPeak = std::fabs(static_cast<double>(fOut));
  }
  return PeakLevel(dPeak);
}

}  // namespace reference
}  // namespace qvsamples
