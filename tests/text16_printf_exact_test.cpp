// Tests of the printf engine's own floating-point conversions e E f F g G a A:
// boundary values and seeded random ones at every precision against the C
// library's snprintf (glibc, exact, as the oracle), and one digest of a large
// case set that every platform must reproduce byte for byte.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/text16/PrintfEngine.h"
#include "platform/text16/Text16.h"
#include "tests/support/PrintfCases.h"
#include "tests/support/PrintfHarness.h"
#include "tests/support/SystemPeers.h"

namespace {

using orbotest::Narrow;
using orbotest::Oracle;
using orbotest::WideAppended;
using qvp::WideString;

WideString Widen(const std::string& text) {
  WideString out;
  for (char c : text) out.push_back(static_cast<QVWCHAR>(static_cast<unsigned char>(c)));
  return out;
}

double FromBits(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

uint64_t Bits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

std::string HexBits(double v) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Bits(v)));
  return text;
}

// glibc's one departure from C99 here: when '#' g rounds up to a power of ten
// that takes it into the scientific form, glibc drops the zeros that '#'
// keeps ("%#g" of 999999.5 is "1.e+06" there, "1.00000e+06" in C99 and in
// the Windows runtime). The engine writes C99's text.
bool GlibcDropsAlternateZeros(const std::string& format, double v, const std::string& ours, const std::string& glibc) {
  const char conversion = format.back();
  if (format.find('#') == std::string::npos || (conversion != 'g' && conversion != 'G')) return false;
  const char letter = conversion == 'g' ? 'e' : 'E';
  const std::size_t point = ours.find('.');
  const std::size_t exponent = ours.find(letter);
  if (point == std::string::npos || exponent == std::string::npos || ours[point - 1] != '1' ||
      ours.find_first_not_of('0', point + 1) != exponent) {
    return false;
  }
  // glibc's text is then the one of "%#.0e" with the same flags and width.
  std::string faulty = format.substr(0, format.find('.') != std::string::npos ? format.find('.') : format.size() - 1);
  faulty += std::string(".0") + letter;
  return glibc == Narrow(faulty.c_str(), v);
}

// Holds the engine against snprintf where the C library is the exact C99
// oracle; the 16-bit engine against the narrow one on every platform.
class Checker {
 public:
  ~Checker() {
    EXPECT_GT(checked_, 0u);
    EXPECT_EQ(count_, 0u) << list_;
  }

  void Check(const std::string& format, double v) {
    ++checked_;
    const std::string ours = Narrow(format.c_str(), v);
    if (orbotest::CLibraryPrintfIsC99()) {
      const std::string want = Oracle(format.c_str(), v);
      if (ours != want && !GlibcDropsAlternateZeros(format, v, ours, want)) Fail("\"" + format + "\" of " + HexBits(v) + ": got [" + ours + "] want [" + want + "]");
    }
    // Every 16th case also goes through the 16-bit engine.
    if ((checked_ & 15u) == 0 && WideAppended(Widen(format).c_str(), v) != Widen(ours)) {
      Fail("16-bit \"" + format + "\" of " + HexBits(v));
    }
  }

 private:
  void Fail(const std::string& what) {
    if (++count_ <= 20) list_ += what + "\n";
  }

  std::size_t checked_ = 0;
  std::size_t count_ = 0;
  std::string list_;
};

const char kConversions[] = "eEfFgGaA";

std::string Format(const std::string& flags, int width, int precision, char conversion) {
  std::string f = "%" + flags;
  if (width >= 0) f += std::to_string(width);
  if (precision >= 0) f += "." + std::to_string(precision);
  return f + conversion;
}

// Powers of ten as the nearest doubles, from the C library's strtod (exact on
// glibc, and only used where glibc is the oracle).
std::vector<double> PowersOfTen() {
  std::vector<double> out;
  for (int k = -323; k <= 308; ++k) {
    const double p = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    out.push_back(p);
    out.push_back(std::nextafter(p, 0.0));
    out.push_back(std::nextafter(p, HUGE_VAL));
  }
  return out;
}

