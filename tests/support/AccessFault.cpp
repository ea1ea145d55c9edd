// Test support: the line that a child prints at its access fault.
#include "tests/support/AccessFault.h"

namespace orbotest {

// Declared extern in the header, which gives this const array external linkage despite the
// namespace scope.
const char kFaultAtExpectedAddress[] = "access fault at the expected address";

namespace {

std::size_t Append(char* line, std::size_t at, const char* text) {
  while (*text != '\0' && at + 1 < kFaultLineBytes) line[at++] = *text++;
  return at;
}

std::size_t AppendHex(char* line, std::size_t at, uintptr_t value) {
  at = Append(line, at, "0x");
  // From the top nibble down to shift 0, leading zeros kept: a 64-bit value starts at shift 60 and
  // gives 16 digits.
  for (int shift = static_cast<int>(sizeof value * 8) - 4; shift >= 0; shift -= 4) {
    if (at + 1 < kFaultLineBytes) line[at++] = "0123456789abcdef"[(value >> shift) & 0xF];
  }
  return at;
}

}  // namespace

std::size_t FormatFaultLine(uintptr_t fault, uintptr_t expected, char* line) {
  std::size_t at = 0;
  if (fault == expected) {
    at = Append(line, at, kFaultAtExpectedAddress);
  } else {
    // An address follows "at " here, so this line never contains kFaultAtExpectedAddress. With
    // 64-bit addresses it takes 75 characters, well within kFaultLineBytes.
    at = Append(line, at, "access fault at ");
    at = AppendHex(line, at, fault);
    at = Append(line, at, ", not at the expected ");
    at = AppendHex(line, at, expected);
  }
  at = Append(line, at, "\n");
  // Append and AppendHex stop at kFaultLineBytes - 1, which leaves room for this terminator.
  line[at] = '\0';
  return at;
}

}  // namespace orbotest
