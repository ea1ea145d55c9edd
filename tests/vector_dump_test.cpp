// The vector dump: the exact text of every channel call, for every selector pair.
#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <OrboDaredi/QVDisplayVector.h>
#include "tests/support/ChannelCapture.h"

namespace {

using orbotest::ChannelCapture;

// Every dump in these tests goes out on this one user and level pair. Calls compares each captured
// line with it, so a text sent to another channel fails there even when the text itself is right.
const uint32_t kUser = 612;  // beyond the timers' 500 slots: the dump does not care
const uint32_t kLevel = 9;

// These are selector numbers, not widths: 32-bit elements are 1 and 8-bit elements are 3. Both
// enums run from 1 to 3 and convert silently to uint32_t, so format and size swapped in a call
// still compile.
enum : uint32_t { kHex = 1, kDecimal = 2, kBinary = 3 };
enum : uint32_t { kBits32 = 1, kBits16 = 2, kBits8 = 3 };

// The elements' bytes in the machine's order, in a block of exactly that size.
template <typename T>
std::unique_ptr<unsigned char[]> Elements(const std::vector<T>& values) {
  // With no spare bytes at the end, a memory checker can notice a read past the last element.
  // Three 16-bit values give a block of 6 bytes.
  std::unique_ptr<unsigned char[]> block(new unsigned char[values.size() * sizeof(T)]);
  // An empty vector may return null from data(), and memcpy must not be given a null pointer even
  // for zero bytes.
  if (!values.empty()) std::memcpy(block.get(), values.data(), values.size() * sizeof(T));
  return block;
}

// Every call's text, after checking that each went to the dump's channel pair.
std::vector<std::string> Calls(const ChannelCapture& capture) {
  std::vector<std::string> texts;
  for (const auto& line : capture.Lines()) {
    // EXPECT is needed here: the ASSERT macros return without a value, which does not compile in a
    // function that returns a vector.
    EXPECT_EQ(line.user, kUser);
    EXPECT_EQ(line.level, kLevel);
    texts.push_back(line.text);
  }
  return texts;
}

// The expected calls: the caption, one text per element, the line end.
std::vector<std::string> Dump(const std::string& caption, const std::vector<std::string>& elements) {
  // The line end counts as a call of its own, so n elements make n + 2 texts and an empty list
  // leaves the caption and the line end. Elements bring their own leading space; nothing is added
  // between them.
  std::vector<std::string> texts{caption};
  texts.insert(texts.end(), elements.begin(), elements.end());
  texts.push_back("\r\n");
  return texts;
}

// One row of the table. The values are held as 32-bit numbers whatever the element size, so one
// type serves all three sizes, and texts needs one entry per value in the same order.
struct DumpCase {
  const char* name;
  uint32_t format;
  uint32_t size;
  std::vector<uint32_t> values;  // cut to the element size
  std::vector<std::string> texts;
};

std::vector<std::string> DumpOf(const DumpCase& c) {
  // The block is owned here so that it outlives the dump call, which gets only a raw pointer. It
  // stays null for a size other than the three below.
  std::unique_ptr<unsigned char[]> data;
  if (c.size == kBits32) data = Elements(c.values);
  if (c.size == kBits16) data = Elements(std::vector<uint16_t>(c.values.begin(), c.values.end()));
  if (c.size == kBits8) data = Elements(std::vector<uint8_t>(c.values.begin(), c.values.end()));
  ChannelCapture capture;
  // The count passed is the number of elements, not of bytes.
  QVDisplayVector(QV_T("Vec:"), kUser, kLevel, data.get(), static_cast<uint32_t>(c.values.size()), c.format, c.size);
  return Calls(capture);
}

class DumpTable : public ::testing::TestWithParam<DumpCase> {};

TEST_P(DumpTable, OneCallPerElement) { EXPECT_EQ(DumpOf(GetParam()), Dump("Vec:", GetParam().texts)); }

// The rows pin the padding: hex fills 8, 4 or 2 digits, 16-bit and 8-bit decimals fill 5 and 3,
// and 32-bit decimals have no padding. The top bit is a sign only at 32 bits: 0x80000000 gives
// -2147483648, but 0x8000 gives 32768. The names must be unique and free of spaces, because they
// become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Selectors, DumpTable,
    ::testing::Values(
        DumpCase{"Hex32", kHex, kBits32, {1, 0xFFFFFFFFu, 0xABCDEF}, {" 00000001", " FFFFFFFF", " 00ABCDEF"}},
        DumpCase{"Decimal32IsSigned",
                 kDecimal,
                 kBits32,
                 {1, 0xFFFFFFFFu, 0, 0x7FFFFFFFu, 0x80000000u},
                 {" 1", " -1", " 0", " 2147483647", " -2147483648"}},
        DumpCase{"Binary32",
                 kBinary,
                 kBits32,
                 {0xC0000003u, 0x01234567u},
                 {" 11000000:00000000:00000000:00000011", " 00000001:00100011:01000101:01100111"}},
        DumpCase{"Hex16", kHex, kBits16, {1, 0xFFFF, 0xAB}, {" 0001", " FFFF", " 00AB"}},
        DumpCase{"Decimal16IsUnsigned",
                 kDecimal,
                 kBits16,
                 {1, 0xFFFF, 0x8000, 123456 & 0xFFFF},
                 {" 00001", " 65535", " 32768", " 57920"}},
        DumpCase{"Binary16", kBinary, kBits16, {0x1234, 0x8001}, {" 00010010:00110100", " 10000000:00000001"}},
        DumpCase{"Hex8", kHex, kBits8, {7, 0xFF, 0x0A}, {" 07", " FF", " 0A"}},
        DumpCase{"Decimal8IsUnsigned", kDecimal, kBits8, {7, 0xFF, 0x80, 42}, {" 007", " 255", " 128", " 042"}},
        DumpCase{"Binary8", kBinary, kBits8, {0xA5, 0x01, 0x80}, {" 10100101", " 00000001", " 10000000"}},
        DumpCase{"CountZero", kHex, kBits32, {}, {}}),
    [](const ::testing::TestParamInfo<DumpCase>& row) { return std::string(row.param.name); });