TEST(PrintfExact, PowersOfTwoAndTenAndTheirNeighboursAtManyPrecisions) {
  std::vector<double> values;
  for (int k = -1074; k <= 1023; ++k) values.push_back(std::ldexp(1.0, k));
  if (orbotest::CLibraryPrintfIsC99()) {
    const std::vector<double> tens = PowersOfTen();
    values.insert(values.end(), tens.begin(), tens.end());
  }
  Checker c;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = i % 2 == 0 ? values[i] : -values[i];
    for (char conversion : std::string("efga")) {
      for (int precision : {-1, 0, 1, 2, 3, 6, 9, 15, 16, 17, 18, 21, 30, 40}) {
        c.Check(Format("", -1, precision, conversion), v);
      }
    }
    c.Check(Format("#", -1, 4, "EFGA"[i % 4]), v);
  }
}

TEST(PrintfExact, EveryDigitOfTheLongestExpansions) {
  // 2^-1074 has 1074 decimals, DBL_MAX 309 integer digits, and every double
  // at most 767 significant digits: precisions around those print them all.
  Checker c;
  for (int k = -1074; k <= 1023; k += 7) {
    for (double v : {std::ldexp(1.0, k), std::ldexp(1.0, k) * (1.0 + DBL_EPSILON * 3), -std::ldexp(1.5, k - 1)}) {
      for (int precision : {100, 400, 766, 767, 768, 1073, 1074, 1075, 1100}) {
        c.Check(Format("", -1, precision, 'f'), v);
        c.Check(Format("", -1, precision, 'e'), v);
        c.Check(Format("#", -1, precision, 'g'), v);
      }
    }
  }
  for (double v : {DBL_MAX, -DBL_MAX, DBL_MIN, std::nextafter(DBL_MIN, 0.0), 5e-324}) {
    for (int precision = 300; precision <= 330; ++precision) {
      c.Check(Format("", -1, precision, 'e'), v);
      c.Check(Format("", -1, precision, 'g'), v);
    }
    c.Check("%.1100f", v);
    c.Check("%+0#1200.800e", v);
  }
}

TEST(PrintfExact, HalfwayCasesAtEveryPrecisionRoundToEven) {
  // q / 2^(p + 1) with q odd lies exactly halfway between two numbers of p
  // decimals, and its last significant digit is that 5: the e and g forms cut
  // it at the matching precisions. Its neighbours are just off the tie.
  std::mt19937_64 rng(0x7135E5ull);
  Checker c;
  std::vector<int> precisions;
  for (int p = 0; p <= 60; ++p) precisions.push_back(p);
  for (int p : {80, 100, 200, 400, 800, 1000, 1073}) precisions.push_back(p);
  for (int p : precisions) {
    for (int n = 0; n < 12; ++n) {
      const unsigned bitsOfQ = static_cast<unsigned>(rng() % 53) + 1;
      const uint64_t q = ((rng() & ((uint64_t{1} << bitsOfQ) - 1)) | (uint64_t{1} << (bitsOfQ - 1))) | 1u;
      const double tie = std::ldexp(static_cast<double>(q), -(p + 1));
      for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, HUGE_VAL), -tie}) {
        for (int delta : {-1, 0, 1}) {
          if (p + delta >= 0) c.Check(Format("", -1, p + delta, 'f'), v);
        }
        // The e form's tie sits at (significant digits - 2) decimals.
        if (p <= 40 && n < 4) {
          for (int e = 0; e <= 60; ++e) {
            c.Check(Format("", -1, e, 'e'), v);
            c.Check(Format("", -1, e, 'g'), v);
          }
        }
      }
    }
  }
}

