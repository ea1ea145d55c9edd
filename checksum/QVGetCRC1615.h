// The combined 16-bit and 15-bit CRC of a byte buffer.
#ifndef ORBODAREDI_QVGETCRC1615_H
#define ORBODAREDI_QVGETCRC1615_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVTypes.h>

// Bits 0-15: CRC-16 (polynomial 0x1021, initial 0, MSB first); bit 16: 0;
// bits 17-31: the 15-bit CRC (polynomial 0x0123, initial 0, MSB first).
QV_EXPORT QVULONG QV_CDECL QV_GetCRC1615(const void* pData, QVULONG ulLength);

#endif
