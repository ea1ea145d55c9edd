// The dual CRC: the engine's check values and tables, invalid widths, and
// every faster path against the engine's own loop.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <OrboDaredi/QVGetCRC1615.h>
#include "checksum/CQVDualCRC.h"
#include "checksum/Crc1615Engine.h"
#include "checksum/DualCrcFast.h"

namespace {

using qvcrc::CrcPath;

// Both parameterised suites and the unbuilt-engine test run over this list, so a path left out
// here is tested by none of them. A new path also needs its case in PathName.
const CrcPath kAllPaths[] = {CrcPath::Bytewise, CrcPath::Sliced, CrcPath::Folded, CrcPath::Folded256};

// The result becomes part of generated test names, so each path needs a different string made only
// of letters, digits or underscores. Two paths falling through to "Unknown" would clash in one
// suite.
std::string PathName(CrcPath path) {
  switch (path) {
    case CrcPath::Bytewise: return "Bytewise";
    case CrcPath::Sliced: return "Sliced";
    case CrcPath::Folded: return "Folded";
    case CrcPath::Folded256: return "Folded256";
  }
  return "Unknown";
}

}  // namespace

namespace qvcrc {
// Names the path in the messages of parameterised tests.
void PrintTo(CrcPath path, std::ostream* os) { *os << PathName(path); }
}  // namespace qvcrc