struct Selectors {
  uint32_t format;
  uint32_t size;
};

class InvalidSelectors : public ::testing::TestWithParam<Selectors> {};

TEST_P(InvalidSelectors, CaptionAndLineEndOnly) {
  // One readable byte for a count of 1000: the elements must not be read.
  std::unique_ptr<unsigned char[]> oneByte(new unsigned char[1]{0x5A});
  ChannelCapture capture;
  QVDisplayVector(QV_T("Vec:"), kUser, kLevel, oneByte.get(), 1000, GetParam().format, GetParam().size);
  EXPECT_EQ(Calls(capture), Dump("Vec:", {}));
}

// Each pair has at least one selector outside 1 to 3, and most pair it with a valid one, so
// neither check can hide behind the other. The 0xFFFFFFFF rows would catch a signed comparison,
// where the value becomes -1 and passes a test for at most 3.
INSTANTIATE_TEST_SUITE_P(Pairs, InvalidSelectors,
                         ::testing::Values(Selectors{0, kBits32}, Selectors{4, kBits32}, Selectors{0, kBits8},
                                           Selectors{4, kBits16}, Selectors{kHex, 0}, Selectors{kDecimal, 4},
                                           Selectors{kBinary, 0}, Selectors{0, 0}, Selectors{4, 4},
                                           Selectors{0xFFFFFFFFu, kBits32}, Selectors{kHex, 0xFFFFFFFFu},
                                           Selectors{5, kBits32}, Selectors{kHex, 7}));

TEST(VectorDump, CaptionIsPrintedVerbatim) {
  const uint8_t value = 1;
  ChannelCapture capture;
  // Used as a printf format, this caption would make %s, %d and %n take arguments that were never
  // passed.
  QVDisplayVector(QV_T("100% %s %d %n\\"), kUser, kLevel, &value, 1, kHex, kBits8);
  EXPECT_EQ(Calls(capture), Dump("100% %s %d %n\\", {" 01"}));
}

