// The printf engine's floating-point conversions e E f F g G a A, formatted
// here from the exact binary value, so that every platform prints the same.
//
// The texts are C99's as glibc writes them: the digits are those of the
// exact value rounded at the last digit asked for, by the current rounding
// direction (to nearest: ties to even); infinity and NaN are "inf", "-inf",
// "nan", "-nan" (upper case for E F G A); the exponent of e has at least
// two digits; a subnormal's %a has the leading digit 0 and the exponent
// -1022, and a carry out of the leading hex digit makes it 2 (0x2p+0).
// The point is always '.', whatever the locale.
#ifndef ORBODAREDI_PRINTFFLOAT_H
#define ORBODAREDI_PRINTFFLOAT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/text16/ExactDecimal.h"
#include "platform/text16/PrintfField.h"

namespace qvp {
namespace text16 {
namespace detail {

// The sign of a number's field: '-', or '+' / ' ' as the flags ask.
inline void AddSign(NumberField& field, const Directive& directive, bool negative) {
  if (negative) {
    field.Prefix('-');
  } else if (directive.plus) {
    field.Prefix('+');
  } else if (directive.space) {
    field.Prefix(' ');
  }
}

// The exponent tail: the letter, a sign and at least minDigits digits.
inline void SetExponent(NumberField& field, char letter, int exponent, std::size_t minDigits) {
  field.tail[0] = letter;
  field.tail[1] = exponent < 0 ? '-' : '+';
  unsigned magnitude = exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
  char reversed[5];
  std::size_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || n < minDigits);
  for (std::size_t i = 0; i < n; ++i) field.tail[2 + i] = reversed[n - 1 - i];
  field.tailLength = 2 + n;
}

// Digits after the point in [text, text + n) without their trailing zeros.
inline std::size_t WithoutTrailingZeros(const char* text, std::size_t n) {
  while (n > 0 && text[n - 1] == '0') --n;
  return n;
}

template <typename Char, typename Sink>
void WriteFixed(Sink& sink, const Directive& directive, double magnitude, bool negative, RoundingMode mode) {
  const std::size_t precision = directive.hasPrecision ? directive.precision : 6;
  DecimalDigits digits;
  FixedDigits(magnitude, negative, precision, mode, digits);
  NumberField field;
  AddSign(field, directive, negative);
  const std::size_t integerCount = static_cast<std::size_t>(digits.exponent);
  field.Add(digits.Digits(), integerCount);
  if (precision > 0 || directive.alternate) field.Add(".", 1);
  field.Add(digits.Digits() + integerCount, digits.count - integerCount);
  field.zeros = digits.zeros;
  WriteNumberField<Char>(sink, directive, field, true);
}

// e and E, and g and G in their scientific form: the first digit, the point
// (when decimals follow or '#' asks for it) and the decimals.
template <typename Char, typename Sink>
void WriteScientific(Sink& sink, const Directive& directive, const DecimalDigits& digits, bool negative, char letter,
                     bool trim) {
  NumberField field;
  AddSign(field, directive, negative);
  field.Add(digits.Digits(), 1);
  std::size_t decimals = digits.count - 1;
  std::size_t zeros = digits.zeros;
  if (trim) {
    decimals = WithoutTrailingZeros(digits.Digits() + 1, decimals);
    zeros = 0;
  }
  if (decimals + zeros > 0 || directive.alternate) field.Add(".", 1);
  field.Add(digits.Digits() + 1, decimals);
  field.zeros = zeros;
  SetExponent(field, letter, digits.exponent, 2);
  WriteNumberField<Char>(sink, directive, field, true);
}

template <typename Char, typename Sink>
void WriteGeneral(Sink& sink, const Directive& directive, double magnitude, bool negative, RoundingMode mode,
                  char letter) {
  // P significant digits, and the exponent X that the scientific form has
  // with them: P > X >= -4 takes the fixed form with P - 1 - X decimals, which
  // rounds at the same digit.
  const std::size_t significant =
      directive.hasPrecision ? (directive.precision == 0 ? 1 : directive.precision) : 6;
  DecimalDigits digits;
  ScientificDigits(magnitude, negative, significant, mode, digits);
  const bool trim = !directive.alternate;
  const int exponent = digits.exponent;
  if (exponent < -4 || (exponent >= 0 && static_cast<std::size_t>(exponent) >= significant)) {
    WriteScientific<Char>(sink, directive, digits, negative, letter == 'G' ? 'E' : 'e', trim);
    return;
  }
  NumberField field;
  AddSign(field, directive, negative);
  const char* decimals = digits.Digits();
  std::size_t decimalCount = digits.count;
  if (exponent >= 0) {
    // The integer digits are all stored: they are fewer than P.
    const std::size_t integerCount = static_cast<std::size_t>(exponent) + 1;
    field.Add(digits.Digits(), integerCount);
    decimals += integerCount;
    decimalCount -= integerCount;
  } else {
    field.Add("0", 1);
  }
  std::size_t zeros = digits.zeros;
  if (trim) {
    decimalCount = WithoutTrailingZeros(decimals, decimalCount);
    zeros = 0;
  }
  const std::size_t leadingZeros = exponent < 0 ? static_cast<std::size_t>(-exponent - 1) : 0;
  if (decimalCount + zeros > 0 || directive.alternate) field.Add(".", 1);
  if (decimalCount > 0) field.Add("0000", leadingZeros);
  field.Add(decimals, decimalCount);
  field.zeros = zeros;
  WriteNumberField<Char>(sink, directive, field, true);
}

// a and A: the hex digits of the binary value, rounded to the precision.
template <typename Char, typename Sink>
void WriteHex(Sink& sink, const Directive& directive, double value, bool negative, RoundingMode mode, bool upper) {
  constexpr std::size_t kHexDigits = 13;  // the 52 stored bits
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  unsigned lead = biased == 0 ? 0u : 1u;
  const int exponent = biased != 0 ? biased - 1023 : (mantissa != 0 ? -1022 : 0);

  std::size_t shown = kHexDigits;
  std::size_t zeros = 0;
  if (!directive.hasPrecision) {
    while (shown > 0 && (mantissa & 0xF) == 0) {
      mantissa >>= 4;
      --shown;
    }
  } else if (directive.precision >= kHexDigits) {
    zeros = directive.precision - kHexDigits;
  } else {
    shown = directive.precision;
    const unsigned cut = static_cast<unsigned>(4 * (kHexDigits - shown));
    const uint64_t rest = mantissa & ((uint64_t{1} << cut) - 1);
    const uint64_t half = uint64_t{1} << (cut - 1);
    mantissa >>= cut;
    const Rest kind = rest == 0      ? Rest::Zero
                      : rest < half  ? Rest::BelowHalf
                      : rest == half ? Rest::Half
                                     : Rest::AboveHalf;
    const bool lastOdd = ((shown == 0 ? lead : static_cast<unsigned>(mantissa)) & 1u) != 0;
    if (RoundsUp(kind, lastOdd, mode, negative)) {
      ++mantissa;
      if (mantissa >> (4 * shown) != 0) {  // the carry reached the leading digit
        mantissa = 0;
        ++lead;
      }
    }
  }

  const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char text[2 + kHexDigits];
  text[0] = hex[lead];
  text[1] = '.';
  for (std::size_t i = 0; i < shown; ++i) text[2 + shown - 1 - i] = hex[(mantissa >> (4 * i)) & 0xF];

  NumberField field;
  AddSign(field, directive, negative);
  field.Prefix('0');
  field.Prefix(upper ? 'X' : 'x');
  const bool point = shown + zeros > 0 || directive.alternate;
  field.Add(text, point ? 2 + shown : 1);
  field.zeros = zeros;
  SetExponent(field, upper ? 'P' : 'p', exponent, 1);
  WriteNumberField<Char>(sink, directive, field, true);
}

// Prints a double with the conversion e E f F g G a A.
template <typename Char, typename Sink>
void WriteDouble(Sink& sink, const Directive& directive, Char conversion, double value) {
  const char letter = static_cast<char>(conversion);
  const bool upper = letter == 'E' || letter == 'F' || letter == 'G' || letter == 'A';
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const double magnitude = negative ? -value : value;
  if (((bits >> 52) & 0x7FF) == 0x7FF) {
    NumberField field;
    AddSign(field, directive, negative);
    const bool nan = (bits & ((uint64_t{1} << 52) - 1)) != 0;
    field.Add(nan ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), 3);
    WriteNumberField<Char>(sink, directive, field, false);
    return;
  }
  const RoundingMode mode = CurrentRoundingMode();
  switch (letter) {
    case 'f':
    case 'F':
      WriteFixed<Char>(sink, directive, magnitude, negative, mode);
      break;
    case 'e':
    case 'E': {
      DecimalDigits digits;
      ScientificDigits(magnitude, negative, (directive.hasPrecision ? directive.precision : 6) + 1, mode, digits);
      WriteScientific<Char>(sink, directive, digits, negative, letter, false);
      break;
    }
    case 'g':
    case 'G':
      WriteGeneral<Char>(sink, directive, magnitude, negative, mode, letter);
      break;
    default:
      WriteHex<Char>(sink, directive, value, negative, mode, upper);
      break;
  }
}

}  // namespace detail
}  // namespace text16
}  // namespace qvp

#endif
