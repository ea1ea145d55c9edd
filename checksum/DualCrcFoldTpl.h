// The folding dual CRC, written once over a lanes type: one carry-less
// multiplication pass over the bytes modulo G1 * G2, then both CRCs of the
// 64-bit remainder. Internal, and included only by the ISA units, each with a
// lanes type of its own: everything here sits in an unnamed namespace, so
// each unit has its own copy, compiled for its own instruction set, that the
// linker cannot share with any other unit.
//
// With zero initial registers and no final XOR, each CRC is M(x) * x^w mod Gk
// for the message polynomial M. A value congruent to M modulo G1 * G2 is
// congruent modulo each Gk, so the CRCs of its eight bytes are those of M.
#ifndef ORBODAREDI_DUALCRCFOLDTPL_H
#define ORBODAREDI_DUALCRCFOLDTPL_H

#include <emmintrin.h>
#include <string.h>
#include <tmmintrin.h>
#include <wmmintrin.h>

#include "checksum/DualCrcFast.h"

namespace qvcrc {
namespace {

// Bytes in reverse order: the first byte of a block becomes the top of the
// 128-bit value, as the most-significant-bit-first CRCs read it.
inline __m128i ReverseBytes() { return _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0); }

inline __m128i LoadBlock(const unsigned char* p, __m128i reverse) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

inline __m128i LoadPair(const uint64_t (&pair)[2]) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair)); }

// acc * x^n mod G, with k = {x^n mod G, x^(n+64) mod G}; below 96 bits.
inline __m128i Fold(__m128i acc, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x00), _mm_clmulepi64_si128(acc, k, 0x11));
}

// Lanes::FoldGroups(tables, first, p, blocks, x) is called with at least
// eight blocks of 16 bytes at p. It adds first (the value folded so far,
// already moved one block on) into block 0, folds every whole group of
// eight blocks into eight accumulators, one per block of a group, and
// leaves them in x[0..7]; p and blocks move past what it consumed.
template <typename Lanes>
uint32_t FoldedCrc(const CQVDualCRC& /*engine*/, const DualCrcFastTables& tables, const void* pData,
                   uint32_t ulLength) {
  const unsigned char* p = static_cast<const unsigned char*>(pData);
  const __m128i reverse = ReverseBytes();
  const __m128i by1 = LoadPair(tables.foldBy1);

  // The registers start at zero, so zero bytes in front of the message change
  // nothing: the first length % 16 bytes are read as one block padded in
  // front, and the rest is whole blocks. Nothing beyond the buffer is read.
  __m128i acc = _mm_setzero_si128();
  const uint32_t head = ulLength % 16;
  uint32_t blocks = ulLength / 16;
  if (head != 0) {
    unsigned char padded[16] = {};
    memcpy(padded + 16 - head, p, head);
    acc = LoadBlock(padded, reverse);
    p += head;
  }

  if (blocks >= 8) {
    __m128i x[8];
    Lanes::FoldGroups(tables, Fold(acc, by1), p, blocks, x);
    acc = x[7];
    for (int j = 0; j < 7; ++j) acc = _mm_xor_si128(acc, Fold(x[j], LoadPair(tables.combine[j])));
  }
  for (; blocks != 0; --blocks, p += 16) acc = _mm_xor_si128(Fold(acc, by1), LoadBlock(p, reverse));

  // acc = H * x^64 + L with H = Hh * x^32 + Hl is congruent to
  // Hh * (x^96 mod G) + Hl * (x^64 mod G) + L, below 64 bits since the
  // constants are below 32 bits.
  const __m128i high = _mm_unpackhi_epi32(acc, _mm_setzero_si128());  // {Hl, Hh}
  const __m128i value = _mm_xor_si128(Fold(high, LoadPair(tables.narrow)), _mm_move_epi64(acc));
  const uint32_t low32 = static_cast<uint32_t>(_mm_cvtsi128_si32(value));
  const uint32_t high32 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(value, 4)));
  return SlicedOfValue(tables, high32, low32);
}

}  // namespace
}  // namespace qvcrc

#endif
