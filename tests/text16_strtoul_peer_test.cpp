// The 16-bit wcstoul (WideToUInt32) against the platform's own strtoul where
// unsigned long is 32 bits: the Windows C runtime's wcstoul, the 32-bit Linux
// C library's strtoul, on the case tables of the comparison with strtoull.
// Where a peer departs from the parser's contract, the case is compared in
// the contract's terms:
// - code units beyond ASCII are neither digits nor white space (the Windows
//   runtime also reads the digits of other scripts): the peer reads the text
//   with each of them as '@';
// - on overflow the result is 0xFFFFFFFF whatever the sign (the Windows
//   runtime negates it to 1 after a minus);
// - of a 0x with no hex digit after it the 0 is read (the Windows runtime
//   reads nothing).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/text16/Text16.h"
#include "tests/support/StrtoulCases.h"
#include "tests/support/SystemPeers.h"

namespace {

using qvp::WideString;

struct Parsed {
  uint32_t value;
  std::size_t consumed;
};

WideString W(const char* text) {
  WideString out;
  for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<QVWCHAR>(static_cast<unsigned char>(*p)));
  return out;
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

Parsed Ours(const WideString& text, int base) {
  const QVWCHAR* end = nullptr;
  const uint32_t value = qvp::WideToUInt32(text.c_str(), &end, base);
  return {value, static_cast<std::size_t>(end - text.c_str())};
}

// The peer's answer, read in the terms of the parser's contract.
Parsed Peer(const WideString& text, int base) {
  WideString ascii = text;
  for (QVWCHAR& u : ascii) {
    if (static_cast<uint16_t>(u) >= 0x80) u = QVWCHAR('@');
  }
  uint32_t value = 0;
  std::size_t consumed = 0;
  bool range = false;
  EXPECT_TRUE(orbotest::PlatformStrtoul32(ascii.c_str(), base, value, consumed, range));
  if (range) return {0xFFFFFFFFu, consumed};
  if (consumed == 0 && (base == 0 || base == 16)) {
    std::size_t i = 0;
    while (ascii[i] == QVWCHAR(' ') || (ascii[i] >= QVWCHAR('\t') && ascii[i] <= QVWCHAR('\r'))) ++i;
    if (ascii[i] == QVWCHAR('+') || ascii[i] == QVWCHAR('-')) ++i;
    if (ascii[i] == QVWCHAR('0') && (ascii[i + 1] == QVWCHAR('x') || ascii[i + 1] == QVWCHAR('X'))) return {0, i + 1};
  }
  return {value, consumed};
}

TEST(WideToUInt32AgainstThePlatform, CaseTable) {
  std::string list;
  std::size_t mismatches = 0;
  std::size_t checked = 0;
  for (const char* field : orbotest::kStrtoulFields) {
    const WideString text = W(field);
    for (int base : orbotest::kStrtoulBases) {
      const Parsed peer = Peer(text, base);
      const Parsed ours = Ours(text, base);
      ++checked;
      if (ours.value != peer.value || ours.consumed != peer.consumed) {
        ++mismatches;
        list += Describe(text, base) + ": ours " + std::to_string(ours.value) + "/" + std::to_string(ours.consumed) +
                " peer " + std::to_string(peer.value) + "/" + std::to_string(peer.consumed) + "\n";
      }
    }
  }
  EXPECT_GT(checked, 300u);
  EXPECT_EQ(mismatches, 0u) << list;
}

TEST(WideToUInt32AgainstThePlatform, SeededRandomFields) {
  std::mt19937 random(20240611u);
  const std::string alphabet = " \t+-00001117799aAfFgGzZxX";
  std::size_t mismatches = 0;
  std::string first;
  for (int round = 0; round < 100000; ++round) {
    WideString text;
    const std::size_t length = random() % 14;
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned pick = random() % 10;
      if (pick < 7) {
        text.push_back(static_cast<QVWCHAR>(alphabet[random() % alphabet.size()]));
      } else if (pick < 9) {
        text.push_back(static_cast<QVWCHAR>("0123456789abcdefABCDEF"[random() % 22]));
      } else {
        text.push_back(static_cast<QVWCHAR>(random() % 0x10000));
      }
    }
    const int base = orbotest::kStrtoulBases[random() % (sizeof(orbotest::kStrtoulBases) / sizeof(int))];
    const Parsed peer = Peer(text, base);
    const Parsed ours = Ours(text, base);
    if (ours.value != peer.value || ours.consumed != peer.consumed) {
      if (mismatches++ == 0) first = Describe(text, base);
    }
  }
  EXPECT_EQ(mismatches, 0u) << "first: " << first;
}

}  // namespace
