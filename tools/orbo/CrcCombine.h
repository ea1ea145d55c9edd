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

// The dual CRC of an input fed block by block, as CombineCrc1615 gives it.
// x^(8 * length) is kept for the last block length, so that a run of blocks
// of one size costs one multiply per block and generator.
class StreamCrc1615 {
 public:
  // Appends a block of length bytes whose QV_GetCRC1615 is blockCrc (0 for zeros).
  void Append(uint32_t blockCrc, uint64_t length);
  // QV_GetCRC1615 of everything appended so far.
  uint32_t Value() const { return m_crc; }

 private:
  uint32_t m_crc = 0;
  uint64_t m_length = 0;  // the block length of the two powers below
  uint32_t m_power16 = 1;
  uint32_t m_power15 = 1;
};

}  // namespace orbo

#endif
