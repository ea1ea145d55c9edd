// 16-bit text functions with the Windows wide conventions, the same on every
// platform: length, concatenation, a printf engine and a 32-bit strtoul.
//
// The printf conventions (byte-identical output everywhere):
// - %s takes a 16-bit string (null prints "(null)"), %c a 16-bit code unit
//   passed as int; %hs / %hc take narrow ones.
// - d i u x X o c take 32 bits: the h, l and no-size forms are all 32-bit
//   (l is 32 bits as on Windows), ll and I64 are 64-bit, hh narrows to 8.
// - e E f F g G a A take a double (l is accepted and ignored, as on Windows).
// - flags - + space # 0, width and precision (also as *), %%, %p.
// - A conversion the engine does not know is written out as it stands.
// The format is never taken from data: callers pass data as arguments.
#ifndef ORBODAREDI_TEXT16_H
#define ORBODAREDI_TEXT16_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "QVTypes.h"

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
