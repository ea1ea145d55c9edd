// The faster paths of the dual CRC engine (slicing by eight bytes and
// carry-less multiplication folding on 128-bit or 256-bit registers) and the
// choice among them. Internal.
#ifndef ORBODAREDI_DUALCRCFAST_H
#define ORBODAREDI_DUALCRCFAST_H

#include <stdint.h>

#include "checksum/CQVDualCRC.h"

namespace qvcrc {

// The ways to compute a dual CRC, slowest first. Every one gives the bits of
// CQVDualCRC::GetCRC.
enum class CrcPath : int32_t {
  Bytewise = 0,  // the engine's own loop: one lookup per byte and CRC
  Sliced = 1,    // eight bytes per step through eight tables per CRC
  Folded = 2,    // PCLMULQDQ folding modulo the product of both generators
  Folded256 = 3  // the same folding, two blocks per VPCLMULQDQ on 256-bit registers
};

// What the faster paths need beside an engine's own tables, derived once
// from the engine and only read afterwards. About 16 KiB: keep it static or
// on the heap.
struct DualCrcFastTables {
  // Derives everything from a built engine; an unbuilt one gives tables
  // with built false, on which every path answers 0xFFFFFFFF.
  explicit DualCrcFastTables(const CQVDualCRC& engine);

  bool built;
  uint32_t width1;
  uint32_t width2;
  // Each CRC's register kept in the top bits of 32: slice[j][b] is the
  // register after the byte b followed by j zero bytes, from a zero register.
  // slice1[0] and slice2[0] are the engine's tables shifted to the top.
  uint32_t slice1[8][256];
  uint32_t slice2[8][256];
  // Folding constants x^n mod G, G = G1 * G2 (degree width1 + width2), in
  // pairs {x^n mod G, x^(n+64) mod G}: the first multiplies the low half of
  // a 128-bit accumulator, the second its high half.
  uint64_t foldBy1[2];       // n = 128: one block further
  uint64_t foldBy8[2];       // n = 1024: eight blocks further
  uint64_t combine[7][2];    // n = 128 * (7 - j): accumulator j of eight
  uint64_t narrow[2];        // {x^64 mod G, x^96 mod G}: the high half folded below 64 bits
};

// Both CRCs of the eight bytes high:low (big-endian: the top byte of high
// first) from zero registers, combined as the engine combines them.
uint32_t SlicedOfValue(const DualCrcFastTables& tables, uint32_t high, uint32_t low);

// One way to compute the CRC, on built tables (the caller checks that once).
using CrcKernel = uint32_t (*)(const CQVDualCRC& engine, const DualCrcFastTables& tables, const void* pData,
                               uint32_t ulLength);

// The sliced path; built tables only, any length.
uint32_t GetCRCSliced(const DualCrcFastTables& tables, const void* pData, uint32_t ulLength);

// The folding kernels of the ISA units (x86 builds only); call them only
// where PathOffered says so.
extern const CrcKernel g_FoldedCrc;
extern const CrcKernel g_Folded256Crc;

// Whether this build and processor offer the path.
bool PathOffered(CrcPath path);

// The fastest path offered.
CrcPath BestPath();

// The CRC by the given path, or by the fastest offered path below it; the
// engine's own answer (0xFFFFFFFF) for unbuilt tables.
uint32_t GetCRCWith(CrcPath path, const CQVDualCRC& engine, const DualCrcFastTables& tables,
                    const void* pData, uint32_t ulLength);

namespace testonly {

// Makes QV_GetCRC1615 use the path (or the fastest offered below it) until
// ClearForcedPath; for tests that check every path on one processor.
void ForcePath(CrcPath path);
// Back to the fastest path offered.
void ClearForcedPath();

}  // namespace testonly

}  // namespace qvcrc

#endif
