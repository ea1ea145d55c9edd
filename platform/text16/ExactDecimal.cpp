// Exact decimal digits of a double: its integer part, its fraction and the rounding at a digit.
#include "platform/text16/ExactDecimal.h"

#include <cfenv>
#include <cstdint>
#include <cstring>

namespace qvp {
namespace text16 {
namespace detail {

namespace {

constexpr uint32_t kPow10[10] = {1u,      10u,      100u,      1000u,      10000u,
                                 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
constexpr uint32_t kChunk = 1000000000u;  // nine digits at a time
constexpr unsigned kChunkDigits = 9;

// magnitude = mantissa * 2^exponent, mantissa < 2^53.
struct BinaryParts {
  uint64_t mantissa;
  int exponent;
};

BinaryParts Decompose(double magnitude) {
  uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const uint64_t stored = bits & ((uint64_t{1} << 52) - 1);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) return BinaryParts{stored, -1074};  // zero and the subnormals
  return BinaryParts{stored | (uint64_t{1} << 52), biased - 1075};
}

// Writes the count low digits of chunk, leading zeros included.
void WriteChunk(uint32_t chunk, std::size_t count, char* out) {
  for (std::size_t i = count; i-- > 0;) {
    out[i] = static_cast<char>('0' + chunk % 10);
    chunk /= 10;
  }
}

// A number in [0, 1) as 32-bit words below the point, the most significant
// first: value = sum of words_[i] * 2^(-32 (i + 1)). Words from used_ on are
// zero, and so is the value when used_ is 0.
class Fraction {
 public:
  // bits / 2^k, for bits < 2^53, bits < 2^k and 1 <= k <= 1074.
  void Set(uint64_t bits, unsigned k) {
    used_ = (k + 31) / 32;
    const unsigned shift = static_cast<unsigned>(used_) * 32 - k;  // 0..31: the point sits above word 0
    const uint64_t low = (bits & 0xFFFFFFFFu) << shift;
    const uint64_t high = ((bits >> 32) << shift) | (low >> 32);  // below 2^52: no bit is lost
    for (std::size_t i = 0; i < used_; ++i) words_[i] = 0;
    words_[used_ - 1] = static_cast<uint32_t>(low);
    if (used_ >= 2) words_[used_ - 2] = static_cast<uint32_t>(high);
    if (used_ >= 3) words_[used_ - 3] = static_cast<uint32_t>(high >> 32);
    Trim();
  }

  void Clear() { used_ = 0; }
  bool IsZero() const { return used_ == 0; }

  // Multiplies by factor (at most 10^9) and gives the integer part that came
  // out of the top word; the fraction keeps the rest.
  uint32_t Multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (std::size_t i = used_; i-- > 0;) {
      const uint64_t product = uint64_t{words_[i]} * factor + carry;
      words_[i] = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    Trim();  // every factor of 10 adds a zero bit at the bottom
    return static_cast<uint32_t>(carry);
  }

  // Writes the next count decimals, nine at a time, and gives how many it
  // wrote: fewer once the fraction has run out (the rest are zeros), but
  // always whole chunks of nine or the count.
  std::size_t Digits(char* out, std::size_t count) {
    std::size_t written = 0;
    while (written < count && used_ != 0) {
      const std::size_t step = count - written < kChunkDigits ? count - written : kChunkDigits;
      WriteChunk(Multiply(kPow10[step]), step, out + written);
      written += step;
    }
    return written;
  }

  // Drops the next count decimals (which the caller knows are zeros).
  void Skip(std::size_t count) {
    for (; count >= kChunkDigits; count -= kChunkDigits) Multiply(kChunk);
    if (count > 0) Multiply(kPow10[count]);
  }

  // The fraction against one half.
  Rest CompareWithHalf() const {
    if (used_ == 0) return Rest::Zero;
    if (words_[0] != 0x80000000u) return words_[0] < 0x80000000u ? Rest::BelowHalf : Rest::AboveHalf;
    return used_ > 1 ? Rest::AboveHalf : Rest::Half;  // the last used word is never zero
  }

 private:
  void Trim() {
    while (used_ > 0 && words_[used_ - 1] == 0) --used_;
  }