TEST(VectorDump, PrintsWithoutAskingTheChannel) {
  // The pair is never switched on: the dump leaves filtering to wPrintf.
  ASSERT_EQ(Is_wPrintf_User_Level_Active(kUser, kLevel), 0);
  const uint16_t value = 0xBEEF;
  ChannelCapture capture;
  // An empty caption still makes its own call, so the first expected text is the empty string.
  QVDisplayVector(QV_T(""), kUser, kLevel, &value, 1, kHex, kBits16);
  EXPECT_EQ(Calls(capture), Dump("", {" BEEF"}));
}

TEST(VectorDump, NullDataGivesCaptionAndLineEnd) {
  ChannelCapture capture;
  // Both selectors are valid and the count is 16, so only the null pointer can suppress the
  // elements.
  QVDisplayVector(QV_T("Vec:"), kUser, kLevel, nullptr, 16, kHex, kBits32);
  EXPECT_EQ(Calls(capture), Dump("Vec:", {}));
}

TEST(VectorDump, ElementsNeedNoAlignment) {
  // Two 32-bit and two 16-bit elements starting one byte into a block.
  const uint32_t words[2] = {0x11223344u, 0xA0B0C0D0u};
  // new[] returns memory aligned for these element types, so one byte further on is sure to be
  // misaligned. The block has 9 bytes, and the second word ends exactly at its end.
  std::unique_ptr<unsigned char[]> block(new unsigned char[1 + sizeof words]);
  std::memcpy(block.get() + 1, words, sizeof words);
  ChannelCapture capture;
  QVDisplayVector(QV_T("W"), kUser, kLevel, block.get() + 1, 2, kHex, kBits32);
  EXPECT_EQ(Calls(capture), Dump("W", {" 11223344", " A0B0C0D0"}));

  const uint16_t halves[2] = {0x1234, 0xFEDC};
  std::memcpy(block.get() + 1, halves, sizeof halves);
  // Without this, Calls would return the texts of the first dump as well.
  capture.Clear();
  QVDisplayVector(QV_T("H"), kUser, kLevel, block.get() + 1, 2, kHex, kBits16);
  EXPECT_EQ(Calls(capture), Dump("H", {" 1234", " FEDC"}));
}

// Oracles for the element texts: the C library's printf and std::bitset.
std::string Unsigned(const char* format, uint32_t value) {
  // The format must hold exactly one unsigned conversion, and it supplies the leading space
  // itself.
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  return text;
}
std::string Signed(int32_t value) {
  char text[64];
  std::snprintf(text, sizeof text, " %d", static_cast<int>(value));
  return text;
}
template <std::size_t N>
std::string Bits(uint32_t value) {
  // to_string puts the highest bit first, so a colon before every eighth character separates whole
  // bytes. Bits<16>(0x1234) gives " 00010010:00110100"; the test for i != 0 keeps a colon from the
  // front.
  const std::string bits = std::bitset<N>(value).to_string();
  std::string grouped = " ";
  for (std::size_t i = 0; i < N; ++i) {
    if (i != 0 && i % 8 == 0) grouped += ':';
    grouped += bits[i];
  }
  return grouped;
}

TEST(VectorDump, EveryByteAgreesWithTheOracles) {
  std::vector<uint8_t> values(256);
  // The counter is wider than the element because a uint8_t would wrap from 255 to 0 and never end
  // the loop.
  for (uint32_t i = 0; i < 256; ++i) values[i] = static_cast<uint8_t>(i);
  std::vector<std::string> hex, decimal, binary;
  for (uint32_t v : values) {
    hex.push_back(Unsigned(" %02X", v));
    decimal.push_back(Unsigned(" %03u", v));
    binary.push_back(Bits<8>(v));
  }
  ChannelCapture capture;
  QVDisplayVector(QV_T("b"), kUser, kLevel, values.data(), 256, kHex, kBits8);
  EXPECT_EQ(Calls(capture), Dump("b", hex));
  capture.Clear();
  QVDisplayVector(QV_T("b"), kUser, kLevel, values.data(), 256, kDecimal, kBits8);
  EXPECT_EQ(Calls(capture), Dump("b", decimal));
  capture.Clear();
  QVDisplayVector(QV_T("b"), kUser, kLevel, values.data(), 256, kBinary, kBits8);
  EXPECT_EQ(Calls(capture), Dump("b", binary));
}

