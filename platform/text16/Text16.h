// 16-bit text functions with the Windows wide conventions, the same on every
// platform: length, concatenation, a printf engine and a 32-bit strtoul.
//
// The printf conventions (byte-identical output everywhere):
// - %s takes a 16-bit string (null prints "(null)"), %c a 16-bit code unit
//   passed as int; %hs / %hc take narrow ones.
// - d i u x X o c take 32 bits: the h, l and no-size forms are all 32-bit
//   (l is 32 bits as on Windows), ll and I64 are 64-bit, hh narrows to 8.
// - e E f F g G a A take a double (l is accepted and ignored, as on Windows),
//   formatted by the engine itself from the exact value: correctly rounded
//   (ties to even), '.' as the point, the same text on every platform.
// - flags - + space # 0, width and precision (also as *), %%, %p.
// - A conversion the engine does not know is written out as it stands.
// The format is never taken from data: callers pass data as arguments.
#ifndef ORBODAREDI_TEXT16_H
#define ORBODAREDI_TEXT16_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <OrboDaredi/QVTypes.h>

namespace qvp {

typedef std::basic_string<QVWCHAR> WideString;

// Number of code units before the terminating zero.
std::size_t WideLength(const QVWCHAR* text);

// Appends src to the zero-terminated text in dst, whose buffer holds
// capacity code units in all; cuts src so that dst stays terminated within
// capacity. Gives the length of dst afterwards.
std::size_t WideAppend(QVWCHAR* dst, std::size_t capacity, const QVWCHAR* src);

// snprintf semantics on 16-bit text: writes at most capacity - 1 code units
// and a terminating zero (nothing when capacity is 0), and gives the length
// that the whole output has, so a result >= capacity means it was cut.
int WideFormat(QVWCHAR* buffer, std::size_t capacity, const QVWCHAR* format, ...);
int WideFormatV(QVWCHAR* buffer, std::size_t capacity, const QVWCHAR* format, va_list args);

// Appends the whole formatted text to out, however long.
void WideFormatAppendV(WideString& out, const QVWCHAR* format, va_list args);

// A formatted text of any length that stays on the caller's stack up to
// kInlineUnits - 1 code units and moves to the heap only beyond that; the
// printf engine writes into it as its sink.
class WideTextBuffer {
 public:
  static constexpr std::size_t kInlineUnits = 512;

  WideTextBuffer() : m_pText(m_aInline), m_size(0), m_capacity(kInlineUnits - 1) {}
  ~WideTextBuffer() {
    if (m_pText != m_aInline) delete[] m_pText;
  }
  WideTextBuffer(const WideTextBuffer&) = delete;
  WideTextBuffer& operator=(const WideTextBuffer&) = delete;

  // Adds one code unit.
  void Put(QVWCHAR c) {
    if (m_size == m_capacity) Grow(1);
    m_pText[m_size++] = c;
  }
  // Adds n code units of text.
  void Put(const QVWCHAR* text, std::size_t n) {
    if (n > m_capacity - m_size) Grow(n);
    if (n > 0) std::memcpy(m_pText + m_size, text, n * sizeof(QVWCHAR));
    m_size += n;
  }
  // Adds n copies of c.
  void Fill(QVWCHAR c, std::size_t n) {
    if (n > m_capacity - m_size) Grow(n);
    for (std::size_t i = 0; i < n; ++i) m_pText[m_size + i] = c;
    m_size += n;
  }
  // Number of code units so far.
  std::size_t Count() const { return m_size; }
  // The text with its terminating zero; valid until the next change.
  const QVWCHAR* Terminated() {
    m_pText[m_size] = QVWCHAR(0);
    return m_pText;
  }
  // Whether the text has left the inline storage.
  bool OnHeap() const { return m_pText != m_aInline; }

 private:
  // Makes room for n more code units and the zero (throws std::bad_alloc).
  void Grow(std::size_t n);

  QVWCHAR* m_pText;
  std::size_t m_size;
  std::size_t m_capacity;  // code units, without the unit kept for the zero
  QVWCHAR m_aInline[kInlineUnits];
};

// Appends the whole formatted text to out.
void WideFormatToV(WideTextBuffer& out, const QVWCHAR* format, va_list args);

// wcstoul with a 32-bit unsigned long, as the Windows C library has it:
// leading white space, an optional sign, an optional 0x/0X for base 16 (or
// base 0), digits of the base in either case. No digits: 0 and *end = text.
// Overflow: 0xFFFFFFFF (the digits are still consumed). A minus sign negates
// modulo 2^32. base is 0 or 2..36; any other base gives 0 and *end = text.
// end may be null.
uint32_t WideToUInt32(const QVWCHAR* text, const QVWCHAR** end, int base);

// UTF-16 to UTF-8, lone surrogates written as U+FFFD.
std::string WideToUtf8(const QVWCHAR* text);

}  // namespace qvp

#endif
