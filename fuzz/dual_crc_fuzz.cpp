// Fuzz target: the dual CRC. QV_GetCRC1615 on every path (the engine's byte
// loop, slicing, carry-less folding where offered, and the automatic choice)
// over exactly sized buffers at any byte offset, against a CRC computed one
// bit at a time that shares nothing with the tables. Engines of other widths
// and polynomials, valid or not, are checked the same way, with their
// faster paths against their own byte loop.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <OrboDaredi/QVGetCRC1615.h>
#include "checksum/CQVDualCRC.h"
#include "checksum/DualCrcFast.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"

namespace {

using orbofuzz::FuzzInput;
using qvcrc::CrcPath;

// The textbook CRC, most significant bit first, initial value 0, no reflection.
uint32_t BitwiseCrc(uint32_t width, uint32_t poly, const uint8_t* data, std::size_t n) {
  const uint32_t top = 1u << (width - 1);
  const uint32_t mask = top | (top - 1);
  uint32_t r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    r ^= uint32_t{data[i]} << (width - 8);
    for (int bit = 0; bit < 8; ++bit) r = ((r & top) != 0 ? (r << 1) ^ poly : r << 1) & mask;
  }
  return r;
}

uint32_t Combined(uint32_t w1, uint32_t p1, uint32_t w2, uint32_t p2, const uint8_t* data, std::size_t n) {
  if (w1 < 8 || w1 > 32 || w2 < 8 || w2 > 32 || w1 + w2 > 32) return 0xFFFFFFFFu;
  return (BitwiseCrc(w2, p2, data, n) << (32 - w2)) | BitwiseCrc(w1, p1, data, n);
}

// Forces QV_GetCRC1615 onto one path for its lifetime.
class ForcedPath {
 public:
  explicit ForcedPath(CrcPath path) { qvcrc::testonly::ForcePath(path); }
  ~ForcedPath() { qvcrc::testonly::ClearForcedPath(); }
  ForcedPath(const ForcedPath&) = delete;
  ForcedPath& operator=(const ForcedPath&) = delete;
};

const char* PathName(CrcPath path) {
  switch (path) {
    case CrcPath::Bytewise: return "bytewise";
    case CrcPath::Sliced: return "sliced";
    case CrcPath::Folded: return "folded";
    case CrcPath::Folded256: return "folded256";
  }
  return "?";
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(v));
  return text;
}

void CheckLibraryEngine(const uint8_t* bytes, std::size_t n, const std::string& what) {
  const uint32_t want = Combined(16, 0x1021, 15, 0x8123, bytes, n);
  const uint32_t length = static_cast<uint32_t>(n);
  FUZZ_CHECK(QV_GetCRC1615(bytes, length) == want,
             "QV_GetCRC1615 (automatic) gave " + Hex(QV_GetCRC1615(bytes, length)) + ", want " + Hex(want) + what);
  for (CrcPath path : {CrcPath::Bytewise, CrcPath::Sliced, CrcPath::Folded, CrcPath::Folded256}) {
    if (!qvcrc::PathOffered(path)) continue;
    ForcedPath forced(path);
    const uint32_t got = QV_GetCRC1615(bytes, length);
    FUZZ_CHECK(got == want, std::string("QV_GetCRC1615 (") + PathName(path) + ") gave " + Hex(got) + ", want " +
                                Hex(want) + what);
  }
}

// The widths and polynomials of another engine: mostly valid, sometimes not.
struct EngineShape {
  uint32_t w1, p1, w2, p2;
};

EngineShape ReadShape(FuzzInput& in) {
  EngineShape s;
  s.w1 = static_cast<uint32_t>(in.Between(8, 24));
  s.w2 = static_cast<uint32_t>(in.Between(8, 32 - static_cast<int32_t>(s.w1)));
  if (in.Below(8) == 0) {
    s.w1 = in.Below(40);
    s.w2 = in.Below(40);
  }
  s.p1 = in.U32();
  s.p2 = in.U32();
  return s;
}

void CheckOtherEngine(const EngineShape& s, const uint8_t* bytes, std::size_t n, const std::string& what) {
  const auto engine = std::make_unique<CQVDualCRC>(s.w1, s.p1, s.w2, s.p2);
  const uint32_t want = Combined(s.w1, s.p1, s.w2, s.p2, bytes, n);
  const std::string shape = " for widths " + std::to_string(s.w1) + ", " + std::to_string(s.w2) +
                            " and polynomials " + Hex(s.p1) + ", " + Hex(s.p2) + what;
  const uint32_t length = static_cast<uint32_t>(n);
  FUZZ_CHECK(engine->GetCRC(bytes, length) == want,
             "GetCRC gave " + Hex(engine->GetCRC(bytes, length)) + ", want " + Hex(want) + shape);
  const auto tables = std::make_unique<qvcrc::DualCrcFastTables>(*engine);
  for (CrcPath path : {CrcPath::Bytewise, CrcPath::Sliced, CrcPath::Folded, CrcPath::Folded256}) {
    if (!qvcrc::PathOffered(path)) continue;
    const uint32_t got = qvcrc::GetCRCWith(path, *engine, *tables, bytes, length);
    FUZZ_CHECK(got == want, std::string("the ") + PathName(path) + " path gave " + Hex(got) + ", want " + Hex(want) +
                                shape);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const bool otherEngine = in.Below(4) == 0;
  const EngineShape shape = ReadShape(in);
  const std::size_t offset = in.Below(16);
  std::vector<uint8_t> payload = in.Rest();
  // Repeating the input makes long buffers, where the wide paths do most of their work.
  const std::size_t repeat = payload.empty() ? 1 : 1 + payload[0] % 4;
  std::vector<uint8_t> bytes;
  for (std::size_t r = 0; r < repeat; ++r) bytes.insert(bytes.end(), payload.begin(), payload.end());
  // The buffer starts offset bytes into its block and ends exactly at its end.
  std::vector<uint8_t> block(offset + bytes.size());
  if (!bytes.empty()) std::memcpy(block.data() + offset, bytes.data(), bytes.size());
  const uint8_t* start = block.data() + offset;
  const std::string what = " over " + std::to_string(bytes.size()) + " bytes at offset " + std::to_string(offset);
  if (otherEngine) {
    CheckOtherEngine(shape, start, bytes.size(), what);
  } else {
    CheckLibraryEngine(start, bytes.size(), what);
  }
  return 0;
}
