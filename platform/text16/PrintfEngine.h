// The printf engine behind the 16-bit text functions, written once over the code unit.
//
// One template serves every code unit (char, char16_t, wchar_t), so the same
// case table can run the narrow instantiation against the C library and the
// 16-bit one against the narrow one. The conventions are those of Text16.h:
// - %s takes a string of the engine's own code unit ("(null)" for null, cut
//   by the precision like any other string), %hs a narrow one, %ls / %ws the
//   engine's own; %c takes a code unit passed as int (%hc narrow). Narrow
//   text is widened byte by byte (0x00-0xFF to U+0000-U+00FF), the same on
//   every platform.
// - d i u x X o take 32 bits with no size, h, l or I32; 64 bits with ll or
//   I64; hh narrows to 8 bits.
// - e E f F g G a A take a double; l is accepted and ignored. The engine
//   formats them itself from the exact binary value (PrintfFloat.h): the
//   digits are correctly rounded by the current rounding direction (ties to
//   even when to nearest), the point is always '.', and infinity and NaN are
//   spelt as glibc spells them ("inf", "-inf", "nan", "-nan", upper case for
//   E F G A), so that every platform and C library prints the same text.
// - %p prints the pointer as upper-case hex digits, zero-padded to the
//   pointer's width (8 digits on 32-bit targets, 16 on 64-bit), no prefix.
// - flags - + space # 0, width and precision (digits or *; a negative *
//   width means -, a negative * precision means none). 0 pads numbers only,
//   as glibc does: s, c and p are padded with blanks.
// - %% prints one %; the flags and width of a % conversion are ignored.
// - A conversion the engine does not know (also a known one with a size it
//   does not take, and a format that ends inside a conversion) is written out
//   as it stands, from the % on, and consumes no argument.
// Output goes to a sink: BoundedSink (a caller's buffer, snprintf semantics),
// StringSink (a growing std::basic_string) or WideTextBuffer (Text16.h: on
// the stack, the heap only for long texts). A sink has Put(c), Put(text, n)
// and Fill(c, n); literal runs of the format reach it in one Put each.
#ifndef ORBODAREDI_PRINTFENGINE_H
#define ORBODAREDI_PRINTFENGINE_H

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/text16/PrintfField.h"
#include "platform/text16/PrintfFloat.h"

namespace qvp {
namespace text16 {

// Writes into a caller's buffer of capacity code units, keeping room for the
// terminating zero, and counts everything it was given.
template <typename Char>
class BoundedSink {
 public:
  // A null buffer is taken as capacity 0.
  BoundedSink(Char* buffer, std::size_t capacity)
      : buffer_(buffer),
        hasRoom_(buffer != nullptr && capacity > 0),
        limit_(hasRoom_ ? capacity - 1 : 0) {}

  // Adds one code unit.
  void Put(Char c) {
    if (count_ < limit_) buffer_[count_] = c;
    ++count_;
  }

  // Adds n code units of text.
  void Put(const Char* text, std::size_t n) {
    for (std::size_t i = 0; i < n && count_ + i < limit_; ++i) buffer_[count_ + i] = text[i];
    count_ += n;
  }

  // Adds n copies of c.
  void Fill(Char c, std::size_t n) {
    for (std::size_t i = 0; i < n && count_ + i < limit_; ++i) buffer_[count_ + i] = c;
    count_ += n;
  }

  // Number of code units the whole output has, written or not.
  std::size_t Count() const { return count_; }

  // Writes the terminating zero after what fitted (nothing when capacity is 0).
  void Terminate() {
    if (hasRoom_) buffer_[count_ < limit_ ? count_ : limit_] = Char(0);
  }

 private:
  Char* buffer_;
  bool hasRoom_;
  std::size_t limit_;
  std::size_t count_ = 0;
};

// Appends everything to a std::basic_string.
template <typename Char>
class StringSink {
 public:
  explicit StringSink(std::basic_string<Char>& out) : out_(out), start_(out.size()) {}

  // Adds one code unit.
  void Put(Char c) { out_.push_back(c); }
  // Adds n code units of text.
  void Put(const Char* text, std::size_t n) { out_.append(text, n); }
  // Adds n copies of c.
  void Fill(Char c, std::size_t n) { out_.append(n, c); }
  // Number of code units appended so far.
  std::size_t Count() const { return out_.size() - start_; }