TEST(PrintfExact, SubnormalsAndTheNormalBoundary) {
  std::mt19937_64 rng(0x5AB0ull);
  std::vector<double> values = {5e-324, -5e-324, FromBits(0x000FFFFFFFFFFFFFull), DBL_MIN, -DBL_MIN,
                                std::nextafter(DBL_MIN, HUGE_VAL), FromBits(0x0008000000000000ull),
                                FromBits(0x0000000000000003ull)};
  for (int i = 0; i < 120; ++i) values.push_back(FromBits(rng() & 0x800FFFFFFFFFFFFFull));
  Checker c;
  for (double v : values) {
    for (char conversion : std::string(kConversions)) {
      for (int precision = -1; precision <= 40; ++precision) c.Check(Format("", -1, precision, conversion), v);
    }
  }
}

TEST(PrintfExact, HexAtEveryPrecisionWithEveryFlag) {
  std::mt19937_64 rng(0xA11A5ull);
  const std::vector<std::string> flagSets = orbotest::FlagSets("-+ #0");
  Checker c;
  for (int i = 0; i < 3000; ++i) {
    double v = FromBits(rng());
    if (!std::isfinite(v)) v = FromBits(rng() & 0x800FFFFFFFFFFFFFull);  // a subnormal instead
    const char conversion = i % 2 == 0 ? 'a' : 'A';
    for (int precision = -1; precision <= 15; ++precision) c.Check(Format("", -1, precision, conversion), v);
    c.Check(Format("", -1, 40, conversion), v);
    c.Check(Format(flagSets[rng() % flagSets.size()], static_cast<int>(rng() % 40), static_cast<int>(rng() % 16),
                   conversion),
            v);
  }
  for (double v : {0.0, -0.0, 1.0, 1.5, 2.5, 1.96875, 0.5, DBL_MAX, 5e-324, FromBits(0x000FFFFFFFFFFFFFull)}) {
    for (int precision = -1; precision <= 14; ++precision) {
      c.Check(Format("", -1, precision, 'a'), v);
      c.Check(Format("#", -1, precision, 'A'), v);
      c.Check(Format("+012", -1, precision, 'a'), v);
    }
  }
}

TEST(PrintfExact, AlternateGeneralKeepsItsZerosAndPoint) {
  std::mt19937_64 rng(0x6A1Dull);
  Checker c;
  std::vector<double> values(std::begin(orbotest::kDoubleValues), std::end(orbotest::kDoubleValues));
  for (double v : {100000.0, 999999.5, 1e-4, 9.9999e-5, 0.0001234, 123456789.0, 1e15, 0.5, 9.5, 99.5}) {
    values.push_back(v);
  }
  for (int i = 0; i < 40; ++i) values.push_back(std::ldexp(static_cast<double>(rng() % 100000), -static_cast<int>(rng() % 30)));
  for (const std::string& flags : orbotest::FlagSets("-+ #0")) {
    if (flags.find('#') == std::string::npos) continue;
    for (int width : {-1, 12}) {
      for (int precision = -1; precision <= 20; ++precision) {
        for (double v : values) {
          c.Check(Format(flags, width, precision, 'g'), v);
          c.Check(Format(flags, width, precision, 'G'), -v);
        }
      }
    }
  }
}

// A seeded double of one of five kinds: any bit pattern, a subnormal, a short
// dyadic number (ties of every kind), a decimal fraction as a host computes
// it, a stopwatch-like reading.
double RandomValue(std::mt19937_64& rng, unsigned kind) {
  switch (kind % 5) {
    case 0: {
      const double v = FromBits(rng());
      return std::isfinite(v) ? v : 1.0;
    }
    case 1:
      return FromBits(rng() & 0x800FFFFFFFFFFFFFull);
    case 2: {
      const unsigned bitsOfQ = static_cast<unsigned>(rng() % 53) + 1;
      const uint64_t q = (rng() & ((uint64_t{1} << bitsOfQ) - 1)) | 1u;
      return std::ldexp(static_cast<double>(q), static_cast<int>(rng() % 160) - 100);
    }
    case 3:
      return static_cast<double>(rng() % 100000000u) / std::ldexp(1.0, static_cast<int>(rng() % 20)) / 1000.0;
    default:
      return static_cast<double>(rng() % 1000000000u) / 1000.0;
  }
}

