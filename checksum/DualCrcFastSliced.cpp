// The sliced dual CRC: eight bytes per step, eight lookups per CRC, on any
// processor and for any widths the engine accepts.
#include "checksum/DualCrcFast.h"

namespace qvcrc {
namespace {

inline uint32_t LoadBigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The register after eight bytes: high (the register already added in) and low.
inline uint32_t Step8(const uint32_t (&slice)[8][256], uint32_t high, uint32_t low) {
  return slice[7][high >> 24] ^ slice[6][(high >> 16) & 0xFFu] ^ slice[5][(high >> 8) & 0xFFu] ^
         slice[4][high & 0xFFu] ^ slice[3][low >> 24] ^ slice[2][(low >> 16) & 0xFFu] ^
         slice[1][(low >> 8) & 0xFFu] ^ slice[0][low & 0xFFu];
}

// Both registers hold their CRC in the top bits; the second CRC stays there
// (its low bits are zero) and the first moves to the bottom.
inline uint32_t Combine(const DualCrcFastTables& tables, uint32_t r1, uint32_t r2) {
  return r2 | (r1 >> (32 - tables.width1));
}

}  // namespace

uint32_t SlicedOfValue(const DualCrcFastTables& tables, uint32_t high, uint32_t low) {
  return Combine(tables, Step8(tables.slice1, high, low), Step8(tables.slice2, high, low));
}

uint32_t GetCRCSliced(const DualCrcFastTables& tables, const void* pData, uint32_t ulLength) {
  const unsigned char* p = static_cast<const unsigned char*>(pData);
  uint32_t r1 = 0;
  uint32_t r2 = 0;
  for (; ulLength >= 8; ulLength -= 8, p += 8) {
    const uint32_t high = LoadBigEndian32(p);
    const uint32_t low = LoadBigEndian32(p + 4);
    r1 = Step8(tables.slice1, r1 ^ high, low);
    r2 = Step8(tables.slice2, r2 ^ high, low);
  }
  for (; ulLength != 0; --ulLength, ++p) {
    r1 = (r1 << 8) ^ tables.slice1[0][(r1 >> 24) ^ *p];
    r2 = (r2 << 8) ^ tables.slice2[0][(r2 >> 24) ^ *p];
  }
  return Combine(tables, r1, r2);
}

}  // namespace qvcrc
