// GUID text: the 36-character writer against the format it stands for, and
// the fixed-position reader over its field rules and the text's end.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <OrboDaredi/QVGuidText.h>
#include "platform/text16/Text16.h"

namespace {

typedef std::basic_string<QVWCHAR> Text;
typedef std::basic_string_view<QVWCHAR> TextView;

GUID MakeGuid(uint32_t d1, uint16_t d2, uint16_t d3, std::initializer_list<uint8_t> d4) {
  GUID g;
  g.Data1 = d1;
  g.Data2 = d2;
  g.Data3 = d3;
  std::size_t i = 0;
  for (uint8_t b : d4) g.Data4[i++] = b;
  return g;
}

// Every field, for failure messages and comparisons alike.
std::string Fields(const GUID& g) {
  char text[80];
  std::snprintf(text, sizeof text, "{%08X %04X %04X %02X %02X %02X %02X %02X %02X %02X %02X}",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                static_cast<unsigned>(g.Data4[0]), static_cast<unsigned>(g.Data4[1]), static_cast<unsigned>(g.Data4[2]),
                static_cast<unsigned>(g.Data4[3]), static_cast<unsigned>(g.Data4[4]), static_cast<unsigned>(g.Data4[5]),
                static_cast<unsigned>(g.Data4[6]), static_cast<unsigned>(g.Data4[7]));
  return text;
}

Text Widen(const std::string& text) { return Text(text.begin(), text.end()); }

// The text with its zero in a heap block of exactly that size: under
// AddressSanitizer a read past the zero is caught.
std::unique_ptr<QVWCHAR[]> ExactText(TextView text) {
  std::unique_ptr<QVWCHAR[]> block(new QVWCHAR[text.size() + 1]);
  for (std::size_t i = 0; i < text.size(); ++i) block[i] = text[i];
  block[text.size()] = 0;
  return block;
}

GUID Read(TextView text) {
  GUID g;
  std::memset(&g, 0xA5, sizeof g);  // every field must be assigned over this
  auto block = ExactText(text);
  QV_AToGUID(g, block.get());
  return g;
}

Text Written(const GUID& g) {
  std::unique_ptr<QVWCHAR[]> block(new QVWCHAR[37]);
  QV_GUIDToA(g, block.get());
  EXPECT_EQ(block[36], 0) << "the zero ends the text at position 36";
  return Text(block.get(), 36);
}

// The writer's contract in its plain form: the format through the 16-bit printf engine.
Text Formatted(const GUID& g) {
  QVWCHAR text[64];
  const int length = qvp::WideFormat(
      text, 64, QV_T("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"), static_cast<uint32_t>(g.Data1),
      static_cast<uint32_t>(g.Data2), static_cast<uint32_t>(g.Data3), static_cast<uint32_t>(g.Data4[0]),
      static_cast<uint32_t>(g.Data4[1]), static_cast<uint32_t>(g.Data4[2]), static_cast<uint32_t>(g.Data4[3]),
      static_cast<uint32_t>(g.Data4[4]), static_cast<uint32_t>(g.Data4[5]), static_cast<uint32_t>(g.Data4[6]),
      static_cast<uint32_t>(g.Data4[7]));
  EXPECT_EQ(length, 36);
  return Text(text, static_cast<std::size_t>(length));
}

const GUID kExample = MakeGuid(0x00112233u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
const Text kFull = QV_T("00112233-4455-6677-88-99-AA-BB-CC-DD-EE-FF");

// ---- QV_GUIDToA -------------------------------------------------------------

TEST(GUIDToA, WritesTheExample) { EXPECT_EQ(Written(kExample), QV_T("00112233-4455-6677-8899-AABBCCDDEEFF")); }

TEST(GUIDToA, WritesExactlyThirtySevenUnits) {
  QVWCHAR block[40];
  for (auto& unit : block) unit = QV_T('#');
  QV_GUIDToA(kExample, block);
  EXPECT_EQ(block[36], 0);
  EXPECT_EQ(TextView(block + 37, 3), QV_T("###"));
}

struct WriteCase {
  const char* name;
  GUID guid;
  TextView text;
};

class GUIDToATable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(GUIDToATable, Text) {
  EXPECT_EQ(Written(GetParam().guid), GetParam().text);
  EXPECT_EQ(Formatted(GetParam().guid), GetParam().text) << "the plain form agrees";
}

INSTANTIATE_TEST_SUITE_P(
    Guids, GUIDToATable,
    ::testing::Values(
        WriteCase{"Zero", MakeGuid(0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}), QV_T("00000000-0000-0000-0000-000000000000")},
        WriteCase{"AllOnes", MakeGuid(0xFFFFFFFFu, 0xFFFF, 0xFFFF, {255, 255, 255, 255, 255, 255, 255, 255}),
                  QV_T("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF")},
        WriteCase{"LeadingZerosKept", MakeGuid(0x1u, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}),
                  QV_T("00000001-0002-0003-0405-060708090A0B")},
        WriteCase{"EveryDigit", MakeGuid(0x01234567u, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}),
                  QV_T("01234567-89AB-CDEF-FEDC-BA9876543210")}),
    [](const ::testing::TestParamInfo<WriteCase>& row) { return std::string(row.param.name); });

