// Tests of WideToUInt32 against the C library's strtoull on a narrow copy,
// cut to the 32-bit unsigned long of the Windows C library.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/text16/Text16.h"
#include "tests/support/StrtoulCases.h"

namespace {

using qvp::WideString;

struct Parsed {
  uint32_t value;
  std::size_t consumed;  // code units up to where the parse ended
};

// The oracle: strtoull on a narrow copy of the text, where every code unit
// beyond ASCII becomes '@' (no digit, sign or white space in any base), and
// its 64-bit answer cut to 32 bits the way a 32-bit strtoul gives it.
Parsed Expected(const WideString& text, int base) {
  std::string narrow;
  for (QVWCHAR u : text) narrow.push_back(u < 0x80 ? static_cast<char>(u) : '@');
  // glibc leaves the end pointer alone for a base it does not take.
  if (base < 0 || base == 1 || base > 36) return {0, 0};
  char* end = nullptr;
  errno = 0;
  const unsigned long long raw = std::strtoull(narrow.c_str(), &end, base);
  const bool range = errno == ERANGE;
  const std::size_t consumed = static_cast<std::size_t>(end - narrow.c_str());
  std::size_t i = 0;
  while (narrow[i] == ' ' || (narrow[i] >= '\t' && narrow[i] <= '\r')) ++i;
  const std::size_t digits = i + (narrow[i] == '+' || narrow[i] == '-' ? 1 : 0);
  if (consumed == 0) {
    // A 0x with no hex digit after it: C libraries differ (glibc reads the
    // 0, mingw-w64 nothing); the contract reads the 0.
    const bool hex = base == 16 || base == 0;
    if (hex && narrow[digits] == '0' && (narrow[digits + 1] == 'x' || narrow[digits + 1] == 'X')) {
      return {0, digits + 1};
    }
    return {0, 0};
  }
  // strtoull negates modulo 2^64; the magnitude that was read decides overflow.
  const bool negative = narrow[i] == '-';
  const unsigned long long magnitude = negative ? 0ull - raw : raw;
  if (range || magnitude > 0xFFFFFFFFull) return {0xFFFFFFFFu, consumed};
  const uint32_t value = static_cast<uint32_t>(magnitude);
  return {negative ? 0u - value : value, consumed};
}

Parsed Ours(const WideString& text, int base) {
  const QVWCHAR* end = nullptr;
  const uint32_t value = qvp::WideToUInt32(text.c_str(), &end, base);
  return {value, static_cast<std::size_t>(end - text.c_str())};
}

std::string Describe(const WideString& text, int base) {
  std::string out = "base " + std::to_string(base) + " \"";
  for (QVWCHAR u : text) {
    if (u >= 0x20 && u < 0x7F) {
      out.push_back(static_cast<char>(u));
    } else {
      out += "\\u" + std::to_string(static_cast<unsigned>(u));
    }
  }
  return out + "\"";
}

WideString W(const char* text) {
  WideString out;
  for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<QVWCHAR>(static_cast<unsigned char>(*p)));
  return out;
}

const auto& kBases = orbotest::kStrtoulBases;
const auto& kFields = orbotest::kStrtoulFields;

TEST(WideToUInt32, TableMatchesTheCLibraryCutToThirtyTwoBits) {
  for (const char* field : kFields) {
    const WideString text = W(field);
    for (int base : kBases) {
      const Parsed want = Expected(text, base);
      const Parsed got = Ours(text, base);
      EXPECT_EQ(got.value, want.value) << Describe(text, base);
      EXPECT_EQ(got.consumed, want.consumed) << Describe(text, base);
    }
  }
}

