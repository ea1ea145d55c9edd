// Test support: the case tables of the printf engine's tests, shared by the
// comparison with the C library and the one with the Windows C runtime.
#ifndef ORBO_TESTS_PRINTFCASES_H
#define ORBO_TESTS_PRINTFCASES_H

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace orbotest {

// Every ordered subset of the flag characters given.
inline std::vector<std::string> FlagSets(const std::string& flags) {
  std::vector<std::string> sets;
  for (unsigned mask = 0; mask < (1u << flags.size()); ++mask) {
    std::string set;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (mask & (1u << i)) set.push_back(flags[i]);
    }
    sets.push_back(set);
  }
  return sets;
}

// Widths and precisions of the integer conversions.
inline const std::vector<std::string> kWidths = {"", "1", "6", "13"};
inline const std::vector<std::string> kIntPrecisions = {"", ".", ".0", ".1", ".4", ".12"};

// 32-bit values around every boundary of the integer conversions.
inline const uint32_t kInt32Values[] = {0u,          1u,          7u,          42u,         255u,
                                        256u,        0x7FFFu,     0xFFFFu,     0x12345678u, 0x7FFFFFFFu,
                                        0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFD6u};

// The two's-complement reading of v.
inline int32_t AsSigned(uint32_t v) {
  return v <= 0x7FFFFFFFu ? static_cast<int32_t>(v) : -static_cast<int32_t>(0xFFFFFFFFu - v) - 1;
}

// Doubles for the floating-point conversions: zeros, halves, carries, the
// extremes, infinities and NaNs of either sign.
inline const double kDoubleValues[] = {0.0,
                                       -0.0,
                                       1.0,
                                       -1.5,
                                       0.1,
                                       2.5,
                                       0.125,
                                       9.9999995,
                                       123456.789,
                                       1e21,
                                       1e-300,
                                       5e-324,
                                       DBL_MAX,
                                       -DBL_MIN,
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN(),
                                       -std::numeric_limits<double>::quiet_NaN()};

// Texts for the string conversions.
inline const char* const kStringTexts[] = {"", "a", "hello", "hello, world!"};

}  // namespace orbotest

#endif