TEST(GUIDToA, AgreesWithTheFormatOnRandomGuids) {
  std::mt19937 random(4242u);
  for (int round = 0; round < 20000; ++round) {
    GUID g;
    for (std::size_t i = 0; i < sizeof g; ++i) {
      // Extreme bytes often, so that runs of 0 and F digits appear in every field.
      const uint32_t r = random();
      const uint8_t pick[5] = {0x00, 0xFF, 0x0F, 0xF0, static_cast<uint8_t>(r >> 8)};
      reinterpret_cast<unsigned char*>(&g)[i] = pick[r % 5];
    }
    ASSERT_EQ(Written(g), Formatted(g)) << Fields(g);
  }
}

// ---- QV_AToGUID -------------------------------------------------------------

struct ReadCase {
  const char* name;
  Text text;
  GUID guid;
};

// Names the case in test output; the default printer would dump its bytes,
// padding included.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class AToGUIDTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AToGUIDTable, Fields) {
  EXPECT_EQ(Fields(Read(GetParam().text)), Fields(GetParam().guid)) << "text: " << GetParam().name;
}

// The example text with the code units from position at replaced by patch.
Text Patched(std::size_t at, TextView patch) {
  Text text(kFull);
  text.replace(at, patch.size(), patch);
  return text;
}

const Text kWhiteSpace = Patched(0, QV_T("\t\n\v\f\r 12"));
const Text kPlus = Patched(0, QV_T(" +ABCDE-"));
const Text kMinusOne = Patched(0, QV_T("-1------"));
const Text kMinusHex = Patched(0, QV_T("-0x10---"));
const Text kPrefix = Patched(0, QV_T("0x1234ab"));
const Text kUpperPrefix = Patched(9, QV_T("0X1f"));
const Text kPrefixWithoutDigits = Patched(19, QV_T("0x-"));
const Text kShortField = Patched(0, QV_T("7-------"));
const Text kData1Overflow = Patched(8, QV_T("A"));            // 13 digits from 0
const Text kLeadingZerosFit = Patched(0, QV_T("000000001"));  // 13 digits, value 0x14455
const Text kByteOverflow = Patched(19, QV_T("123456789"));    // 11, 8 and 5 digits from 19, 22, 25
const Text kData2MinusOne = Patched(9, QV_T("-001"));
const Text kByteMinusOne = Patched(19, QV_T("-1"));
const Text kIdeographicSpace = Patched(0, QV_T("\x3000") "1234567");