namespace {

std::vector<unsigned char> Bytes(const char* text) {
  return std::vector<unsigned char>(text, text + std::strlen(text));
}

// Keeps the low eight bits of one generator draw per byte. The generator is taken by reference, so
// filling a buffer also moves on the sequence from which the tests later draw their offsets.
std::vector<unsigned char> RandomBytes(std::mt19937& random, std::size_t n) {
  std::vector<unsigned char> bytes(n);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

// The textbook CRC, one bit at a time: an oracle that shares nothing with
// the table-driven engine.
uint32_t BitwiseCrc(uint32_t width, uint32_t poly, const unsigned char* data, std::size_t n) {
  // Built from the top bit so that no shift reaches the type's 32 bits. For width 15, top is
  // 0x4000 and mask is 0x7FFF.
  const uint32_t top = 1u << (width - 1);
  const uint32_t mask = top | (top - 1);
  uint32_t r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Lines the byte up with the top of the register: width 15 shifts it by 7. The width must be
    // at least 8, or the subtraction wraps.
    r ^= uint32_t{data[i]} << (width - 8);
    // The top bit is tested before the shift pushes it out, and the mask then drops it together
    // with any polynomial bit at the width. With width 16 and poly 0x1021, byte 0x01 starts as
    // 0x0100, reaches 0x8000 after seven shifts, and the eighth gives 0x1021.
    for (int bit = 0; bit < 8; ++bit) r = ((r & top) != 0 ? (r << 1) ^ poly : r << 1) & mask;
  }
  return r;
}

// Runs every QV_GetCRC1615 call of a test on one forced path.
class ForcedPath {
 public:
  // The forced path is state outside this object, so the object must be a named local that lives
  // as long as the calls it covers. A temporary would clear the path at the end of its own
  // statement.
  explicit ForcedPath(CrcPath path) { qvcrc::testonly::ForcePath(path); }
  // Runs on an early return from a failed ASSERT too, so the path does not carry over into the
  // next test. It clears rather than restores, so nesting two of these would leave the outer one
  // without effect.
  ~ForcedPath() { qvcrc::testonly::ClearForcedPath(); }
  ForcedPath(const ForcedPath&) = delete;
  ForcedPath& operator=(const ForcedPath&) = delete;
};

// ---------------------------------------------------------------------------
// QV_GetCRC1615's published values, on every path, on and off alignment.

struct CheckCase {
  const char* name;
  std::vector<unsigned char> bytes;
  uint32_t expected;
};

// The runs of zero bytes expect 0 because the register starts at 0 and nothing is XORed in at the
// end: a zero byte leaves a zero register at zero, whatever the length.
const std::vector<CheckCase>& CheckCases() {
  static const std::vector<CheckCase> cases = {
      {"Nine digits", Bytes("123456789"), 0x0D2831C3u},
      {"abc", Bytes("abc"), 0xEE909DD6u},
      {"A", Bytes("A"), 0x93C658E5u},
      {"Byte FF", {0xFF}, 0xC1841EF0u},
      {"Empty", {}, 0u},
      {"One zero byte", std::vector<unsigned char>(1, 0), 0u},
      {"Seventeen zero bytes", std::vector<unsigned char>(17, 0), 0u},
      {"Thousand zero bytes", std::vector<unsigned char>(1000, 0), 0u},
  };
  return cases;
}

class DualCrcPathTest : public ::testing::TestWithParam<CrcPath> {
 protected:
  // A skip in SetUp also keeps the test body from running, so a path the processor lacks is never
  // forced.
  void SetUp() override {
    if (!qvcrc::PathOffered(GetParam())) GTEST_SKIP() << "this processor lacks the path";
  }
};

TEST_P(DualCrcPathTest, CheckValuesAtEveryOffset) {
  ForcedPath forced(GetParam());
  for (const CheckCase& c : CheckCases()) {
    // Sixteen consecutive offsets meet each alignment modulo 16 once, wherever the vector's
    // storage happens to start.
    for (std::size_t offset = 0; offset < 16; ++offset) {
      // The 0xA5 filler surrounds the data with non-zero bytes, so a read that strays into them
      // would disturb the result. The extra byte keeps the start pointer on a real element even
      // for the empty case.
      std::vector<unsigned char> buffer(offset + c.bytes.size() + 1, 0xA5);
      // An empty vector may return a null data pointer, which memcpy must not be given even for a
      // size of 0.
      if (!c.bytes.empty()) std::memcpy(buffer.data() + offset, c.bytes.data(), c.bytes.size());
      EXPECT_EQ(QV_GetCRC1615(buffer.data() + offset, static_cast<uint32_t>(c.bytes.size())), c.expected)
          << c.name << " at offset " << offset;
    }
  }
}

// Takes the packed result apart: the 16-bit CRC fills bits 0 to 15 and the 15-bit CRC bits 17 to
// 31, which leaves bit 16 unused. For the nine digits, 0x0694 << 17 is 0x0D280000, and with 0x31C3
// that makes the 0x0D2831C3 of CheckCases.
TEST_P(DualCrcPathTest, CatalogueCrc16XmodemInTheLowBitsAndCrc15InTheHighBits) {
  ForcedPath forced(GetParam());
  const std::vector<unsigned char> digits = Bytes("123456789");
  const uint32_t crc = QV_GetCRC1615(digits.data(), 9);
  EXPECT_EQ(crc & 0xFFFFu, 0x31C3u);
  EXPECT_EQ((crc >> 16) & 1u, 0u);
  EXPECT_EQ(crc >> 17, 0x0694u);
}

TEST_P(DualCrcPathTest, MatchesTheEngineLoopOnRandomBuffersOfEveryLengthAndOffset) {
  ForcedPath forced(GetParam());
  std::mt19937 random(1615);
  // The longest length is 70000 and the largest offset 63, so the 64 spare bytes keep every run
  // inside the pool.
  const std::vector<unsigned char> pool = RandomBytes(random, 70000 + 64);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 2100; ++n) lengths.push_back(n);
  for (std::size_t n : {4095u, 4096u, 4097u, 8191u, 65536u, 65536u + 129u, 70000u}) lengths.push_back(n);
  for (std::size_t n : lengths) {
    const std::size_t offset = random() % 64;
    const unsigned char* data = pool.data() + offset;
    const uint32_t expected = g_CRC1615.GetCRC(data, static_cast<uint32_t>(n));
    const uint32_t actual = QV_GetCRC1615(data, static_cast<uint32_t>(n));
    // Stops at the first mismatch, as one broken path could otherwise fail at thousands of
    // lengths. The seed is fixed, so the reported length and offset recur on the next run.
    ASSERT_EQ(actual, expected) << "length " << n << " offset " << offset;
    ASSERT_EQ(actual & 0x10000u, 0u) << "bit 16 of length " << n;
  }
}

