// Fuzz target: the multi-string functions. Lists come from the input as raw
// code units and are copied into heap buffers that end exactly at the list's
// final zero (and a pattern into one that ends at its zero), so any read
// past them is caught. The oracle is a plain reimplementation of the rules:
// the list ends at its first empty string, '*' on either side matches any one
// code unit, and past the pattern's zero only an entry's '*' matches.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <OrboDaredi/QVMultiString.h>
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"

namespace {

using orbofuzz::FuzzInput;
using Units = std::vector<QVWCHAR>;

const QVWCHAR kStar = QVWCHAR('*');

// Units of the list: the code units before its final zero, and its entries.
struct List {
  std::size_t units;               // up to and including the final zero
  std::vector<std::size_t> starts; // index of each entry's first unit
  std::vector<std::size_t> lengths;
};

List Parse(const Units& raw) {
  List list{0, {}, {}};
  std::size_t i = 0;
  while (raw[i] != 0) {
    const std::size_t start = i;
    while (raw[i] != 0) ++i;
    list.starts.push_back(start);
    list.lengths.push_back(i - start);
    ++i;
  }
  list.units = i + 1;
  return list;
}

bool Matches(const QVWCHAR* entry, std::size_t length, const Units& pattern) {
  const std::size_t patternLength = pattern.size() - 1;  // pattern ends in its zero
  for (std::size_t k = 0; k < length; ++k) {
    const QVWCHAR e = entry[k];
    const QVWCHAR p = pattern[k < patternLength ? k : patternLength];
    if (e == kStar) continue;
    if (p == kStar) continue;
    if (e != p) return false;
  }
  return true;
}

// Code units from the input, biased toward zeros, stars and a few letters so
// that entries and matches are common.
Units RawUnits(FuzzInput& in, std::size_t max) {
  static const QVWCHAR kCommon[] = {0, 0, 0, kStar, kStar, QVWCHAR('a'), QVWCHAR('b'), QVWCHAR('c')};
  Units out;
  const std::size_t n = in.Below(static_cast<uint32_t>(max + 1));
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t kind = in.Byte();
    if (kind < 0xD0) {
      out.push_back(kCommon[kind % (sizeof kCommon / sizeof kCommon[0])]);
    } else {
      out.push_back(static_cast<QVWCHAR>(in.U16()));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Units raw = RawUnits(in, 200);
  raw.push_back(0);
  raw.push_back(0);
  const List list = Parse(raw);
  // The list alone, in a buffer that ends exactly at its final zero.
  const Units exact(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(list.units));
  const std::string shown = "list [" + orbofuzz::Show(exact.data(), exact.size()) + "]";

  // QV_MStrlen: the list's size minus 2, wrapping for the empty list.
  const uint32_t length = QV_MStrlen(exact.data());
  FUZZ_CHECK(length == static_cast<uint32_t>(list.units - 2),
             "QV_MStrlen gave " + std::to_string(length) + " for " + shown);
  FUZZ_CHECK(QV_MStrlen(nullptr) == 0xFFFFFFFFu, "QV_MStrlen(null)");

  // QV_MStrcpy into a destination exactly the list's size.
  Units copy(list.units, QVWCHAR(0x5A5A));
  const QVWCHAR* end = QV_MStrcpy(copy.data(), exact.data());
  FUZZ_CHECK(end == copy.data() + list.units, "QV_MStrcpy's result for " + shown);
  FUZZ_CHECK(copy == exact, "QV_MStrcpy's copy of " + shown);

  // QV_MStrFind with a pattern from the input, exactly sized.
  Units pattern = RawUnits(in, 12);
  std::size_t patternLength = 0;
  while (patternLength < pattern.size() && pattern[patternLength] != 0) ++patternLength;
  pattern.resize(patternLength);
  pattern.push_back(0);
  const QVWCHAR* want = nullptr;
  for (std::size_t e = 0; e < list.starts.size() && want == nullptr; ++e) {
    if (Matches(exact.data() + list.starts[e], list.lengths[e], pattern)) want = exact.data() + list.starts[e];
  }
  const QVWCHAR* found = QV_MStrFind(exact.data(), pattern.data());
  FUZZ_CHECK(found == want, "QV_MStrFind of pattern [" + orbofuzz::Show(pattern.data(), patternLength) + "] in " +
                                shown + " gave offset " +
                                (found ? std::to_string(found - exact.data()) : std::string("null")) + ", want " +
                                (want ? std::to_string(want - exact.data()) : std::string("null")));
  FUZZ_CHECK(QV_MStrFind(nullptr, pattern.data()) == nullptr, "QV_MStrFind with a null list");
  FUZZ_CHECK(QV_MStrFind(exact.data(), nullptr) == nullptr, "QV_MStrFind with a null pattern");
  return 0;
}
