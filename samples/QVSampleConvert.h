// Audio sample conversion between 32-bit float (full scale +-1.0) and signed
// 16-bit samples, with gain, clip counts and peak levels.
#ifndef ORBODAREDI_QVSAMPLECONVERT_H
#define ORBODAREDI_QVSAMPLECONVERT_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVTypes.h>

// Float to 16-bit (times 32767, rounded half away from zero); gives the
// number of clipped samples. May run in place.
QV_EXPORT QVULONG QV_FloatToShort(const float* pSrc, int16_t* pDst, QVULONG ulCount);

// Float times gain to 16-bit; gives the number of clipped samples and stores
// the halved largest absolute output in *pulPeak (also for a count of 0).
QV_EXPORT QVULONG QV_FadeFloatToShort(const float* pSrc, int16_t* pDst, QVULONG ulCount, float fGain,
                                       QVULONG* pulPeak);

// 16-bit times gain (Q14 fixed point, wrapping, no saturation) to 16-bit;
// gives the largest absolute output. May run in place.
QV_EXPORT QVULONG QV_FadeShort(const int16_t* pSrc, int16_t* pDst, QVULONG ulCount, float fGain);

// 16-bit to float (times 2^-15). The buffers must not overlap.
QV_EXPORT void QV_ShortToFloat(const int16_t* pSrc, float* pDst, QVULONG ulCount);

// 16-bit to float times gain; gives the largest absolute output times
// 16384, rounded half up. The buffers must not overlap.
QV_EXPORT QVULONG QV_FadeShortToFloat(const int16_t* pSrc, float* pDst, QVULONG ulCount, float fGain);

#endif
