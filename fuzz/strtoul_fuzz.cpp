// Fuzz target: the 16-bit wcstoul (qvp::WideToUInt32). The oracle is the C
// library's strtoull on a narrow copy of the text, cut to the 32-bit unsigned
// long of the Windows C library. The text is an exactly sized heap copy, so
// a read past its terminating zero is caught.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "platform/text16/Text16.h"

namespace {

using orbofuzz::FuzzInput;

struct Parsed {
  uint32_t value;
  std::size_t consumed;  // code units up to where the parse ended
};

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// strtoull on a narrow copy in which every unit beyond ASCII is '@' (no
// digit, sign or white space in any base), its answer cut to 32 bits.
Parsed Expected(const std::vector<QVWCHAR>& text, int base) {
  if (base < 0 || base == 1 || base > 36) return {0, 0};
  std::string narrow;
  for (QVWCHAR u : text) {
    if (u == 0) break;
    narrow.push_back(u < 0x80 ? static_cast<char>(u) : '@');
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long raw = std::strtoull(narrow.c_str(), &end, base);
  const bool range = errno == ERANGE;
  const std::size_t consumed = static_cast<std::size_t>(end - narrow.c_str());
  if (consumed == 0) return {0, 0};
  // strtoull negates modulo 2^64; the magnitude that was read decides overflow.
  std::size_t i = 0;
  while (IsCSpace(narrow[i])) ++i;
  const bool negative = narrow[i] == '-';
  const unsigned long long magnitude = negative ? 0ull - raw : raw;
  if (range || magnitude > 0xFFFFFFFFull) return {0xFFFFFFFFu, consumed};
  const uint32_t value = static_cast<uint32_t>(magnitude);
  return {negative ? 0u - value : value, consumed};
}

// Code units that make numbers likely: digits, letters, signs, x, white space.
const char kAlphabet[] = "0123456789abcdefxXzZAF+- \t\n0x0X";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const int bases[] = {0, 2, 8, 10, 16, 36, 1, -1, 37};
  const int base = in.Bool() ? in.Pick(bases) : in.Between(-3, 40);
  std::vector<QVWCHAR> text;
  while (in.More() && text.size() < 96) {
    const uint8_t kind = in.Byte();
    if (kind < 0xC0) {
      text.push_back(static_cast<QVWCHAR>(kAlphabet[kind % (sizeof kAlphabet - 1)]));
    } else if (kind < 0xF0) {
      text.push_back(static_cast<QVWCHAR>(in.Byte()));
    } else {
      text.push_back(static_cast<QVWCHAR>(in.U16()));
    }
  }
  // Stop at the first zero and keep exactly the text and its zero.
  std::size_t length = 0;
  while (length < text.size() && text[length] != 0) ++length;
  text.resize(length);
  text.push_back(0);

  const Parsed want = Expected(text, base);
  const QVWCHAR* end = nullptr;
  const uint32_t value = qvp::WideToUInt32(text.data(), &end, base);
  const std::size_t consumed = static_cast<std::size_t>(end - text.data());
  const std::string what = "base " + std::to_string(base) + " text [" + orbofuzz::Show(text.data(), length) + "]";
  FUZZ_CHECK(value == want.value, "value " + std::to_string(value) + " want " + std::to_string(want.value) + ", " + what);
  FUZZ_CHECK(consumed == want.consumed,
             "end after " + std::to_string(consumed) + " units, want " + std::to_string(want.consumed) + ", " + what);
  // A null end pointer gives the same value.
  FUZZ_CHECK(qvp::WideToUInt32(text.data(), nullptr, base) == value, "value without an end pointer, " + what);
  return 0;
}