TEST(PrintfExact, SeededRandomFormatsOfEveryConversion) {
  std::mt19937_64 rng(0xE4AC7ull);
  const std::vector<std::string> flagSets = orbotest::FlagSets("-+ #0");
  Checker c;
  for (unsigned i = 0; i < 60000; ++i) {
    const double v = RandomValue(rng, i);
    const int width = rng() % 3 == 0 ? -1 : static_cast<int>(rng() % 50);
    int precision = rng() % 6 == 0 ? -1 : static_cast<int>(rng() % 45);
    if (rng() % 50 == 0) precision = static_cast<int>(rng() % 1100);
    const char conversion = kConversions[rng() % 8];
    c.Check(Format(flagSets[rng() % flagSets.size()], width, precision, conversion), v);
  }
}

TEST(PrintfExact, RoundingDirectionsAreFollowedInEveryConversion) {
  // The digits follow the current rounding direction as glibc's do: a fixed
  // table on every platform, and glibc itself where it is the oracle.
  struct Case {
    int mode;
    const char* text;
  };
  const char* format = "%.3f|%.3f|%.0e|%.2e|%.3g|%.3g|%.1a|%.1a|%.0f|%.0f|%.3f";
  const Case cases[] = {
      {FE_TONEAREST, "0.000|-0.000|2e+00|-3.33e-01|0.667|-0.667|0x1.5p-2|-0x1.5p-2|0|-2|0.000"},
      {FE_UPWARD, "0.001|-0.000|3e+00|-3.33e-01|0.667|-0.666|0x1.6p-2|-0x1.5p-2|1|-2|0.000"},
      {FE_DOWNWARD, "0.000|-0.001|2e+00|-3.34e-01|0.666|-0.667|0x1.5p-2|-0x1.6p-2|0|-3|0.000"},
      {FE_TOWARDZERO, "0.000|-0.000|2e+00|-3.33e-01|0.666|-0.666|0x1.5p-2|-0x1.5p-2|0|-2|0.000"},
  };
  const double third = 1.0 / 3.0;
  const int saved = std::fegetround();
  std::mt19937_64 rng(0xF0E5ull);
  for (const Case& k : cases) {
    ASSERT_EQ(std::fesetround(k.mode), 0);
    const std::string ours = Narrow(format, 0.0001, -0.0001, 2.5, -third, 2 * third, -2 * third, third, -third, 0.5,
                                    -2.5, 0.0);
    const WideString wide = WideAppended(Widen(format).c_str(), 0.0001, -0.0001, 2.5, -third, 2 * third, -2 * third, third,
                                 -third, 0.5, -2.5, 0.0);
    std::string wanted;
    if (orbotest::CLibraryPrintfIsC99()) {
      wanted = Oracle(format, 0.0001, -0.0001, 2.5, -third, 2 * third, -2 * third, third, -third, 0.5, -2.5, 0.0);
      Checker c;
      for (int i = 0; i < 4000; ++i) {
        const double v = RandomValue(rng, static_cast<unsigned>(i));
        c.Check(Format("", -1, static_cast<int>(rng() % 25), kConversions[rng() % 8]), v);
      }
    }
    std::fesetround(saved);
    EXPECT_EQ(ours, k.text) << "mode " << k.mode;
    if (!wanted.empty()) {
      EXPECT_EQ(wanted, k.text) << "the C library, mode " << k.mode;
    }
    EXPECT_EQ(wide, Widen(k.text)) << "mode " << k.mode;
  }
}

