// Audio sample conversion between 32-bit float (full scale +-1.0) and signed
// 16-bit samples, with gain, clip counts and peak levels.
#ifndef ORBODAREDI_QVSAMPLECONVERT_H
#define ORBODAREDI_QVSAMPLECONVERT_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVHostArgs.h>
#include <OrboDaredi/QVTypes.h>

// Float to 16-bit (times 32767, rounded half away from zero); gives the
// number of clipped samples. May run in place.
QV_EXPORT QVULONG QV_CDECL QV_FloatToShort(QV_ELF_CONST float* pSrc, int16_t* pDst, QVULONG ulCount);

// Float times gain to 16-bit; gives the number of clipped samples and stores
// the halved largest absolute output in *pulPeak (also for a count of 0).
QV_EXPORT QVULONG QV_CDECL QV_FadeFloatToShort(QV_ELF_CONST float* pSrc, int16_t* pDst, QVULONG ulCount,
                                                float fGain, QVULONG* pulPeak);

// 16-bit times gain (Q14 fixed point, wrapping, no saturation) to 16-bit;
// gives the largest absolute output. May run in place.
QV_EXPORT QVULONG QV_CDECL QV_FadeShort(QV_ELF_CONST int16_t* pSrc, int16_t* pDst, QVULONG ulCount, float fGain);

// 16-bit to float (times 2^-15). The buffers must not overlap.
QV_EXPORT void QV_CDECL QV_ShortToFloat(QV_ELF_CONST int16_t* pSrc, float* pDst, QVULONG ulCount);

// 16-bit to float times gain; gives the largest absolute output times
// 16384, rounded half up. The buffers must not overlap.
QV_EXPORT QVULONG QV_CDECL QV_FadeShortToFloat(QV_ELF_CONST int16_t* pSrc, float* pDst, QVULONG ulCount, float fGain);

#if QV_HOST_ADAPTERS
// Constant sources, and uint32_t peaks where QVULONG is unsigned long: the
// exported functions above do the work (see QV_HOST_ADAPTERS).
template <typename Src, qvhost::IfReads<Src, float> = 0>
inline QVULONG QV_CDECL QV_FloatToShort(Src pSrc, int16_t* pDst, QVULONG ulCount) {
  return QV_FloatToShort(qvhost::Plain<float>(pSrc), pDst, ulCount);
}
template <typename Src, qvhost::IfReads<Src, float> = 0>
inline QVULONG QV_CDECL QV_FadeFloatToShort(Src pSrc, int16_t* pDst, QVULONG ulCount, float fGain,
                                            QVULONG* pulPeak) {
  return QV_FadeFloatToShort(qvhost::Plain<float>(pSrc), pDst, ulCount, fGain, pulPeak);
}
// The peak passes through a QVULONG of its own: the caller's word is a
// uint32_t object, which the library must not store to as another type.
template <typename Src, qvhost::IfReads<Src, float> = 0>
inline QVULONG QV_CDECL QV_FadeFloatToShort(Src pSrc, int16_t* pDst, QVULONG ulCount, float fGain,
                                            uint32_t* pulPeak) {
  QVULONG ulPeak = 0;
  const QVULONG ulClipped = QV_FadeFloatToShort(qvhost::Plain<float>(pSrc), pDst, ulCount, fGain, &ulPeak);
  *pulPeak = ulPeak;
  return ulClipped;
}
template <typename Src, qvhost::IfReads<Src, int16_t> = 0>
inline QVULONG QV_CDECL QV_FadeShort(Src pSrc, int16_t* pDst, QVULONG ulCount, float fGain) {
  return QV_FadeShort(qvhost::Plain<int16_t>(pSrc), pDst, ulCount, fGain);
}
template <typename Src, qvhost::IfReads<Src, int16_t> = 0>
inline void QV_CDECL QV_ShortToFloat(Src pSrc, float* pDst, QVULONG ulCount) {
  QV_ShortToFloat(qvhost::Plain<int16_t>(pSrc), pDst, ulCount);
}
template <typename Src, qvhost::IfReads<Src, int16_t> = 0>
inline QVULONG QV_CDECL QV_FadeShortToFloat(Src pSrc, float* pDst, QVULONG ulCount, float fGain) {
  return QV_FadeShortToFloat(qvhost::Plain<int16_t>(pSrc), pDst, ulCount, fGain);
}
#endif

#endif
