// Length, concatenation, formatting and UTF-8 conversion of 16-bit text.
#include "platform/text16/Text16.h"

#include <climits>
#include <cstring>
#include <new>

#include "platform/text16/PrintfEngine.h"

namespace qvp {

std::size_t WideLength(const QVWCHAR* text) {
  if (text == nullptr) return 0;
  std::size_t n = 0;
  while (text[n] != QVWCHAR(0)) ++n;
  return n;
}

std::size_t WideAppend(QVWCHAR* dst, std::size_t capacity, const QVWCHAR* src) {
  if (dst == nullptr || capacity == 0) return 0;
  // Never look past the buffer, even when dst is not terminated within it.
  std::size_t length = 0;
  while (length < capacity && dst[length] != QVWCHAR(0)) ++length;
  // With no zero inside capacity, dst stays untouched and the result is capacity itself, a value a
  // terminated text never gives.
  if (length == capacity) return length;
  if (src != nullptr) {
    // The + 1 keeps a unit for the zero: with capacity 4, "ab" plus "cde" becomes "abc" and gives
    // 3.
    for (std::size_t i = 0; src[i] != QVWCHAR(0) && length + 1 < capacity; ++i) dst[length++] = src[i];
  }
  dst[length] = QVWCHAR(0);
  return length;
}

int WideFormatV(QVWCHAR* buffer, std::size_t capacity, const QVWCHAR* format, va_list args) {
  const std::size_t length = text16::FormatBounded(buffer, capacity, format, args);
  // As snprintf: a length an int cannot hold is reported as -1.
  return length > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(length);
}

int WideFormat(QVWCHAR* buffer, std::size_t capacity, const QVWCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = WideFormatV(buffer, capacity, format, args);
  va_end(args);
  return length;
}

void WideFormatAppendV(WideString& out, const QVWCHAR* format, va_list args) {
  text16::FormatAppend(out, format, args);
}

void WideTextBuffer::Grow(std::size_t n) {
  // Largest capacity for which capacity + 1 units still have a byte count that fits size_t;
  // testing n against most - m_size avoids a sum that could wrap.
  const std::size_t most = static_cast<std::size_t>(-1) / sizeof(QVWCHAR) - 1;
  if (n > most - m_size) throw std::bad_alloc();
  // At least doubled, so that a long text costs few copies.
  std::size_t capacity = m_capacity <= most / 2 ? m_capacity * 2 : most;
  // Doubling may not be enough for one large piece: from 511 it gives 1022, but 100 units plus
  // 2000 need 2100.
  if (capacity < m_size + n) capacity = m_size + n;
  // Allocated before any member changes, so a throw leaves the old text intact.
  QVWCHAR* text = new QVWCHAR[capacity + 1];
  std::memcpy(text, m_pText, m_size * sizeof(QVWCHAR));
  if (m_pText != m_aInline) delete[] m_pText;
  m_pText = text;
  m_capacity = capacity;
}

void WideFormatToV(WideTextBuffer& out, const QVWCHAR* format, va_list args) {
  va_list own;
  // Where va_list is an array type, the parameter args has decayed to a pointer and &args would
  // have the wrong type; a local copy has an address FormatTo can take. It needs its own va_end,
  // also when the sink throws.
  va_copy(own, args);
  try {
    text16::FormatTo(out, format, &own);
  } catch (...) {
    va_end(own);
    throw;
  }
  va_end(own);
}

std::string WideToUtf8(const QVWCHAR* text) {
  std::string out;
  if (text == nullptr) return out;
  for (std::size_t i = 0; text[i] != QVWCHAR(0); ++i) {
    uint32_t cp = static_cast<uint16_t>(text[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // Reading one ahead stays within the text: text[i] is not zero, so the next unit is at worst
      // the terminator, which fails the range test.
      const uint32_t next = static_cast<uint16_t>(text[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      } else {
        cp = 0xFFFD;  // a high surrogate without its low half
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a low surrogate without its high half
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // U+20AC, for example, becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Only joined pairs get here; U+1F600 becomes F0 9F 98 80.
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace qvp
