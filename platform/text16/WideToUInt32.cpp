// WideToUInt32: wcstoul with a 32-bit unsigned long, the same on every platform.
#include "platform/text16/Text16.h"

namespace qvp {

namespace {

// The C locale's white space; no other code unit counts.
bool IsCSpace(QVWCHAR c) {
  return c == QVWCHAR(' ') || (c >= QVWCHAR('\t') && c <= QVWCHAR('\r'));
}

// Value of c as a digit of bases up to 36, or 36 when it is none.
unsigned DigitValue(QVWCHAR c) {
  if (c >= QVWCHAR('0') && c <= QVWCHAR('9')) return static_cast<unsigned>(c - QVWCHAR('0'));
  if (c >= QVWCHAR('a') && c <= QVWCHAR('z')) return static_cast<unsigned>(c - QVWCHAR('a')) + 10;
  if (c >= QVWCHAR('A') && c <= QVWCHAR('Z')) return static_cast<unsigned>(c - QVWCHAR('A')) + 10;
  return 36;
}

}  // namespace

uint32_t WideToUInt32(const QVWCHAR* text, const QVWCHAR** end, int base) {
  if (end != nullptr) *end = text;
  if (text == nullptr || base < 0 || base == 1 || base > 36) return 0;

  const QVWCHAR* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == QVWCHAR('+') || *p == QVWCHAR('-')) {
    negative = *p == QVWCHAR('-');
    ++p;
  }
  // A 0x counts as a prefix only when a hex digit follows; otherwise the 0
  // alone is the number, as the C library reads "0x" and "0xg".
  if ((base == 0 || base == 16) && p[0] == QVWCHAR('0') && (p[1] == QVWCHAR('x') || p[1] == QVWCHAR('X')) &&
      DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == QVWCHAR('0') ? 8 : 10;
  }

  const unsigned radix = static_cast<unsigned>(base);
  const QVWCHAR* digits = p;
  uint32_t value = 0;
  bool overflow = false;
  for (unsigned d = DigitValue(*p); d < radix; d = DigitValue(*++p)) {
    // value * radix + d always fits in 64 bits: comparing it with the 32-bit
    // maximum tells overflow without a division per digit. After an
    // overflow the remaining digits are only consumed.
    const uint64_t next = static_cast<uint64_t>(value) * radix + d;
    if (next > UINT32_MAX) {
      overflow = true;
      while (DigitValue(*++p) < radix) {
      }
      break;
    }
    value = static_cast<uint32_t>(next);
  }
  if (p == digits) return 0;
  if (end != nullptr) *end = p;
  if (overflow) return UINT32_MAX;
  return negative ? 0u - value : value;
}

}  // namespace qvp