// The full layout with more digits after position 40, where byte 7 starts.
Text Byte7(TextView digits) { return kFull.substr(0, 40) + Text(digits); }
const GUID kUpToByte6 = MakeGuid(0x00112233u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x00});
GUID WithByte7(uint8_t value) {
  GUID g = kUpToByte6;
  g.Data4[7] = value;
  return g;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AToGUIDTable,
    ::testing::Values(ReadCase{"FullLayout", kFull, kExample},
                      ReadCase{"LowerCase", QV_T("00112233-4455-6677-88-99-aa-bb-cc-dd-ee-ff"), kExample},
                      ReadCase{"BlankSeparators", QV_T("00112233 4455 6677 88 99 AA BB CC DD EE FF"), kExample},
                      ReadCase{"MixedSeparators", QV_T("00112233:4455}6677_88.99gAAzBB/CC-DD-EE-FF"), kExample},
                      ReadCase{"FullLayoutWithTrailingText", QV_T("00112233-4455-6677-88-99-AA-BB-CC-DD-EE-FF-00-11"),
                               kExample},
                      // What QV_GUIDToA writes: Data4 is read from the other layout's positions.
                      ReadCase{"WriterText", QV_T("00112233-4455-6677-8899-AABBCCDDEEFF"),
                               MakeGuid(0x00112233u, 0x4455, 0x6677, {0x99, 0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
                      // Fixed positions: the brace shifts every field onto the hyphen before it.
                      ReadCase{"BracedWriterText", QV_T("{00112233-4455-6677-8899-AABBCCDDEEFF}"),
                               MakeGuid(0, 0xBBAB, 0x9989, {0x67, 0x99, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
                      ReadCase{"BracedFullLayout", QV_T("{00112233-4455-6677-88-99-AA-BB-CC-DD-EE-FF}"),
                               MakeGuid(0, 0xBBAB, 0x9989, {0x78, 0x67, 0x56, 0x45, 0x34, 0x23, 0x12, 0x01})},
                      ReadCase{"WhiteSpaceSkipped", kWhiteSpace,
                               MakeGuid(0x12u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"IdeographicSpaceIsNoWhiteSpace", kIdeographicSpace,
                               MakeGuid(0, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"PlusSign", kPlus,
                               MakeGuid(0xABCDEu, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"MinusOne", kMinusOne,
                               MakeGuid(0xFFFFFFFFu, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"MinusWithPrefix", kMinusHex,
                               MakeGuid(0xFFFFFFF0u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"Prefix", kPrefix,
                               MakeGuid(0x1234ABu, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"UpperPrefixInData2", kUpperPrefix,
                               MakeGuid(0x00112233u, 0x1F, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"PrefixWithoutDigits", kPrefixWithoutDigits,
                               MakeGuid(0x00112233u, 0x4455, 0x6677, {0x00, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"ShortFieldThenFixedPosition", kShortField,
                               MakeGuid(7u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"Data1Overflow", kData1Overflow,
                               MakeGuid(0xFFFFFFFFu, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"LeadingZerosDoNotOverflow", kLeadingZerosFit,
                               MakeGuid(0x14455u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      // 11 digits overflow to all ones, 8 and 5 digits are cut to their low byte.
                      ReadCase{"ByteOverflowAndCut", kByteOverflow,
                               MakeGuid(0x00112233u, 0x4455, 0x6677, {0xFF, 0xBB, 0xBB, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"Data2MinusOneCut", kData2MinusOne,
                               MakeGuid(0x00112233u, 0xFFFF, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"ByteMinusOneCut", kByteMinusOne,
                               MakeGuid(0x00112233u, 0x4455, 0x6677, {0xFF, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
                      ReadCase{"NoDigitsAnywhere", QV_T("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"),
                               MakeGuid(0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0})}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

// 8 to 12 digits in the last field: overflow gives all ones, a value that
// fits in 32 bits is cut to its low byte, leading zeros count for nothing.
INSTANTIATE_TEST_SUITE_P(
    LongFields, AToGUIDTable,
    ::testing::Values(ReadCase{"EightDigits", Byte7(QV_T("12345678")), WithByte7(0x78)},
                      ReadCase{"EightDigitsAllOnes", Byte7(QV_T("FFFFFFFF")), WithByte7(0xFF)},
                      ReadCase{"NineDigitsOverflow", Byte7(QV_T("FFFFFFFF0")), WithByte7(0xFF)},
                      ReadCase{"NineDigitsLeadingZeroFits", Byte7(QV_T("0FFFFFFF0")), WithByte7(0xF0)},
                      ReadCase{"TwoToTheThirtySecond", Byte7(QV_T("100000000")), WithByte7(0xFF)},
                      ReadCase{"TwelveDigitsLeadingZerosFit", Byte7(QV_T("000012345678")), WithByte7(0x78)},
                      ReadCase{"TwelveDigitsOverflow", Byte7(QV_T("100000000010")), WithByte7(0xFF)},
                      ReadCase{"NegatedEightDigits", Byte7(QV_T("-12345678")), WithByte7(0x88)},
                      ReadCase{"NegatedOverflowStaysAllOnes", Byte7(QV_T("-100000000")), WithByte7(0xFF)},
                      ReadCase{"PrefixThenEightDigits", Byte7(QV_T("0x0000ABCD")), WithByte7(0xCD)},
                      ReadCase{"WhiteSpaceThenSign", Byte7(QV_T("  \t-1")), WithByte7(0xFF)},
                      ReadCase{"SignTwiceIsNoNumber", Byte7(QV_T("+-1")), WithByte7(0x00)},
                      ReadCase{"SpaceAfterSignIsNoNumber", Byte7(QV_T("- 1")), WithByte7(0x00)}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

// Texts cut short: every field that starts at or past the zero gets 0, and
// nothing past the zero is read (each text sits in a block of its own size).
INSTANTIATE_TEST_SUITE_P(
    CutShort, AToGUIDTable,
    ::testing::Values(
        ReadCase{"Empty", QV_T(""), MakeGuid(0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0})},
        ReadCase{"Five", kFull.substr(0, 5), MakeGuid(0x112u, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0})},
        ReadCase{"EndsBeforeData2", kFull.substr(0, 8), MakeGuid(0x00112233u, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0})},
        ReadCase{"EndsAtData2", kFull.substr(0, 9), MakeGuid(0x00112233u, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0})},
        ReadCase{"HalfOfData2", kFull.substr(0, 11), MakeGuid(0x00112233u, 0x44, 0, {0, 0, 0, 0, 0, 0, 0, 0})},
        ReadCase{"OneDigitOfByte0", kFull.substr(0, 20),
                 MakeGuid(0x00112233u, 0x4455, 0x6677, {0x08, 0, 0, 0, 0, 0, 0, 0})},
        ReadCase{"EndsAtByte6", kFull.substr(0, 37),
                 MakeGuid(0x00112233u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0})},
        ReadCase{"EndsBeforeByte7", kFull.substr(0, 39),
                 MakeGuid(0x00112233u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0})},
        ReadCase{"EndsAtByte7", kFull.substr(0, 40),
                 MakeGuid(0x00112233u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0})},
        ReadCase{"OneDigitOfByte7", kFull.substr(0, 41),
                 MakeGuid(0x00112233u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F})}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

TEST(GuidText, NullTextsAreNeitherReadNorWritten) {
  QV_GUIDToA(kExample, nullptr);  // returns without writing
  GUID g;
  std::memset(&g, 0xA5, sizeof g);
  QV_AToGUID(g, nullptr);  // reads nothing and still assigns every field
  EXPECT_EQ(Fields(g), Fields(MakeGuid(0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0})));
}

TEST(AToGUID, EveryCutOfTheFullLayoutStaysInsideTheText) {
  // Under AddressSanitizer each cut sits in a block of its own size, so a
  // read past any of the 43 possible zeros would be caught here.
  for (std::size_t length = 0; length <= kFull.size(); ++length) {
    const GUID g = Read(kFull.substr(0, length));
    if (length == kFull.size()) {
      EXPECT_EQ(Fields(g), Fields(kExample));
    }
    if (length <= 40) {
      EXPECT_EQ(g.Data4[7], 0) << length;
    }
  }
}

// The 42-character layout, written here independently of the library, with
// a separator and letter case drawn at random.
Text LayoutOf(const GUID& g, std::mt19937& random) {
  char text[64];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                static_cast<unsigned>(g.Data4[0]), static_cast<unsigned>(g.Data4[1]), static_cast<unsigned>(g.Data4[2]),
                static_cast<unsigned>(g.Data4[3]), static_cast<unsigned>(g.Data4[4]), static_cast<unsigned>(g.Data4[5]),
                static_cast<unsigned>(g.Data4[6]), static_cast<unsigned>(g.Data4[7]));
  std::string layout(text);
  const char separators[] = "- :_}";
  const char separator = separators[random() % 5];
  const bool lower = random() % 2 == 0;
  for (char& c : layout) {
    if (c == '-') c = separator;
    if (lower && c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return Widen(layout);
}

TEST(AToGUID, RandomGuidsRoundTripThroughTheFullLayout) {
  std::mt19937 random(1729u);
  for (int round = 0; round < 20000; ++round) {
    GUID g;
    for (std::size_t i = 0; i < sizeof g; ++i) reinterpret_cast<unsigned char*>(&g)[i] = static_cast<uint8_t>(random());
    const Text layout = LayoutOf(g, random);
    ASSERT_EQ(layout.size(), 42u);
    ASSERT_EQ(Fields(Read(layout)), Fields(g)) << std::string(layout.begin(), layout.end());
  }
}

TEST(AToGUID, WriterTextKeepsTheFirstThreeFields) {
  std::mt19937 random(99u);
  for (int round = 0; round < 2000; ++round) {
    GUID g;
    for (std::size_t i = 0; i < sizeof g; ++i) reinterpret_cast<unsigned char*>(&g)[i] = static_cast<uint8_t>(random());
    const GUID back = Read(Written(g));
    ASSERT_EQ(back.Data1, g.Data1);
    ASSERT_EQ(back.Data2, g.Data2);
    ASSERT_EQ(back.Data3, g.Data3);
    // Byte 0 reads the four digits of bytes 0 and 1, byte 1 the last of them.
    ASSERT_EQ(back.Data4[0], g.Data4[1]);
    ASSERT_EQ(back.Data4[1], g.Data4[1] & 0x0F);
    ASSERT_EQ(back.Data4[6], 0);
    ASSERT_EQ(back.Data4[7], 0);
  }
}

// ---- Bad input ---------------------------------------------------------------

std::vector<QVWCHAR> Exact(const char* text) {
  std::vector<QVWCHAR> out;
  for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<QVWCHAR>(*p));
  out.push_back(0);
  return out;
}

void ExpectGuid(const GUID& g, uint32_t d1, uint16_t d2, uint16_t d3, std::vector<uint8_t> d4) {
  EXPECT_EQ(g.Data1, d1);
  EXPECT_EQ(g.Data2, d2);
  EXPECT_EQ(g.Data3, d3);
  EXPECT_EQ(std::vector<uint8_t>(g.Data4, g.Data4 + 8), d4);
}

// No digits at a field's position gives 0 there; every field is assigned.
TEST(GuidTextBadInput, NoDigitsAtAFieldGiveZeroThereAndEveryFieldIsAssigned) {
  GUID g;
  std::memset(&g, 0x5A, sizeof g);
  const std::vector<QVWCHAR> text = Exact("zzzzzzzz-zzzz-zzzz-zz-zz-zz-zz-zz-zz-zz-zz");
  QV_AToGUID(g, text.data());
  ExpectGuid(g, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0});
}

// A value too large for 32 bits gives all ones cut to the field.
TEST(GuidTextBadInput, AValueTooLargeForThirtyTwoBitsGivesAllOnesCutToTheField) {
  GUID g;
  const std::vector<QVWCHAR> text = Exact("123456789-123456789-123456789-123456789-123");
  QV_AToGUID(g, text.data());
  // Each field reads its own run from its fixed position; a hyphen
  // before the digits is a minus sign, which an overflow leaves unused.
  EXPECT_EQ(g.Data1, 0xFFFFFFFFu);
  EXPECT_EQ(g.Data2, 0xFFFFu);
}

// A text shorter than the layout: fields past its zero get 0 and nothing beyond it is read.
TEST(GuidTextBadInput, ATextShorterThanTheLayoutReadsNothingBeyondItsZero) {
  GUID g;
  std::memset(&g, 0x5A, sizeof g);
  const std::vector<QVWCHAR> text = Exact("00112233-4455");  // exactly sized: ASan sees any over-read
  QV_AToGUID(g, text.data());
  ExpectGuid(g, 0x00112233u, 0x4455, 0, {0, 0, 0, 0, 0, 0, 0, 0});
  const std::vector<QVWCHAR> empty = Exact("");
  QV_AToGUID(g, empty.data());
  ExpectGuid(g, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0});
}

// A braced text is read at the fixed positions: Data1 0, hyphens as minus signs.
TEST(GuidTextBadInput, ABracedTextIsReadAtTheFixedPositions) {
  GUID g;
  const std::vector<QVWCHAR> text = Exact("{00112233-4455-6677-88-99-AA-BB-CC-DD-EE-FF}");
  QV_AToGUID(g, text.data());
  EXPECT_EQ(g.Data1, 0u);
  EXPECT_EQ(g.Data2, static_cast<uint16_t>(0u - 0x4455u));
}

// A null text assigns 0 to every field.
TEST(GuidTextBadInput, ANullTextAssignsZeroToEveryField) {
  GUID g;
  std::memset(&g, 0x5A, sizeof g);
  QV_AToGUID(g, nullptr);
  ExpectGuid(g, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0});
}

}  // namespace