TEST_P(DualCrcPathTest, ReadsNoByteBeyondTheLength) {
  // A change behind the last byte must not change the CRC.
  ForcedPath forced(GetParam());
  std::mt19937 random(7);
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 127u, 128u, 129u, 300u}) {
    std::vector<unsigned char> buffer = RandomBytes(random, n + 32);
    const uint32_t before = QV_GetCRC1615(buffer.data(), static_cast<uint32_t>(n));
    // Complementing changes each trailing byte for certain, where a fresh random byte could happen
    // to equal the old one.
    for (std::size_t i = n; i < buffer.size(); ++i) buffer[i] = static_cast<unsigned char>(~buffer[i]);
    EXPECT_EQ(QV_GetCRC1615(buffer.data(), static_cast<uint32_t>(n)), before) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, DualCrcPathTest, ::testing::ValuesIn(kAllPaths),
                         [](const ::testing::TestParamInfo<CrcPath>& param) { return PathName(param.param); });

// No ForcedPath here, so the call goes through the normal choice of path. Bytewise and Sliced must
// be offered on any processor; the folded paths may be missing, which is why the parameterised
// suites can skip.
TEST(DualCrcDispatchTest, TheBestPathIsOfferedAndUsedUnforced) {
  const CrcPath best = qvcrc::BestPath();
  EXPECT_TRUE(qvcrc::PathOffered(best));
  EXPECT_TRUE(qvcrc::PathOffered(CrcPath::Bytewise));
  EXPECT_TRUE(qvcrc::PathOffered(CrcPath::Sliced));
  std::mt19937 random(3);
  const std::vector<unsigned char> bytes = RandomBytes(random, 5000);
  EXPECT_EQ(QV_GetCRC1615(bytes.data(), 5000), g_CRC1615.GetCRC(bytes.data(), 5000));
}

// ---------------------------------------------------------------------------
// The library's engine.

TEST(DualCrcEngineTest, TableSpotValuesOfTheLibraryEngine) {
  struct Spot {
    uint32_t index;
    uint32_t first;
    uint32_t second;
  };
  // The tables are linear under XOR, which allows a check by hand: entry 3 is entry 1 XOR entry 2,
  // so 0x1021 ^ 0x2042 = 0x3063 and 0x0123 ^ 0x0246 = 0x0365.
  const Spot spots[] = {{0, 0, 0},
                        {1, 0x1021, 0x0123},
                        {2, 0x2042, 0x0246},
                        {3, 0x3063, 0x0365},
                        {0x80, 0x9188, 0x10A3},
                        {0xFF, 0x1EF0, 0x60C2}};
  for (const Spot& s : spots) {
    EXPECT_EQ(g_CRC1615.m_aulTable1[s.index], s.first) << s.index;
    EXPECT_EQ(g_CRC1615.m_aulTable2[s.index], s.second) << s.index;
  }
  // Each shift is the width less 8, and each mask has as many one bits as the width: 16 gives 8
  // and 0xFFFF, 15 gives 7 and 0x7FFF.
  EXPECT_EQ(g_CRC1615.m_ulShift1, 8u);
  EXPECT_EQ(g_CRC1615.m_ulShift2, 7u);
  EXPECT_EQ(g_CRC1615.m_ulMask1, 0xFFFFu);
  EXPECT_EQ(g_CRC1615.m_ulMask2, 0x7FFFu);
}

TEST(DualCrcEngineTest, ThePolynomialsBitAtTheWidthChangesNothing) {
  // 0x0123 is kOurs15's 0x8123 without bit 15, which lies outside the 15-bit mask 0x7FFF.
  const auto with = std::make_unique<CQVDualCRC>(16, 0x1021, 15, 0x0123);
  EXPECT_EQ(std::memcmp(with->m_aulTable2, g_CRC1615.m_aulTable2, sizeof with->m_aulTable2), 0);
  EXPECT_EQ(std::memcmp(with->m_aulTable1, g_CRC1615.m_aulTable1, sizeof with->m_aulTable1), 0);
}

TEST(DualCrcEngineTest, TwoEightBitCrcsFillTheTopAndBottomByte) {
  const auto engine = std::make_unique<CQVDualCRC>(8, 0x07, 8, 0x07);
  const std::vector<unsigned char> digits = Bytes("123456789");
  // The second CRC is shifted up by 32 - 8 = 24 bits, so bits 8 to 23 between the two stay zero.
  EXPECT_EQ(engine->GetCRC(digits.data(), 9), 0xF40000F4u);
  EXPECT_EQ(engine->GetCRC(digits.data(), 0), 0u);
}

