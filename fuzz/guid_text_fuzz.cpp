// Fuzz target: GUID text. QV_AToGUID reads an exactly sized heap copy of the
// text (so a read past its terminating zero is caught) and is checked field by
// field against strtoull read from the field's fixed position, with 0 for a
// field that starts beyond the zero. QV_GUIDToA writes into exactly 37 units
// and is checked against snprintf; a GUID written in the 42-unit layout with
// random separators reads back unchanged.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <OrboDaredi/QVGuidText.h>
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"

namespace {

using orbofuzz::FuzzInput;

const std::size_t kFieldStart[11] = {0, 9, 14, 19, 22, 25, 28, 31, 34, 37, 40};
const uint32_t kFieldMask[11] = {0xFFFFFFFFu, 0xFFFFu, 0xFFFFu, 0xFFu, 0xFFu, 0xFFu,
                                 0xFFu,       0xFFu,   0xFFu,   0xFFu, 0xFFu};

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// wcstoul(text, nullptr, 16) with a 32-bit unsigned long, by strtoull on a
// narrow copy (units beyond ASCII become '@', which no number contains).
uint32_t HexField(const std::vector<QVWCHAR>& text, std::size_t start) {
  std::string narrow;
  for (std::size_t i = start; i < text.size() && text[i] != 0; ++i) {
    narrow.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '@');
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long raw = std::strtoull(narrow.c_str(), &end, 16);
  if (end == narrow.c_str()) return 0;
  std::size_t i = 0;
  while (IsCSpace(narrow[i])) ++i;
  const bool negative = narrow[i] == '-';
  const unsigned long long magnitude = negative ? 0ull - raw : raw;
  if (errno == ERANGE || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  const uint32_t value = static_cast<uint32_t>(magnitude);
  return negative ? 0u - value : value;
}

GUID Expected(const std::vector<QVWCHAR>& text, std::size_t length) {
  uint32_t value[11];
  for (int i = 0; i < 11; ++i) value[i] = kFieldStart[i] <= length ? HexField(text, kFieldStart[i]) & kFieldMask[i] : 0;
  GUID g;
  g.Data1 = value[0];
  g.Data2 = static_cast<uint16_t>(value[1]);
  g.Data3 = static_cast<uint16_t>(value[2]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(value[3 + i]);
  return g;
}

std::string ShowGuid(const GUID& g) {
  char text[64];
  std::snprintf(text, sizeof text, "%08X %04X %04X %02X %02X %02X %02X %02X %02X %02X %02X",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

bool SameGuid(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// Units that GUID texts are made of, and some that make fields interesting.
const char kAlphabet[] = "0123456789abcdefABCDEF----    {}xX+-\t0";

std::vector<QVWCHAR> Widen(const char* text) {
  std::vector<QVWCHAR> out;
  for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<QVWCHAR>(static_cast<unsigned char>(*p)));
  out.push_back(0);
  return out;
}

void CheckReader(FuzzInput& in) {
  std::vector<QVWCHAR> text;
  const std::size_t wanted = in.Below(64);
  while (text.size() < wanted) {
    const uint8_t kind = in.Byte();
    if (kind < 0xE0) {
      text.push_back(static_cast<QVWCHAR>(kAlphabet[kind % (sizeof kAlphabet - 1)]));
    } else {
      text.push_back(static_cast<QVWCHAR>(in.U16()));
    }
  }
  std::size_t length = 0;
  while (length < text.size() && text[length] != 0) ++length;
  text.resize(length);
  text.push_back(0);

  GUID got;
  std::memset(&got, 0xA5, sizeof got);
  QV_AToGUID(got, text.data());
  const GUID want = Expected(text, length);
  FUZZ_CHECK(SameGuid(got, want), "QV_AToGUID of [" + orbofuzz::Show(text.data(), length) + "] gave " +
                                      ShowGuid(got) + ", want " + ShowGuid(want));
}

GUID RandomGuid(FuzzInput& in) {
  GUID g;
  g.Data1 = in.U32();
  g.Data2 = in.U16();
  g.Data3 = in.U16();
  for (uint8_t& b : g.Data4) b = in.Byte();
  return g;
}

void CheckWriterAndLayout(FuzzInput& in) {
  const GUID g = RandomGuid(in);
  // Exactly 37 units: a write past them is caught.
  std::vector<QVWCHAR> written(37, QVWCHAR(0x5A5A));
  QV_GUIDToA(g, written.data());
  char expected[40];
  std::snprintf(expected, sizeof expected, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  FUZZ_CHECK(written == Widen(expected), "QV_GUIDToA of " + ShowGuid(g) + " wrote [" +
                                              orbofuzz::Show(written.data(), written.size()) + "]");

  // The reader's own layout, with separators that are no hexadecimal digit
  // (the last may be the terminating zero), in either case.
  static const char kSeparators[] = "- :_.,;/|";
  const bool lower = in.Bool();
  char layout[64];
  std::snprintf(layout, sizeof layout, lower ? "%08x-%04x-%04x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-"
                                             : "%08X-%04X-%04X-%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X-",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  std::size_t n = std::strlen(layout);
  for (std::size_t i = 0; i < n; ++i) {
    if (layout[i] == '-') layout[i] = kSeparators[in.Below(sizeof kSeparators - 1)];
  }
  if (in.Bool()) layout[--n] = '\0';  // 41 units: the last separator is the zero
  GUID back;
  std::memset(&back, 0x5A, sizeof back);
  const std::vector<QVWCHAR> text = Widen(layout);
  QV_AToGUID(back, text.data());
  FUZZ_CHECK(SameGuid(back, g), std::string("QV_AToGUID of the layout [") + layout + "] gave " + ShowGuid(back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  if (in.Bool()) {
    CheckWriterAndLayout(in);
  } else {
    CheckReader(in);
  }
  return 0;
}