TEST(PrintfExact, TheOneWordFixedDigitsGiveTheSameAsTheWordArray) {
  // Magnitudes below 2^53 with at most 60 bits below the point take their
  // decimals from one 64-bit word; the word array must give the same digits,
  // on every platform and in every rounding direction.
  using qvp::text16::detail::DecimalDigits;
  using qvp::text16::detail::RoundingMode;
  std::mt19937_64 rng(0x1E0Dull);
  std::size_t mismatches = 0;
  std::string first;
  for (int i = 0; i < 40000; ++i) {
    const uint64_t mantissa = (rng() & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int below = 1 + static_cast<int>(rng() % 60);  // bits below the point
    const double v = std::ldexp(static_cast<double>(mantissa >> (rng() % 50)), -below);
    const std::size_t precision = static_cast<std::size_t>(rng() % 70);
    const RoundingMode mode = static_cast<RoundingMode>(rng() % 4);
    const bool negative = rng() % 2 == 0;
    DecimalDigits fast, words;
    qvp::text16::detail::FixedDigits(v, negative, precision, mode, fast);
    qvp::text16::detail::FixedDigitsByWordsTestOnly(v, negative, precision, mode, words);
    // The word array makes nine decimals at a time, so it may store zeros
    // that the other leaves to `zeros`: the texts are compared.
    const auto text = [](const DecimalDigits& d) {
      return std::string(d.Digits(), d.count) + std::string(d.zeros, '0') + "@" + std::to_string(d.exponent);
    };
    const bool same = text(fast) == text(words);
    if (!same && mismatches++ == 0) first = HexBits(v) + " at " + std::to_string(precision);
  }
  EXPECT_EQ(mismatches, 0u) << first;
}

// FNV-1a over bytes.
uint64_t Fnv1a(uint64_t hash, const std::string& text) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

TEST(PrintfExact, EveryPlatformPrintsTheSameBytes) {
  // A seeded set of formats and doubles made from bit patterns and exact
  // ldexp only, so that every platform sees the same values; the digest of
  // the engine's output was taken where glibc agreed with every text.
  std::mt19937_64 rng(0xB17E5ull);
  const std::vector<std::string> flagSets = orbotest::FlagSets("-+ #0");
  uint64_t digest = 0xCBF29CE484222325ull;
  Checker c;
  // One rng() call per statement: the order of calls within an expression
  // would be the compiler's choice.
  for (unsigned i = 0; i < 20000; ++i) {
    double v = 0.0;
    const uint64_t r = rng();
    if (i % 3 == 0) {
      v = FromBits(r);
    } else if (i % 3 == 1) {
      v = FromBits(r & 0x800FFFFFFFFFFFFFull);
    } else {
      const uint64_t bitsOfQ = rng() % 53 + 1;
      const uint64_t q = (r & ((uint64_t{1} << bitsOfQ) - 1)) | 1u;
      const int scale = static_cast<int>(rng() % 200) - 120;
      v = std::ldexp(static_cast<double>(q), scale);
    }
    const int width = rng() % 3 == 0 ? -1 : static_cast<int>(rng() % 40);
    const int precision = rng() % 5 == 0 ? -1 : static_cast<int>(rng() % 40);
    const std::string& flags = flagSets[rng() % flagSets.size()];
    const char conversion = kConversions[rng() % 8];
    const std::string format = Format(flags, width, precision, conversion);
    c.Check(format, v);  // infinities and NaNs included
    digest = Fnv1a(digest, Narrow(format.c_str(), v));
  }
  EXPECT_EQ(digest, 0xB609D1FB2FEBEA6Dull) << std::hex << digest;
}

TEST(PrintfExact, AlternateGeneralKeepsItsZerosAfterACarryUnlikeGlibc) {
  // Where glibc drops them (see GlibcDropsAlternateZeros), C99 and the
  // Windows runtime keep the zeros, and so does the engine on every platform.
  EXPECT_EQ(Narrow("%#g|%#G|%#.2g|%#.1g|%#12.3g", 999999.5, -999999.5, 99.5, 9.5, 999.7),
            "1.00000e+06|-1.00000E+06|1.0e+02|1.e+01|    1.00e+03");
  EXPECT_EQ(Narrow("%#g|%#.3g|%#.2g", 99999.96, 9.9996, 0.0996), "100000.|10.0|0.10");
}

}  // namespace
