// Derivation of the slicing tables and the folding constants from one engine.
#include "checksum/DualCrcFast.h"

namespace qvcrc {
namespace {

// Carry-less product of two polynomials of degree below 32.
uint64_t MultiplyCarryless(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if (((b >> bit) & 1u) != 0) product ^= a << bit;
  }
  return product;
}

// x^n mod g, where g has degree degree (at most 48, so no bit is lost).
uint64_t PowerOfXMod(uint32_t n, uint64_t g, uint32_t degree) {
  uint64_t r = 1;
  for (uint32_t i = 0; i < n; ++i) {
    r <<= 1;
    if (((r >> degree) & 1u) != 0) r ^= g;
  }
  return r;
}

}  // namespace

DualCrcFastTables::DualCrcFastTables(const CQVDualCRC& engine)
    : built(engine.m_ulMask1 != 0 && engine.m_ulMask2 != 0),
      width1(0),
      width2(0),
      slice1{},
      slice2{},
      foldBy1{},
      foldBy8{},
      combine{},
      narrow{} {
  if (!built) return;
  width1 = engine.m_ulShift1 + 8;
  width2 = engine.m_ulShift2 + 8;

  for (uint32_t b = 0; b < 256; ++b) {
    slice1[0][b] = engine.m_aulTable1[b] << (32 - width1);
    slice2[0][b] = engine.m_aulTable2[b] << (32 - width2);
  }
  for (uint32_t j = 1; j < 8; ++j) {
    for (uint32_t b = 0; b < 256; ++b) {
      const uint32_t r1 = slice1[j - 1][b];
      const uint32_t r2 = slice2[j - 1][b];
      slice1[j][b] = (r1 << 8) ^ slice1[0][r1 >> 24];
      slice2[j][b] = (r2 << 8) ^ slice2[0][r2 >> 24];
    }
  }

  // Entry 1 of a table is x^width mod Gk, that is Gk without its top term:
  // the generator the engine really uses, whatever bits the polynomial it
  // was given had above its width.
  const uint64_t g1 = (uint64_t{1} << width1) | engine.m_aulTable1[1];
  const uint64_t g2 = (uint64_t{1} << width2) | engine.m_aulTable2[1];
  const uint64_t g = MultiplyCarryless(g1, g2);
  const uint32_t degree = width1 + width2;
  const auto pair = [&](uint64_t(&out)[2], uint32_t n) {
    out[0] = PowerOfXMod(n, g, degree);
    out[1] = PowerOfXMod(n + 64, g, degree);
  };
  pair(foldBy1, 128);
  pair(foldBy8, 1024 + 0);
  for (uint32_t j = 0; j < 7; ++j) pair(combine[j], 128 * (7 - j));
  narrow[0] = PowerOfXMod(64, g, degree);
  narrow[1] = PowerOfXMod(96, g, degree);
}

}  // namespace qvcrc
