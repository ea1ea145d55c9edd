// UTF-8 to 16-bit text and back, replacing what cannot be decoded.
#include "Utf16.h"

#include <cstdint>

namespace orbo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects cp to be at most 0x10FFFF, as DecodeUtf8 ensures. U+1F600 leaves 0xF600 after the
// subtraction, whose upper bits 0x3D and lower ten bits 0x200 give the pair D83D DE00.
void AppendUtf16(Text16& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<QVWCHAR>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<QVWCHAR>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<QVWCHAR>(0xDC00 + (cp & 0x3FF)));
  }
}

// The lead byte takes the bits left over from the six that each following byte holds: U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The length of the well-formed sequence at utf8[i], with its value in cp;
// 0 where none starts.
std::size_t DecodeUtf8(const std::string& utf8, std::size_t i, char32_t& cp) {
  // Unsigned, since a plain char may be negative from 0x80 on and would then pass the test for
  // ASCII.
  const auto lead = static_cast<unsigned char>(utf8[i]);
  std::size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    length = 1;
    cp = lead;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    // C0 and C1 are left out because they could only begin overlong forms.
    length = 2;
    cp = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    cp = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
    cp = lead & 0x07;
    least = 0x10000;
  }
  // Checked before the loop, which would otherwise read past the end of a sequence cut short.
  if (length == 0 || i + length > utf8.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(utf8[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not text.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
  return length;
}

}  // namespace

// An index equal to the size yields 0; a larger one must not be passed.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
  char32_t cp = 0;
  return DecodeUtf8(text, at, cp);
}

Text16 FromUtf8(const std::string& utf8) {
  Text16 out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(utf8, i, cp);
    AppendUtf16(out, length != 0 ? cp : kReplacement);
    // Skipping a single byte after a failure keeps the loop moving and loses no valid text: E2 82
    // 41 becomes two U+FFFD and then "A".
    i += length != 0 ? length : 1;
  }
  return out;
}

std::string ToUtf8(const QVWCHAR* text) {
  std::string out;
  if (text == nullptr) return out;
  // Stops at the first zero unit, so a U+0000 that FromUtf8 let through ends the text here.
  for (const QVWCHAR* p = text; *p != 0; ++p) {
    const auto unit = static_cast<char32_t>(static_cast<uint16_t>(*p));
    if (unit >= 0xD800 && unit < 0xDC00) {
      // Reading p[1] stays in bounds: at the end it is the terminating zero, which is no low
      // surrogate.
      const auto low = static_cast<char32_t>(static_cast<uint16_t>(p[1]));
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++p;
        continue;
      }
      // Only the high surrogate is replaced; the unit after it gets its own turn in the loop.
      AppendUtf8(out, kReplacement);
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace orbo