TEST(WideToUInt32, ChosenResultsOfTheContract) {
  struct Case {
    const QVWCHAR* text;
    int base;
    uint32_t value;
    std::size_t consumed;
  };
  const Case cases[] = {
      {QV_T("4294967295"), 10, 0xFFFFFFFFu, 10},
      {QV_T("4294967296"), 10, 0xFFFFFFFFu, 10},    // overflow, every digit consumed
      {QV_T("-4294967296"), 10, 0xFFFFFFFFu, 11},   // overflow wins over the sign
      {QV_T("-1"), 10, 0xFFFFFFFFu, 2},             // minus negates modulo 2^32
      {QV_T("-2"), 16, 0xFFFFFFFEu, 2},
      {QV_T("-0x10"), 16, 0xFFFFFFF0u, 5},
      {QV_T("0x"), 16, 0, 1},                       // only the 0 is read
      {QV_T(" -0xg"), 0, 0, 3},
      {QV_T("0x1A"), 0, 0x1A, 4},
      {QV_T("017"), 0, 15, 3},
      {QV_T("019"), 0, 1, 2},
      {QV_T("0x1A"), 10, 0, 1},
      {QV_T("   "), 10, 0, 0},                      // no digits: the start
      {QV_T(" +"), 10, 0, 0},
      {QV_T("00112233-4455"), 16, 0x00112233u, 8},
      {QV_T("-4455"), 16, 0u - 0x4455u, 5},
      {QV_T("8899AABBCCDDEEFF"), 16, 0xFFFFFFFFu, 16},
  };
  for (const Case& c : cases) {
    const Parsed got = Ours(c.text, c.base);
    EXPECT_EQ(got.value, c.value) << Describe(c.text, c.base);
    EXPECT_EQ(got.consumed, c.consumed) << Describe(c.text, c.base);
  }
}

TEST(WideToUInt32, InvalidBasesGiveZeroAtTheStart) {
  const WideString text = QV_T(" 123");
  for (int base : {-1, 1, 37, 64, INT_MIN, INT_MAX}) {
    const QVWCHAR* end = reinterpret_cast<const QVWCHAR*>(&base);
    EXPECT_EQ(qvp::WideToUInt32(text.c_str(), &end, base), 0u) << base;
    EXPECT_EQ(end, text.c_str()) << base;
  }
}

TEST(WideToUInt32, EndMayBeNull) {
  EXPECT_EQ(qvp::WideToUInt32(QV_T("  0x7fffFFFF tail"), nullptr, 16), 0x7FFFFFFFu);
  EXPECT_EQ(qvp::WideToUInt32(QV_T("nothing"), nullptr, 10), 0u);
  const QVWCHAR* end = QV_T("x");
  EXPECT_EQ(qvp::WideToUInt32(nullptr, &end, 10), 0u);
  EXPECT_EQ(end, nullptr);
}

TEST(WideToUInt32, CodeUnitsBeyondAsciiAreNeitherDigitsNorSpace) {
  // Each of these has a low byte that is a digit, a letter, a sign, an x or
  // white space: a parser that looked at the low byte only would take them.
  const QVWCHAR strangers[] = {0x0661, 0xFF10, 0x0130, 0x0131, 0x0141, 0x0161, 0x0178, 0x012B,
                               0x012D, 0x0120, 0x0109, 0x3000, 0x00A0, 0x2003, 0xFEFF, 0xD835};
  Parsed want;
  Parsed got;
  for (QVWCHAR stranger : strangers) {
    for (const char* around : {"%1", "1%", "0%1", "0x%1", "-%1", "+%", "% 5", "%"}) {
      WideString text;
      for (const char* p = around; *p != 0; ++p) text.push_back(*p == '%' ? stranger : QVWCHAR(*p));
      for (int base : kBases) {
        want = Expected(text, base);
        got = Ours(text, base);
        EXPECT_EQ(got.value, want.value) << Describe(text, base);
        EXPECT_EQ(got.consumed, want.consumed) << Describe(text, base);
      }
    }
  }
  // Spelled out for two of them: no digit and no white space.
  EXPECT_EQ(Ours(WideString(1, QVWCHAR(0x0661)), 10).consumed, 0u);
  got = Ours(WideString(1, QVWCHAR(0x3000)) + QV_T("12"), 10);
  EXPECT_EQ(got.value, 0u);
  EXPECT_EQ(got.consumed, 0u);
}

TEST(WideToUInt32, SeededRandomFieldsMatchTheCLibrary) {
  std::mt19937 random(20240531u);
  const std::string alphabet = " \t\n\r\v\f+-0000111799aAfFgGzZxX";
  std::size_t mismatches = 0;
  std::string first;
  for (int round = 0; round < 200000; ++round) {
    WideString text;
    const std::size_t length = random() % 16;
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly digits of the wider bases, now and then a long run of them.
      const unsigned pick = random() % 10;
      if (pick < 7) {
        text.push_back(static_cast<QVWCHAR>(alphabet[random() % alphabet.size()]));
      } else if (pick < 9) {
        text.push_back(static_cast<QVWCHAR>("0123456789abcdefABCDEF"[random() % 22]));
      } else {
        text.push_back(static_cast<QVWCHAR>(random() % 0x10000));
      }
    }
    if (random() % 8 == 0) text += QV_T("123456789ABCDEF");
    const int base = kBases[random() % (sizeof(kBases) / sizeof(kBases[0]))] + (random() % 4 == 0 ? 1 : 0);
    const Parsed want = Expected(text, base);
    const Parsed got = Ours(text, base);
    if (want.value != got.value || want.consumed != got.consumed) {
      if (mismatches++ == 0) first = Describe(text, base);
    }
  }
  EXPECT_EQ(mismatches, 0u) << "first: " << first;
}

