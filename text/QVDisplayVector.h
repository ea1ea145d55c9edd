// A debug dump of an array of 8-, 16- or 32-bit values on the channel.
#ifndef ORBODAREDI_QVDISPLAYVECTOR_H
#define ORBODAREDI_QVDISPLAYVECTOR_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVHostArgs.h>
#include <OrboDaredi/QVTypes.h>

// Prints the caption, every element (format 1 hex, 2 decimal, 3 binary;
// size 1 32-bit, 2 16-bit, 3 8-bit), then "\r\n": count + 2 wPrintf calls.
QV_EXPORT void QV_CDECL QVDisplayVector(QV_ELF_CONST QVWCHAR* pCaption, QVULONG ulUserId, QVULONG ulLevel,
                                        const void* pData, QVULONG ulCount, QVULONG ulFormat, QVULONG ulSize);

#if QV_HOST_ADAPTERS
// A constant caption (see QV_HOST_ADAPTERS).
template <typename Caption, qvhost::IfReads<Caption, QVWCHAR> = 0>
inline void QV_CDECL QVDisplayVector(Caption pCaption, QVULONG ulUserId, QVULONG ulLevel, const void* pData,
                                     QVULONG ulCount, QVULONG ulFormat, QVULONG ulSize) {
  QVDisplayVector(qvhost::Plain<QVWCHAR>(pCaption), ulUserId, ulLevel, pData, ulCount, ulFormat, ulSize);
}
#endif

#endif
