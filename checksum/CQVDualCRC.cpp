// Construction of the dual CRC engine and its one-lookup-per-byte path.
#include "checksum/CQVDualCRC.h"

#include <cstring>

namespace {

// Table entry of one byte for an MSB-first CRC with the given top bit.
uint32_t TableEntry(uint32_t index, uint32_t shift, uint32_t top, uint32_t poly, uint32_t mask) {
  uint32_t r = index << shift;
  for (int bit = 0; bit < 8; ++bit) {
    r = (r & top) != 0 ? (r << 1) ^ poly : r << 1;
  }
  return r & mask;
}

}  // namespace

CQVDualCRC::CQVDualCRC(uint32_t ulWidth1, uint32_t ulPoly1, uint32_t ulWidth2, uint32_t ulPoly2)
    : m_ulShift1(0), m_ulShift2(0), m_ulMask1(0), m_ulMask2(0) {
  std::memset(m_aulTable1, 0, sizeof m_aulTable1);
  std::memset(m_aulTable2, 0, sizeof m_aulTable2);
  // The sum is tested in 64 bits: two huge widths must not wrap into range.
  if (ulWidth1 < 8 || ulWidth1 > 32 || ulWidth2 < 8 || ulWidth2 > 32 ||
      uint64_t{ulWidth1} + ulWidth2 > 32) {
    return;
  }
  const uint32_t top1 = 1u << (ulWidth1 - 1);
  const uint32_t top2 = 1u << (ulWidth2 - 1);
  const uint32_t mask1 = top1 | (top1 - 1);
  const uint32_t mask2 = top2 | (top2 - 1);
  m_ulShift1 = ulWidth1 - 8;
  m_ulShift2 = ulWidth2 - 8;
  for (uint32_t i = 1; i < 256; ++i) {
    m_aulTable1[i] = TableEntry(i, m_ulShift1, top1, ulPoly1, mask1);
    m_aulTable2[i] = TableEntry(i, m_ulShift2, top2, ulPoly2, mask2);
  }
  // The masks go last: a non-zero mask marks a built engine.
  m_ulMask1 = mask1;
  m_ulMask2 = mask2;
}

uint32_t CQVDualCRC::GetCRC(const void* pData, uint32_t ulLength) const {
  if (m_ulMask1 == 0 || m_ulMask2 == 0) return 0xFFFFFFFFu;
  const unsigned char* bytes = static_cast<const unsigned char*>(pData);
  uint32_t c1 = 0;
  uint32_t c2 = 0;
  for (uint32_t i = 0; i < ulLength; ++i) {
    c1 = (c1 << 8) ^ m_aulTable1[((c1 >> m_ulShift1) ^ bytes[i]) & 0xFFu];
    c2 = (c2 << 8) ^ m_aulTable2[((c2 >> m_ulShift2) ^ bytes[i]) & 0xFFu];
  }
  return ((c2 & m_ulMask2) << (24 - m_ulShift2)) | (c1 & m_ulMask1);
}
