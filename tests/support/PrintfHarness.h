// Test support: the three ways the printf engine's tests format one case —
// the C library (the oracle), the engine's narrow instantiation and the
// 16-bit engine — each giving the whole text.
#ifndef ORBO_TESTS_PRINTFHARNESS_H
#define ORBO_TESTS_PRINTFHARNESS_H

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text16/PrintfEngine.h"
#include "platform/text16/Text16.h"

namespace orbotest {

// The C library's output for format.
inline std::string Oracle(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    out.assign(buffer.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

// Where the C library, as the oracle, departs from C99 in what the engine's
// tests compare, found by asking it: ucrtbase.dll pads a string with the 0
// flag's zeros (C99 leaves that undefined; glibc and the engine pad with
// spaces), and Wine's ucrtbase.dll rounds exact ties away from zero.
struct OracleDialect {
  bool zeroFlagPadsStrings;
  bool tiesRoundAwayFromZero;
};

inline const OracleDialect& OracleDepartures() {
  static const OracleDialect dialect = {Oracle("%03s", "a") == "00a", Oracle("%.0f|%.0f", 0.5, 2.5) == "1|3"};
  return dialect;
}

// True when v lies exactly halfway between two numbers of `decimals`
// decimals: with v = m * 2^e and m odd, 2 * v * 10^decimals is the odd
// integer m * 5^decimals * 2^(e + 1 + decimals) exactly when e = -(decimals + 1).
inline bool IsExactFixedTie(double v, int decimals) {
  if (v == 0.0 || !std::isfinite(v)) return false;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(v), &exponent);
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  while ((mantissa & 1u) == 0) {
    mantissa >>= 1;
    ++exponent;
  }
  return exponent == -(decimals + 1);
}

// The engine's narrow instantiation, into a growing string.
inline std::string Narrow(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out;
  qvp::text16::FormatAppend<char>(out, format, args);
  va_end(args);
  return out;
}

// The 16-bit engine through WideFormatAppendV.
inline qvp::WideString WideAppended(const QVWCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  qvp::WideString out;
  qvp::WideFormatAppendV(out, format, args);
  va_end(args);
  return out;
}

}  // namespace orbotest

#endif