TEST(DualCrcEngineTest, InvalidWidthsLeaveTheEngineUnbuilt) {
  struct Widths {
    uint32_t w1;
    uint32_t w2;
  };
  // A pair is invalid when a width is below 8 or the two add up to more than 32. The last two
  // pairs wrap in 32-bit arithmetic: 0xFFFFFFFF + 8 becomes 7, and 0x80000010 twice becomes 32, so
  // a test of the sum alone would let the latter through.
  const Widths invalid[] = {{7, 15},  {16, 17}, {25, 8},          {33, 8},         {8, 7},
                            {0, 0},   {8, 25},  {0xFFFFFFFF, 8}, {0x80000010u, 0x80000010u}};
  const uint32_t zeros[256] = {};
  const std::vector<unsigned char> digits = Bytes("123456789");
  for (const Widths& w : invalid) {
    const auto engine = std::make_unique<CQVDualCRC>(w.w1, 0x1021, w.w2, 0x8123);
    EXPECT_EQ(engine->m_ulShift1, 0u) << w.w1 << "," << w.w2;
    EXPECT_EQ(engine->m_ulShift2, 0u);
    EXPECT_EQ(engine->m_ulMask1, 0u);
    EXPECT_EQ(engine->m_ulMask2, 0u);
    EXPECT_EQ(std::memcmp(engine->m_aulTable1, zeros, sizeof zeros), 0);
    EXPECT_EQ(std::memcmp(engine->m_aulTable2, zeros, sizeof zeros), 0);
    EXPECT_EQ(engine->GetCRC(digits.data(), 9), 0xFFFFFFFFu);
    EXPECT_EQ(engine->GetCRC(digits.data(), 0), 0xFFFFFFFFu);
    // Answered before the length or the data is looked at.
    EXPECT_EQ(engine->GetCRC(nullptr, 1000), 0xFFFFFFFFu);

    // Fast tables can be constructed from an unbuilt engine; they only report themselves as not
    // built.
    const auto tables = std::make_unique<qvcrc::DualCrcFastTables>(*engine);
    EXPECT_FALSE(tables->built);
    // PathOffered is not asked here, so the all-ones answer is expected even for a path this
    // processor lacks.
    for (CrcPath path : kAllPaths) {
      EXPECT_EQ(qvcrc::GetCRCWith(path, *engine, *tables, digits.data(), 9), 0xFFFFFFFFu) << PathName(path);
      EXPECT_EQ(qvcrc::GetCRCWith(path, *engine, *tables, nullptr, 1000), 0xFFFFFFFFu) << PathName(path);
    }
  }
}

// Both engines use exactly 32 bits, 24 + 8 and 16 + 16, so the two CRCs meet with no unused bit
// between them. The first gives 0xF4CDE703 for the digits.
TEST(DualCrcEngineTest, WidthsAtTheLimitsAreValid) {
  const std::vector<unsigned char> digits = Bytes("123456789");
  const auto wide = std::make_unique<CQVDualCRC>(24, 0x864CFB, 8, 0x07);
  EXPECT_EQ(wide->m_ulMask1, 0xFFFFFFu);
  EXPECT_EQ(wide->m_ulMask2, 0xFFu);
  EXPECT_EQ(wide->GetCRC(digits.data(), 9), (0xF4u << 24) | 0xCDE703u);
  const auto even = std::make_unique<CQVDualCRC>(16, 0x1021, 16, 0x8005);
  EXPECT_EQ(even->GetCRC(digits.data(), 9), (0xFEE8u << 16) | 0x31C3u);
}

// ---------------------------------------------------------------------------
// Engines of other widths: the engine against the bitwise oracle and
// catalogue values, and every faster path against the engine.

struct CatalogueCrc {
  uint32_t width;
  uint32_t poly;
  // Stored unshifted, as the CRC stands on its own; the tests move it into place when it is the
  // second of a pair.
  uint32_t check;  // of the nine ASCII digits
};