  uint32_t words_[34];  // 1074 bits below the point
  std::size_t used_ = 0;
};

// Writes the digits of v (none for 0) and gives their number.
std::size_t WriteUInt64(uint64_t v, char* out) {
  char reversed[20];
  std::size_t n = 0;
  while ((v >> 32) != 0) {
    uint32_t low = static_cast<uint32_t>(v % kChunk);
    v /= kChunk;
    for (unsigned i = 0; i < kChunkDigits; ++i, low /= 10) reversed[n++] = static_cast<char>('0' + low % 10);
  }
  for (uint32_t small = static_cast<uint32_t>(v); small != 0; small /= 10) {
    reversed[n++] = static_cast<char>('0' + small % 10);
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

// Writes the digits of mantissa * 2^shift (shift >= 0, at most 309 digits)
// by repeated division of its words by 10^9.
std::size_t WriteShiftedInteger(uint64_t mantissa, unsigned shift, char* out) {
  uint32_t words[33] = {};  // 2^1024 in little-endian words
  const unsigned at = shift / 32;
  const unsigned bits = shift % 32;
  const uint64_t low = (mantissa & 0xFFFFFFFFu) << bits;
  const uint64_t high = ((mantissa >> 32) << bits) | (low >> 32);
  words[at] = static_cast<uint32_t>(low);
  words[at + 1] = static_cast<uint32_t>(high);
  words[at + 2] = static_cast<uint32_t>(high >> 32);
  std::size_t used = at + 3;
  while (used > 0 && words[used - 1] == 0) --used;
  if (used <= 2) return WriteUInt64((uint64_t{words[1]} << 32) | words[0], out);

  uint32_t chunks[36];  // the chunks of nine digits, the lowest first
  std::size_t chunkCount = 0;
  while (used > 0) {
    uint64_t remainder = 0;
    for (std::size_t i = used; i-- > 0;) {
      const uint64_t current = (remainder << 32) | words[i];
      words[i] = static_cast<uint32_t>(current / kChunk);
      remainder = current % kChunk;
    }
    chunks[chunkCount++] = static_cast<uint32_t>(remainder);
    while (used > 0 && words[used - 1] == 0) --used;
  }
  std::size_t n = WriteUInt64(chunks[chunkCount - 1], out);
  for (std::size_t c = chunkCount - 1; c-- > 0;) {
    WriteChunk(chunks[c], kChunkDigits, out + n);
    n += kChunkDigits;
  }
  return n;
}

// Writes the integer digits of magnitude (none below 1), gives their number
// and leaves what is below the point in fraction.
std::size_t Split(const BinaryParts& parts, char* out, Fraction& fraction) {
  if (parts.exponent >= 0) {
    fraction.Clear();
    return WriteShiftedInteger(parts.mantissa, static_cast<unsigned>(parts.exponent), out);
  }
  const unsigned k = static_cast<unsigned>(-parts.exponent);
  if (k >= 53) {
    fraction.Set(parts.mantissa, k);  // all of it lies below the point
    return 0;
  }
  fraction.Set(parts.mantissa & ((uint64_t{1} << k) - 1), k);
  return WriteUInt64(parts.mantissa >> k, out);
}

// How the digits after a cut within the integer digits compare with half a
// unit: rest holds n >= 1 of them, and fraction what follows the point.
Rest RestOfDigits(const char* rest, std::size_t n, const Fraction& fraction) {
  bool tailNonZero = !fraction.IsZero();
  for (std::size_t i = 1; i < n && !tailNonZero; ++i) tailNonZero = rest[i] != '0';
  if (rest[0] > '5') return Rest::AboveHalf;
  if (rest[0] == '5') return tailNonZero ? Rest::AboveHalf : Rest::Half;
  return rest[0] > '0' || tailNonZero ? Rest::BelowHalf : Rest::Zero;
}

// A lower bound of the zeros after the point before the first non-zero
// digit of a magnitude below 1 (not zero).
std::size_t LeadingZeroBound(const BinaryParts& parts) {
  int top = 0;  // the highest set bit of the mantissa
  while ((parts.mantissa >> (top + 1)) != 0) ++top;
  // magnitude < 2^(1 - q) <= 10^-floor((q - 1) log10 2); 78913 / 2^18 is
  // log10 2 closely enough that the product's floor is exact up to 1650.
  const int q = -(top + parts.exponent);
  return static_cast<std::size_t>((static_cast<uint32_t>(q - 1) * 78913u) >> 18);
}

// Adds one unit of the last digit. Gives true when the carry ran out of the
// first digit, which is then a new 1 in front (and the others all zeros).
bool Increment(DecimalDigits& out) {
  char* digits = out.buffer + out.first;
  std::size_t i = out.count;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i > 0) {
    ++digits[i - 1];
    return false;
  }
  out.buffer[--out.first] = '1';
  ++out.count;
  return true;
}

bool LastIsOdd(const DecimalDigits& out) { return ((out.Digits()[out.count - 1] - '0') & 1) != 0; }

// FixedDigits on the words of the fraction, for every magnitude.
void FixedDigitsByWords(const BinaryParts& parts, bool negative, std::size_t precision, RoundingMode mode,
                        DecimalDigits& out) {
  Fraction fraction;
  char* digits = out.buffer + 1;
  std::size_t integerCount = Split(parts, digits, fraction);
  if (integerCount == 0) digits[integerCount++] = '0';
  // A non-zero fraction leaves at most 16 integer digits and runs out within
  // 1074 decimals, so the room is never the limit while it lasts.
  const std::size_t room = DecimalDigits::kUnits - 1 - integerCount;
  const std::size_t written = fraction.Digits(digits + integerCount, precision < room ? precision : room);
  out.first = 1;
  out.count = integerCount + written;
  out.zeros = precision - written;
  out.exponent = static_cast<int>(integerCount);
  if (RoundsUp(fraction.CompareWithHalf(), LastIsOdd(out), mode, negative) && Increment(out)) ++out.exponent;
}

// FixedDigits for a magnitude below 2^53 with at most 60 bits below the
// point (most timer readings): one 64-bit word holds the fraction times 10.
bool FixedDigitsInOneWord(const BinaryParts& parts, bool negative, std::size_t precision, RoundingMode mode,
                          DecimalDigits& out) {
  if (parts.exponent >= 0 || parts.exponent < -60) return false;
  const unsigned k = static_cast<unsigned>(-parts.exponent);
  const uint64_t mask = (uint64_t{1} << k) - 1;
  uint64_t fraction = parts.mantissa & mask;
  char* digits = out.buffer + 1;
  std::size_t integerCount = WriteUInt64(parts.mantissa >> k, digits);
  if (integerCount == 0) digits[integerCount++] = '0';
  // The fraction has at most k decimals.
  const std::size_t wanted = precision < k ? precision : k;
  std::size_t written = 0;
  for (; written < wanted && fraction != 0; ++written) {
    fraction *= 10;
    digits[integerCount + written] = static_cast<char>('0' + (fraction >> k));
    fraction &= mask;
  }
  out.first = 1;
  out.count = integerCount + written;
  out.zeros = precision - written;
  out.exponent = static_cast<int>(integerCount);
  const uint64_t half = uint64_t{1} << (k - 1);
  const Rest rest = fraction == 0      ? Rest::Zero
                    : fraction < half  ? Rest::BelowHalf
                    : fraction == half ? Rest::Half
                                       : Rest::AboveHalf;
  if (RoundsUp(rest, LastIsOdd(out), mode, negative) && Increment(out)) ++out.exponent;
  return true;
}

}  // namespace

RoundingMode CurrentRoundingMode() {
  switch (std::fegetround()) {
#ifdef FE_UPWARD
    case FE_UPWARD:
      return RoundingMode::Upward;
#endif
#ifdef FE_DOWNWARD
    case FE_DOWNWARD:
      return RoundingMode::Downward;
#endif
#ifdef FE_TOWARDZERO
    case FE_TOWARDZERO:
      return RoundingMode::TowardZero;
#endif
    default:
      return RoundingMode::ToNearest;
  }
}

void FixedDigits(double magnitude, bool negative, std::size_t precision, RoundingMode mode, DecimalDigits& out) {
  const BinaryParts parts = Decompose(magnitude);
  if (!FixedDigitsInOneWord(parts, negative, precision, mode, out)) {
    FixedDigitsByWords(parts, negative, precision, mode, out);
  }
}

void FixedDigitsByWordsTestOnly(double magnitude, bool negative, std::size_t precision, RoundingMode mode,
                                DecimalDigits& out) {
  FixedDigitsByWords(Decompose(magnitude), negative, precision, mode, out);
}

void ScientificDigits(double magnitude, bool negative, std::size_t significant, RoundingMode mode,
                      DecimalDigits& out) {
  const BinaryParts parts = Decompose(magnitude);
  Fraction fraction;
  char* digits = out.buffer + 1;
  const std::size_t integerCount = Split(parts, digits, fraction);
  out.first = 1;
  if (integerCount == 0 && fraction.IsZero()) {
    digits[0] = '0';
    out.count = 1;
    out.zeros = significant - 1;
    out.exponent = 0;
    return;
  }
  Rest rest = Rest::Zero;
  if (integerCount > 0) {
    out.exponent = static_cast<int>(integerCount) - 1;
    if (significant < integerCount) {
      out.count = significant;
      rest = RestOfDigits(digits + significant, integerCount - significant, fraction);
    } else {
      const std::size_t room = DecimalDigits::kUnits - 1 - integerCount;
      const std::size_t wanted = significant - integerCount;
      out.count = integerCount + fraction.Digits(digits + integerCount, wanted < room ? wanted : room);
      rest = fraction.CompareWithHalf();
    }
  } else {
    std::size_t leadingZeros = LeadingZeroBound(parts);
    fraction.Skip(leadingZeros);
    uint32_t first = fraction.Multiply(10);
    for (; first == 0; first = fraction.Multiply(10)) ++leadingZeros;
    digits[0] = static_cast<char>('0' + first);
    out.exponent = -static_cast<int>(leadingZeros) - 1;
    const std::size_t room = DecimalDigits::kUnits - 2;
    const std::size_t wanted = significant - 1;
    out.count = 1 + fraction.Digits(digits + 1, wanted < room ? wanted : room);
    rest = fraction.CompareWithHalf();
  }
  out.zeros = significant - out.count;
  if (RoundsUp(rest, LastIsOdd(out), mode, negative) && Increment(out)) {
    --out.count;  // 99..9 became 100..0: one digit more than asked, the last a zero
    ++out.exponent;
  }
}

}  // namespace detail
}  // namespace text16
}  // namespace qvp
