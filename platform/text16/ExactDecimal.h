// Exact decimal digits of a double for the printf engine's e, f and g conversions.
//
// A finite double is m * 2^e with integers m < 2^53 and -1074 <= e <= 971, so
// its decimal expansion is finite: at most 309 integer digits and at most
// 1074 decimals. The digits come from plain integer arithmetic on 32-bit
// words (no C library, no locale, the same bits on every target): the
// integer part by division by 10^9, the fraction by multiplication by 10^9
// with the fraction's point above the top word. Rounding looks at the exact
// rest, so ties are real ties.
#ifndef ORBODAREDI_EXACTDECIMAL_H
#define ORBODAREDI_EXACTDECIMAL_H

#include <cstddef>

namespace qvp {
namespace text16 {
namespace detail {

// The floating-point environment's rounding direction, which the digits follow
// as the C99 printf family does.
enum class RoundingMode { ToNearest, Upward, Downward, TowardZero };

// The calling thread's current rounding direction.
RoundingMode CurrentRoundingMode();

// How the part of an exact expansion that is cut off compares with half a
// unit of the last digit kept.
enum class Rest { Zero, BelowHalf, Half, AboveHalf };

// Whether the digits kept go up by one unit of their last digit: to nearest
// with ties to even (lastOdd: that digit is odd), or away from zero in the
// directed mode that points away from it on this side.
inline bool RoundsUp(Rest rest, bool lastOdd, RoundingMode mode, bool negative) {
  if (rest == Rest::Zero) return false;
  switch (mode) {
    case RoundingMode::ToNearest:
      return rest == Rest::AboveHalf || (rest == Rest::Half && lastOdd);
    case RoundingMode::Upward:
      return !negative;
    case RoundingMode::Downward:
      return negative;
    case RoundingMode::TowardZero:
      return false;
  }
  return false;
}

// Decimal digits, most significant first, followed by `zeros` zeros that are
// not stored (a precision beyond the exact expansion asks for them).
struct DecimalDigits {
  // The exact expansion of a double has at most 16 + 1074 or 309 digits; one
  // unit in front takes a carry, and the fraction is made nine digits at a time.
  static constexpr std::size_t kUnits = 1 + 16 + 1074 + 9;

  char buffer[kUnits];
  std::size_t first = 1;  // where the digits start in buffer: 0 after a carry out
  std::size_t count = 0;  // stored digits from first on
  std::size_t zeros = 0;  // zeros after them
  // Fixed: the number of integer digits (at least 1). Scientific: the decimal
  // exponent of the first digit.
  int exponent = 0;

  const char* Digits() const { return buffer + first; }
};

// The fixed notation of magnitude (finite, not negative): the integer digits
// (a single 0 below 1) and then precision decimals, rounded by mode at the
// last decimal; negative says which way is up for a directed mode.
void FixedDigits(double magnitude, bool negative, std::size_t precision, RoundingMode mode, DecimalDigits& out);

// FixedDigits without its shortcut for fractions of at most 60 bits, so that
// a test can hold the two against each other.
void FixedDigitsByWordsTestOnly(double magnitude, bool negative, std::size_t precision, RoundingMode mode,
                                DecimalDigits& out);

// The scientific notation of magnitude: significant (at least 1) digits from
// the first non-zero one, rounded by mode; a zero gives zeros and exponent 0.
void ScientificDigits(double magnitude, bool negative, std::size_t significant, RoundingMode mode,
                      DecimalDigits& out);

}  // namespace detail
}  // namespace text16
}  // namespace qvp

#endif
