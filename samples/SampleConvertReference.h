// Plain scalar sample converters: the arithmetic of the exported converters,
// one sample at a time, against which every fast path is checked.
#ifndef ORBODAREDI_SAMPLECONVERTREFERENCE_H
#define ORBODAREDI_SAMPLECONVERTREFERENCE_H

#include <stdint.h>

namespace qvsamples {
namespace reference {

// Float to 16-bit; gives the number of clipped samples. May run in place.
uint32_t FloatToShort(const float* pSrc, int16_t* pDst, uint32_t ulCount);

// Float times gain to 16-bit; gives the clip count and stores the halved peak.
uint32_t FadeFloatToShort(const float* pSrc, int16_t* pDst, uint32_t ulCount, float fGain, uint32_t* pulPeak);

// 16-bit times the Q14 factor of the gain, wrapping; gives the unhalved peak.
uint32_t FadeShort(const int16_t* pSrc, int16_t* pDst, uint32_t ulCount, float fGain);

// 16-bit to float times 2^-15.
void ShortToFloat(const int16_t* pSrc, float* pDst, uint32_t ulCount);

// 16-bit to float times gain; gives the peak level (see PeakLevel).
uint32_t FadeShortToFloat(const int16_t* pSrc, float* pDst, uint32_t ulCount, float fGain);

// The gain times 16384 truncated toward zero as a signed 32-bit factor: 0 for
// a NaN gain or a product beyond 64 bits, the low 32 bits of a wider product.
int32_t FadeFactorQ14(float fGain);

// A float peak times 16384 plus 0.5, truncated; 0xFFFFFFFF when that does
// not fit 32 bits (a huge gain). Never decreases as the peak grows.
uint32_t PeakLevel(double dPeak);

}  // namespace reference
}  // namespace qvsamples

#endif
