// The dual CRC engine: two table-driven, most-significant-bit-first CRCs of
// configurable width run side by side over the same bytes.
#ifndef ORBODAREDI_CQVDUALCRC_H
#define ORBODAREDI_CQVDUALCRC_H

#include <stdint.h>

// Not exported: QV_GetCRC1615 on the library's one engine is its only user.
class CQVDualCRC {
 public:
  // Builds both tables; widths outside 8..32, or adding up to more than 32,
  // leave the engine unbuilt (every field zero).
  CQVDualCRC(uint32_t ulWidth1, uint32_t ulPoly1, uint32_t ulWidth2, uint32_t ulPoly2);

  // The second CRC in the top bits, the first in the bottom bits; 0xFFFFFFFF
  // from an unbuilt engine. Reads length bytes of data.
  uint32_t GetCRC(const void* pData, uint32_t ulLength) const;

  uint32_t m_ulShift1;
  uint32_t m_ulShift2;
  uint32_t m_ulMask1;
  uint32_t m_ulMask2;
  uint32_t m_aulTable1[256];
  uint32_t m_aulTable2[256];
};

#endif