TEST(VectorDump, EveryHalfWordAgreesWithTheOracles) {
  // 65536 elements also test the count: cut to 16 bits it would be 0, and no element would be
  // printed.
  std::vector<uint16_t> values(65536);
  for (uint32_t i = 0; i < 65536; ++i) values[i] = static_cast<uint16_t>(i);
  std::vector<std::string> hex, decimal, binary;
  for (uint32_t v : values) {
    hex.push_back(Unsigned(" %04X", v));
    decimal.push_back(Unsigned(" %05u", v));
    binary.push_back(Bits<16>(v));
  }
  ChannelCapture capture;
  QVDisplayVector(QV_T("h"), kUser, kLevel, values.data(), 65536, kHex, kBits16);
  EXPECT_EQ(Calls(capture), Dump("h", hex));
  capture.Clear();
  QVDisplayVector(QV_T("h"), kUser, kLevel, values.data(), 65536, kDecimal, kBits16);
  EXPECT_EQ(Calls(capture), Dump("h", decimal));
  capture.Clear();
  QVDisplayVector(QV_T("h"), kUser, kLevel, values.data(), 65536, kBinary, kBits16);
  EXPECT_EQ(Calls(capture), Dump("h", binary));
}

TEST(VectorDump, RandomWordsAgreeWithTheOracles) {
  // The fixed seed gives the same words on each run, so a failure can be repeated.
  std::mt19937 random(31337u);
  // These values sit at the edges of the signed range, where the decimal text changes sign.
  std::vector<uint32_t> values{0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x80000001u};
  for (int i = 0; i < 5000; ++i) values.push_back(random());
  std::vector<std::string> hex, decimal, binary;
  for (uint32_t v : values) {
    hex.push_back(Unsigned(" %08X", v));
    int32_t signedValue;
    // Copying the bytes keeps the bit pattern, so 0xFFFFFFFF becomes -1 without relying on how an
    // out-of-range conversion behaves.
    std::memcpy(&signedValue, &v, sizeof v);
    decimal.push_back(Signed(signedValue));
    binary.push_back(Bits<32>(v));
  }
  const auto count = static_cast<uint32_t>(values.size());
  ChannelCapture capture;
  QVDisplayVector(QV_T("w"), kUser, kLevel, values.data(), count, kHex, kBits32);
  EXPECT_EQ(Calls(capture), Dump("w", hex));
  capture.Clear();
  QVDisplayVector(QV_T("w"), kUser, kLevel, values.data(), count, kDecimal, kBits32);
  EXPECT_EQ(Calls(capture), Dump("w", decimal));
  capture.Clear();
  QVDisplayVector(QV_T("w"), kUser, kLevel, values.data(), count, kBinary, kBits32);
  EXPECT_EQ(Calls(capture), Dump("w", binary));
}

// ---- Bad input ---------------------------------------------------------------

// A selector outside 1 to 3: caption and line end only, the data never read.
TEST(VectorDumpBadInput, ASelectorOutsideOneToThreePrintsCaptionAndLineEndOnly) {
  ChannelCapture capture;
  for (uint32_t format : {0u, 1u, 4u, 0xFFFFFFFFu}) {
    for (uint32_t size : {0u, 2u, 4u}) {
      // Format 1 with size 2 is the one valid pair in these loops; the other eleven are checked.
      if (format >= 1 && format <= 3 && size >= 1 && size <= 3) continue;
      capture.Clear();
      QVDisplayVector(QV_T("V:"), kUser, kLevel, nullptr, 1000, format, size);
      // Texts gives the strings alone, so the channel pair is not compared here. The extra
      // parentheses stop the macro from splitting its arguments at the comma inside the braces.
      EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"V:", "\r\n"})) << format << ", " << size;
    }
  }
}

// A count of 0: caption and line end.
TEST(VectorDumpBadInput, ACountOfZeroPrintsCaptionAndLineEnd) {
  ChannelCapture capture;
  // Both selectors are valid here, so it is the zero count, together with null data, that leaves
  // no elements.
  QVDisplayVector(QV_T("%s%d"), kUser, kLevel, nullptr, 0, 1, 1);
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"%s%d", "\r\n"}));
}

}  // namespace