// An entry added here must be a CRC with a zero start value, the top bit of each byte first and no
// final XOR, as that is what BitwiseCrc computes.
const CatalogueCrc kSmbus8{8, 0x07, 0xF4};
const CatalogueCrc kDvbS2{8, 0xD5, 0xBC};
const CatalogueCrc kAtm10{10, 0x233, 0x199};
const CatalogueCrc kUmts11{11, 0x307, 0x061};
const CatalogueCrc kDect12{12, 0x80F, 0xF5B};
const CatalogueCrc kBbc13{13, 0x1CF5, 0x04FA};
const CatalogueCrc kCan15{15, 0x4599, 0x059E};
// The only entry whose polynomial includes the bit at its width, which the mask removes.
const CatalogueCrc kOurs15{15, 0x8123, 0x0694};
const CatalogueCrc kXmodem16{16, 0x1021, 0x31C3};
const CatalogueCrc kUmts16{16, 0x8005, 0xFEE8};
const CatalogueCrc kT10Dif16{16, 0x8BB7, 0xD0DB};
const CatalogueCrc kDectX16{16, 0x0589, 0x007F};
const CatalogueCrc kLteA24{24, 0x864CFB, 0xCDE703};
const CatalogueCrc kLteB24{24, 0x800063, 0x23EF52};

struct EnginePair {
  const char* name;
  CatalogueCrc first;
  CatalogueCrc second;
};

// The widths of each pair must be at least 8 and add up to at most 32, or SetUp fails on tables
// that were not built. The names go into test names, so they must be unique and purely
// alphanumeric.
const EnginePair kEnginePairs[] = {
    {"Library", kXmodem16, kOurs15},    {"Eight", kSmbus8, kDvbS2},         {"TwentyFourEight", kLteA24, kSmbus8},
    {"EightTwentyFour", kDvbS2, kLteB24}, {"SixteenSixteen", kUmts16, kT10Dif16}, {"TenTwelve", kAtm10, kDect12},
    {"ElevenThirteen", kUmts11, kBbc13},  {"FifteenSixteen", kCan15, kDectX16},
};

struct EngineCase {
  EnginePair pair;
  CrcPath path;
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.pair.name << " on " << PathName(c.path); }

class DualCrcEnginePathTest : public ::testing::TestWithParam<EngineCase> {
 protected:
  // The order matters: the skip comes before any work, and the tables are derived from the
  // finished engine. A failed ASSERT here keeps the test body from running on unbuilt tables.
  void SetUp() override {
    if (!qvcrc::PathOffered(GetParam().path)) GTEST_SKIP() << "this processor lacks the path";
    const EnginePair& p = GetParam().pair;
    engine_ = std::make_unique<CQVDualCRC>(p.first.width, p.first.poly, p.second.width, p.second.poly);
    tables_ = std::make_unique<qvcrc::DualCrcFastTables>(*engine_);
    ASSERT_TRUE(tables_->built);
  }

  // Packs two oracle results as the engine does, the second CRC against bit 31 and the first at
  // bit 0. For widths 10 and 12 the second moves up by 20, which leaves bits 10 to 19 zero.
  uint32_t Expected(const unsigned char* data, std::size_t n) const {
    const EnginePair& p = GetParam().pair;
    return (BitwiseCrc(p.second.width, p.second.poly, data, n) << (32 - p.second.width)) |
           BitwiseCrc(p.first.width, p.first.poly, data, n);
  }

  // Names the path in the call itself, so this suite needs no ForcedPath and leaves the global
  // choice alone.
  uint32_t Run(const unsigned char* data, std::size_t n) const {
    return qvcrc::GetCRCWith(GetParam().path, *engine_, *tables_, data, static_cast<uint32_t>(n));
  }

  // Declared before the tables, so it is destroyed after them.
  std::unique_ptr<CQVDualCRC> engine_;
  std::unique_ptr<qvcrc::DualCrcFastTables> tables_;
};

TEST_P(DualCrcEnginePathTest, CatalogueCheckValues) {
  const EnginePair& p = GetParam().pair;
  const std::vector<unsigned char> digits = Bytes("123456789");
  EXPECT_EQ(Run(digits.data(), 9), (p.second.check << (32 - p.second.width)) | p.first.check);
  EXPECT_EQ(Run(digits.data(), 0), 0u);
}

