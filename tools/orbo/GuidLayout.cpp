// Rewriting between the written and the read GUID layouts, and random GUIDs.
#include "GuidLayout.h"

#include <random>

namespace orbo {
namespace {

// Tests GUID texts by position and rearranges code units, without ever parsing a digit's value.
// InReadingLayout is driven by the two parallel tables, while InWrittenLayout and ReadingLayout
// rely on fixed offsets. RandomGuid stands apart and fills a GUID directly from the random device.
constexpr int kFields = 11;
// Field 3, for example, starts at 19 with two digits, so its separator is at 21 and field 4 starts
// at 22.
constexpr int kFieldStart[kFields] = {0, 9, 14, 19, 22, 25, 28, 31, 34, 37, 40};
constexpr int kFieldDigits[kFields] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};

bool IsHexDigit(QVWCHAR unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
}

}  // namespace

// Nothing is checked here: pWritten must hold at least 36 code units, which callers ensure with
// InWrittenLayout.
Text16 ReadingLayout(const QVWCHAR* pWritten) {
  // pWritten holds Data1-Data2-Data3- in 0..18, Data4 bytes 0 and 1 in 19..22
  // and bytes 2 to 7 in 24..35.
  Text16 text(pWritten, 19);
  // The step from 21 to 24 passes over the hyphen at 23.
  static const int kByteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (i > 0) text.push_back(u'-');
    text.push_back(pWritten[kByteAt[i]]);
    text.push_back(pWritten[kByteAt[i] + 1]);
  }
  return text;
}

bool InReadingLayout(const Text16& text) {
  for (int field = 0; field < kFields; ++field) {
    for (int k = 0; k < kFieldDigits[field]; ++k) {
      const auto at = static_cast<std::size_t>(kFieldStart[field] + k);
      if (at >= text.size() || !IsHexDigit(text[at])) return false;
    }
    const auto after = static_cast<std::size_t>(kFieldStart[field] + kFieldDigits[field]);
    // A digit in a separator's place would make the field longer than its table entry; any other
    // character will do.
    if (after < text.size() && IsHexDigit(text[after])) return false;
  }
  // 42 code units, or 43 with a separator after the last byte.
  return text.size() <= 43;
}

bool InWrittenLayout(const Text16& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphenAt = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphenAt ? text[i] != u'-' : !IsHexDigit(text[i])) return false;
  }
  return true;
}

GUID RandomGuid() {
  std::random_device source;
  GUID guid;
  guid.Data1 = static_cast<uint32_t>(source());
  // One draw serves two fields: its high 16 bits become Data2 and its low 12 bits the random part
  // of Data3.
  const auto middle = static_cast<uint32_t>(source());
  guid.Data2 = static_cast<uint16_t>(middle >> 16);
  guid.Data3 = static_cast<uint16_t>((middle & 0x0FFFu) | 0x4000u);  // version 4
  for (int half = 0; half < 2; ++half) {
    const auto word = static_cast<uint32_t>(source());
    for (int i = 0; i < 4; ++i) guid.Data4[half * 4 + i] = static_cast<uint8_t>(word >> (8 * i));
  }
  // The low six bits stay random, so this byte lies in 0x80 to 0xBF: 0xFF becomes 0xBF.
  guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3Fu) | 0x80u);  // the RFC 4122 variant
  return guid;
}

}  // namespace orbo