// ---- Overflow decisions and digit runs against the oracle ------------------

// v written in base, with upper- or lower-case letters.
WideString InBase(uint64_t v, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
  WideString out;
  do {
    out.insert(out.begin(), static_cast<QVWCHAR>(digits[v % base]));
    v /= base;
  } while (v != 0);
  return out;
}

TEST(WideToUInt32, OverflowAtEveryBaseAndLastDigitMatchesTheReference) {
  // The decision falls on the digit that follows a value near 0xFFFFFFFF /
  // base: every such value, every digit of the base, with and without more
  // digits after it and with the signs and prefixes in front.
  std::size_t mismatches = 0;
  std::string first;
  auto check = [&](const WideString& text, int base) {
    const Parsed want = Expected(text, base);
    const Parsed got = Ours(text, base);
    if ((want.value != got.value || want.consumed != got.consumed) && mismatches++ == 0) first = Describe(text, base);
  };
  for (unsigned base = 2; base <= 36; ++base) {
    const uint64_t pivot = UINT32_MAX / base;
    for (uint64_t v = pivot - 2; v <= pivot + 2; ++v) {
      for (unsigned d = 0; d < base; ++d) {
        for (const char* tail : {"", "0", "1", "00"}) {
          const WideString number = InBase(v, base, d % 2 == 0) + InBase(d, base, false) + W(tail);
          for (const char* head : {"", " -", "+", "\t"}) {
            check(W(head) + number, static_cast<int>(base));
            if (base == 16) {
              check(W(head) + QV_T("0x") + number, 16);
              check(W(head) + QV_T("0X") + number, 0);
            }
            if (base == 10 && number[0] != QV_T('0')) check(W(head) + number, 0);
            if (base == 8) check(W(head) + QV_T("0") + number, 0);
          }
        }
      }
    }
    // Exactly the maximum and one beyond it, with digits of every kind after.
    for (uint64_t v : {uint64_t{UINT32_MAX}, uint64_t{UINT32_MAX} + 1, uint64_t{UINT32_MAX} * base}) {
      check(InBase(v, base, true), static_cast<int>(base));
      check(InBase(v, base, false) + InBase(base - 1, base, false), static_cast<int>(base));
    }
  }
  EXPECT_EQ(mismatches, 0u) << "first: " << first;
}

TEST(WideToUInt32, SeededRandomDigitRunsMatchTheReference) {
  std::mt19937 random(20250114u);
  std::size_t mismatches = 0;
  std::string first;
  for (int round = 0; round < 300000; ++round) {
    const int base = random() % 8 == 0 ? 0 : static_cast<int>(random() % 35) + 2;
    WideString text;
    const unsigned head = random() % 6;
    if (head == 1) text += QV_T(" ");
    if (head == 2) text += QV_T("-");
    if (head == 3) text += QV_T("+0x");
    if (head == 4) text += QV_T("0");
    // Digit runs of any length, mostly of the base, a few just beyond it.
    const std::size_t length = random() % 4 == 0 ? random() % 40 : random() % 12;
    const unsigned span = base == 0 ? 16 : static_cast<unsigned>(base);
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned d = random() % 16 == 0 ? span : random() % span;
      if (d >= 36) break;
      text += InBase(d, 36, random() % 2 == 0);
    }
    if (random() % 4 == 0) text.push_back(static_cast<QVWCHAR>(random() % 0x80));
    const Parsed want = Expected(text, base);
    const Parsed got = Ours(text, base);
    if ((want.value != got.value || want.consumed != got.consumed) && mismatches++ == 0) first = Describe(text, base);
  }
  EXPECT_EQ(mismatches, 0u) << "first: " << first;
}

}  // namespace