TEST_P(DualCrcEnginePathTest, MatchesTheBitwiseOracleAndTheEngineOnRandomBuffers) {
  std::mt19937 random(2024);
  const std::vector<unsigned char> pool = RandomBytes(random, 4096 + 32);
  // Takes each length up to 300, then every seventh, ending at 1098. With an offset of at most 31
  // this stays well inside the pool.
  for (std::size_t n = 0; n <= 1100; n += (n < 300 ? 1 : 7)) {
    const std::size_t offset = random() % 32;
    const unsigned char* data = pool.data() + offset;
    const uint32_t engine = engine_->GetCRC(data, static_cast<uint32_t>(n));
    // The engine is held against the oracle first, so a failure on the next line points to the
    // path and not to the engine.
    ASSERT_EQ(engine, Expected(data, n)) << "engine, length " << n;
    ASSERT_EQ(Run(data, n), engine) << "length " << n << " offset " << offset;
  }
  EXPECT_EQ(Run(pool.data() + 3, 4096), engine_->GetCRC(pool.data() + 3, 4096));
}

std::vector<EngineCase> EngineCases() {
  std::vector<EngineCase> cases;
  for (const EnginePair& pair : kEnginePairs) {
    // Eight pairs on four paths give 32 cases, including those that SetUp later skips.
    for (CrcPath path : kAllPaths) cases.push_back({pair, path});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Engines, DualCrcEnginePathTest, ::testing::ValuesIn(EngineCases()),
                         [](const ::testing::TestParamInfo<EngineCase>& param) {
                           // Joins pair and path into one name, such as LibraryBytewise, which is
                           // unique as long as both parts are.
                           return std::string(param.param.pair.name) + PathName(param.param.path);
                         });

// ---- Bad input ---------------------------------------------------------------

// An unbuilt engine answers 0xFFFFFFFF without reading the data.
TEST(DualCrcBadInput, AnUnbuiltEngineAnswersAllOnesWithoutReadingTheData) {
  const uint32_t widths[][2] = {{7, 15}, {16, 17}, {25, 8}, {33, 8}, {0, 0}, {8, 0}, {0xFFFFFFFFu, 8}};
  for (const auto& w : widths) {
    const CQVDualCRC engine(w[0], 0x1021, w[1], 0x8123);
    // Entry 1 of a built table is the polynomial cut to its width, so it shows whether a table was
    // filled; entry 0 is zero either way.
    EXPECT_EQ(engine.m_ulMask1 | engine.m_ulMask2 | engine.m_aulTable1[1] | engine.m_aulTable2[1], 0u);
    // A null buffer with any length: the answer comes before any read.
    EXPECT_EQ(engine.GetCRC(nullptr, 0xFFFFFFFFu), 0xFFFFFFFFu) << w[0] << ", " << w[1];
    EXPECT_EQ(engine.GetCRC(nullptr, 0), 0xFFFFFFFFu);
  }
}

// A length of 0 reads nothing and gives 0.
TEST(DualCrcBadInput, ALengthOfZeroReadsNothingAndGivesZero) {
  // A built engine gives 0 for no data even with a null pointer, while an unbuilt one gives all
  // ones for the same call.
  EXPECT_EQ(QV_GetCRC1615(nullptr, 0), 0u);
  const CQVDualCRC engine(8, 0x07, 8, 0x07);
  EXPECT_EQ(engine.GetCRC(nullptr, 0), 0u);
}

// 0xFFFFFFFF is never a genuine result of QV_GetCRC1615 (bit 16 is 0).
TEST(DualCrcBadInput, AllOnesIsNeverAGenuineResult) {
  std::vector<unsigned char> bytes(64);
  for (uint32_t seed = 0; seed < 2000; ++seed) {
    // A fixed pattern that varies with seed and position without a generator: seed 2 at index 10
    // gives (262 + 70) >> 3 = 41.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>((seed * 131 + i * 7) >> 3);
    // The lengths cycle through 0 to 64, from no data to the whole buffer. All ones would need bit
    // 16 set, so a zero there rules it out.
    EXPECT_EQ(QV_GetCRC1615(bytes.data(), seed % 65) & 0x10000u, 0u);
  }
}

}  // namespace
