// The oracle's verdict: a failed check prints what differed and aborts, which
// libFuzzer (and the replay main) report as a finding with its input.
#ifndef ORBO_FUZZ_FUZZCHECK_H
#define ORBO_FUZZ_FUZZCHECK_H

#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace orbofuzz {

// Reports a finding and ends the process.
[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: oracle mismatch: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Printable ASCII of a code-unit sequence, other units as \uXXXX.
template <typename Unit>
std::string Show(const Unit* text, std::size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned long u = static_cast<unsigned long>(static_cast<typename std::make_unsigned<Unit>::type>(text[i]));
    if (u >= 0x20 && u < 0x7F && u != '\\') {
      out.push_back(static_cast<char>(u));
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 0xF]);
    }
  }
  return out;
}
template <typename String>
std::string Show(const String& text) {
  return Show(text.data(), text.size());
}

}  // namespace orbofuzz

// Checks a condition of the oracle; `what` is evaluated only on failure.
#define FUZZ_CHECK(condition, what)                                              \
  do {                                                                           \
    if (!(condition)) ::orbofuzz::Fail(__FILE__, __LINE__, std::string(what));   \
  } while (false)

#endif