 private:
  std::basic_string<Char>& out_;
  std::size_t start_;
};

namespace detail {

enum class Size { None, H, HH, L, LL, I32, I64, W };

// Digits in a format saturate here, so that no count can overflow.
constexpr std::size_t kMaxFieldNumber = static_cast<std::size_t>(INT_MAX);

template <typename Char>
bool IsDigit(Char c) {
  return c >= Char('0') && c <= Char('9');
}

template <typename Char>
std::size_t ReadNumber(const Char*& p) {
  std::size_t value = 0;
  while (IsDigit(*p)) {
    const std::size_t digit = static_cast<std::size_t>(*p - Char('0'));
    value = value > (kMaxFieldNumber - digit) / 10 ? kMaxFieldNumber : value * 10 + digit;
    ++p;
  }
  return value;
}

// Length of text, but never reading more than limit code units.
template <typename T>
std::size_t BoundedLength(const T* text, bool limited, std::size_t limit) {
  std::size_t n = 0;
  while ((!limited || n < limit) && text[n] != T(0)) ++n;
  return n;
}

template <typename Char, typename Sink, typename T>
void WriteString(Sink& sink, const Directive& directive, const T* text) {
  static const char kNull[] = "(null)";
  if (text == nullptr) {
    // "(null)" stands for the string and is cut by the precision like one.
    std::size_t n = BoundedLength(kNull, directive.hasPrecision, directive.precision);
    PadLeft<Char>(sink, directive, n);
    for (std::size_t i = 0; i < n; ++i) sink.Put(FromNarrow<Char>(kNull[i]));
    PadRight<Char>(sink, directive, n);
    return;
  }
  const std::size_t n = BoundedLength(text, directive.hasPrecision, directive.precision);
  PadLeft<Char>(sink, directive, n);
  if (std::is_same<T, Char>::value) {
    sink.Put(reinterpret_cast<const Char*>(text), n);
  } else {
    for (std::size_t i = 0; i < n; ++i) sink.Put(FromNarrow<Char>(static_cast<char>(text[i])));
  }
  PadRight<Char>(sink, directive, n);
}

template <typename Char, typename Sink>
void WriteCodeUnit(Sink& sink, const Directive& directive, Char c) {
  PadLeft<Char>(sink, directive, 1);
  sink.Put(c);
  PadRight<Char>(sink, directive, 1);
}

// Prints an integer of the conversion d i u x X o from its magnitude and sign.
template <typename Char, typename Sink>
void WriteInteger(Sink& sink, const Directive& directive, Char conversion, uint64_t magnitude, bool negative) {
  const bool isSigned = conversion == Char('d') || conversion == Char('i');
  unsigned base = 10;
  if (conversion == Char('x') || conversion == Char('X')) base = 16;
  if (conversion == Char('o')) base = 8;
  const char* digitSet = conversion == Char('X') ? "0123456789ABCDEF" : "0123456789abcdef";

  Char digits[24];  // 64 bits in octal take 22 digits
  std::size_t n = 0;
  for (uint64_t v = magnitude; v != 0; v /= base) {
    digits[sizeof(digits) / sizeof(digits[0]) - 1 - n] = FromNarrow<Char>(digitSet[v % base]);
    ++n;
  }
  // Precision 0 prints no digit for the value 0; otherwise 0 is one digit.
  if (magnitude == 0 && !(directive.hasPrecision && directive.precision == 0)) {
    digits[sizeof(digits) / sizeof(digits[0]) - 1] = Char('0');
    n = 1;
  }
  const Char* first = digits + sizeof(digits) / sizeof(digits[0]) - n;

  Char prefix[2];
  std::size_t prefixLength = 0;
  if (isSigned) {
    if (negative) {
      prefix[prefixLength++] = Char('-');
    } else if (directive.plus) {
      prefix[prefixLength++] = Char('+');
    } else if (directive.space) {
      prefix[prefixLength++] = Char(' ');
    }
  } else if (directive.alternate && base == 16 && magnitude != 0) {
    prefix[prefixLength++] = Char('0');
    prefix[prefixLength++] = conversion;
  }

  std::size_t zeros = directive.hasPrecision && directive.precision > n ? directive.precision - n : 0;
  // '#' with o makes the first digit a zero.
  if (directive.alternate && base == 8 && zeros == 0 && (n == 0 || *first != Char('0'))) zeros = 1;
  // '0' pads with zeros up to the width, unless a precision or '-' is given.
  if (directive.zero && !directive.left && !directive.hasPrecision && directive.width > prefixLength + zeros + n) {
    zeros = directive.width - prefixLength - n;
  }
  const std::size_t length = prefixLength + zeros + n;
  PadLeft<Char>(sink, directive, length);
  sink.Put(prefix, prefixLength);
  sink.Fill(Char('0'), zeros);
  sink.Put(first, n);
  PadRight<Char>(sink, directive, length);
}

template <typename Char, typename Sink>
void WritePointer(Sink& sink, const Directive& directive, const void* pointer) {
  constexpr std::size_t kDigits = sizeof(void*) * 2;
  static const char kHex[] = "0123456789ABCDEF";
  Char digits[kDigits];
  uintptr_t v = reinterpret_cast<uintptr_t>(pointer);
  for (std::size_t i = 0; i < kDigits; ++i) {
    digits[kDigits - 1 - i] = FromNarrow<Char>(kHex[v & 0xF]);
    v >>= 4;
  }
  PadLeft<Char>(sink, directive, kDigits);
  sink.Put(digits, kDigits);
  PadRight<Char>(sink, directive, kDigits);
}

template <typename Char, typename Sink>
void WriteAsItStands(Sink& sink, const Char* from, const Char* to) {
  sink.Put(from, static_cast<std::size_t>(to - from));
}

}  // namespace detail

// Formats format with the arguments in *args into sink. *args must be a
// va_list the caller owns (va_copy it first when it came as a parameter).
template <typename Char, typename Sink>
void FormatTo(Sink& sink, const Char* format, va_list* args) {
  static_assert(std::is_same<Char, char>::value || std::is_same<Char, char16_t>::value ||
                    std::is_same<Char, wchar_t>::value,
                "the printf engine works on char, char16_t or wchar_t");
  using detail::Size;
  if (format == nullptr) return;
  const Char* p = format;
  while (*p != Char(0)) {
    if (*p != Char('%')) {
      const Char* run = p;
      while (*p != Char(0) && *p != Char('%')) ++p;
      sink.Put(run, static_cast<std::size_t>(p - run));
      continue;
    }
    const Char* start = p++;
    detail::Directive directive;
    // The whole conversion is read before any argument is taken, so that an
    // unknown one can be written out without having consumed anything.
    for (;; ++p) {
      if (*p == Char('-')) {
        directive.left = true;
      } else if (*p == Char('+')) {
        directive.plus = true;
      } else if (*p == Char(' ')) {
        directive.space = true;
      } else if (*p == Char('#')) {
        directive.alternate = true;
      } else if (*p == Char('0')) {
        directive.zero = true;
      } else {
        break;
      }
    }
    if (*p == Char('*')) {
      directive.widthStar = true;
      ++p;
    } else {
      directive.width = detail::ReadNumber(p);
    }
    if (*p == Char('.')) {
      ++p;
      directive.hasPrecision = true;
      if (*p == Char('*')) {
        directive.precisionStar = true;
        ++p;
      } else {
        directive.precision = detail::ReadNumber(p);
      }
    }
    Size size = Size::None;
    if (*p == Char('h')) {
      ++p;
      size = Size::H;
      if (*p == Char('h')) {
        ++p;
        size = Size::HH;
      }
    } else if (*p == Char('l')) {
      ++p;
      size = Size::L;
      if (*p == Char('l')) {
        ++p;
        size = Size::LL;
      }
    } else if (*p == Char('w')) {
      ++p;
      size = Size::W;
    } else if (*p == Char('I') && p[1] == Char('6') && p[2] == Char('4')) {
      p += 3;
      size = Size::I64;
    } else if (*p == Char('I') && p[1] == Char('3') && p[2] == Char('2')) {
      p += 3;
      size = Size::I32;
    }
    const Char conversion = *p;
    if (conversion == Char(0)) {
      detail::WriteAsItStands(sink, start, p);
      break;
    }
    ++p;

    enum class Kind { Unknown, Percent, Integer, Double, String, CodeUnit, Pointer };
    Kind kind = Kind::Unknown;
    switch (conversion) {
      case Char('%'):
        kind = Kind::Percent;
        break;
      case Char('d'):
      case Char('i'):
      case Char('u'):
      case Char('x'):
      case Char('X'):
      case Char('o'):
        if (size != Size::W) kind = Kind::Integer;
        break;
      case Char('e'):
      case Char('E'):
      case Char('f'):
      case Char('F'):
      case Char('g'):
      case Char('G'):
      case Char('a'):
      case Char('A'):
        if (size == Size::None || size == Size::L) kind = Kind::Double;
        break;
      case Char('s'):
        if (size == Size::None || size == Size::H || size == Size::L || size == Size::W) kind = Kind::String;
        break;
      case Char('c'):
        if (size == Size::None || size == Size::H || size == Size::L || size == Size::W) kind = Kind::CodeUnit;
        break;
      case Char('p'):
        if (size == Size::None) kind = Kind::Pointer;
        break;
      default:
        break;
    }
    if (kind == Kind::Unknown) {
      detail::WriteAsItStands(sink, start, p);
      continue;
    }
    if (kind == Kind::Percent) {
      sink.Put(Char('%'));
      continue;
    }

    if (directive.widthStar) {
      const int w = va_arg(*args, int);
      if (w < 0) {
        directive.left = true;
        // Negated in unsigned arithmetic: INT_MIN has no positive int.
        directive.width = static_cast<std::size_t>(0u - static_cast<unsigned>(w));
      } else {
        directive.width = static_cast<std::size_t>(w);
      }
    }
    if (directive.precisionStar) {
      const int precision = va_arg(*args, int);
      if (precision < 0) {
        directive.hasPrecision = false;
        directive.precision = 0;
      } else {
        directive.precision = static_cast<std::size_t>(precision);
      }
    }

    switch (kind) {
      case Kind::Integer: {
        const bool isSigned = conversion == Char('d') || conversion == Char('i');
        uint64_t magnitude = 0;
        bool negative = false;
        // Signed conversions read a signed argument, unsigned ones an unsigned
        // one; the bits are then taken in unsigned arithmetic (no overflow on
        // the most negative values).
        if (size == Size::LL || size == Size::I64) {
          const uint64_t raw = isSigned ? static_cast<uint64_t>(va_arg(*args, long long))
                                        : static_cast<uint64_t>(va_arg(*args, unsigned long long));
          magnitude = raw;
          if (isSigned && (raw >> 63) != 0) {
            negative = true;
            magnitude = 0 - raw;
          }
        } else {
          uint32_t raw = isSigned ? static_cast<uint32_t>(va_arg(*args, int))
                                  : static_cast<uint32_t>(va_arg(*args, unsigned int));
          uint32_t signBit = 0x80000000u;
          if (size == Size::HH) {
            raw &= 0xFFu;
            signBit = 0x80u;
          }
          magnitude = raw;
          if (isSigned && (raw & signBit) != 0) {
            negative = true;
            magnitude = (0u - raw) & (signBit | (signBit - 1));
          }
        }
        detail::WriteInteger<Char>(sink, directive, conversion, magnitude, negative);
        break;
      }
      case Kind::Double:
        detail::WriteDouble<Char>(sink, directive, conversion, va_arg(*args, double));
        break;
      case Kind::String:
        if (size == Size::H) {
          detail::WriteString<Char>(sink, directive, va_arg(*args, const char*));
        } else {
          detail::WriteString<Char>(sink, directive, va_arg(*args, const Char*));
        }
        break;
      case Kind::CodeUnit: {
        const unsigned int raw = va_arg(*args, unsigned int);
        const Char c = size == Size::H ? detail::FromNarrow<Char>(static_cast<char>(raw & 0xFFu))
                                       : static_cast<Char>(raw);
        detail::WriteCodeUnit<Char>(sink, directive, c);
        break;
      }
      case Kind::Pointer:
        detail::WritePointer<Char>(sink, directive, va_arg(*args, const void*));
        break;
      default:
        break;
    }
  }
}

// snprintf on code units of Char: writes at most capacity - 1 of them and a
// zero, and gives the length of the whole output.
template <typename Char>
std::size_t FormatBounded(Char* buffer, std::size_t capacity, const Char* format, va_list args) {
  BoundedSink<Char> sink(buffer, capacity);
  va_list own;
  va_copy(own, args);
  FormatTo(sink, format, &own);
  va_end(own);
  sink.Terminate();
  return sink.Count();
}

// Appends the whole formatted text to out.
template <typename Char>
void FormatAppend(std::basic_string<Char>& out, const Char* format, va_list args) {
  StringSink<Char> sink(out);
  va_list own;
  va_copy(own, args);
  FormatTo(sink, format, &own);
  va_end(own);
}

}  // namespace text16
}  // namespace qvp

#endif
