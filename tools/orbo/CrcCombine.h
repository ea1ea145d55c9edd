// Appending the dual CRC of one block to the dual CRC of what came before it,
// so that inputs of any length are checked block by block in constant memory.
#ifndef ORBO_CRCCOMBINE_H
#define ORBO_CRCCOMBINE_H

#include <cstdint>

namespace orbo {

// QV_GetCRC1615 of A followed by B, from QV_GetCRC1615 of A (crcA), that of
// B (crcB) and the length of B in bytes. Both CRCs start at 0 and have no
// final XOR, so each is linear: the CRC of A moves on by x^(8 * lengthB)
// modulo its generator, and the CRC of B is added.
uint32_t CombineCrc1615(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

// QV_GetCRC1615 of count zero bytes appended to an input whose CRC is crc.
inline uint32_t AppendZerosCrc1615(uint32_t crc, uint64_t count) { return CombineCrc1615(crc, 0, count); }

}  // namespace orbo

#endif
