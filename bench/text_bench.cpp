// Benchmarks of QV_MStrFind over a long list and of the GUID text round
// trip, each beside a plain reference that gives the same answers.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <OrboDaredi/QVGuidText.h>
#include <OrboDaredi/QVMultiString.h>
#include "platform/text16/Text16.h"

namespace {

typedef std::basic_string<QVWCHAR> Text;

// ---- Multi-string search ----------------------------------------------------

// The name of entry i: "entry-00000", "entry-00001", ...
Text EntryName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "entry-%05d", i);
  return Text(name, name + std::strlen(name));
}

// The first `entries` names packed, with the final zero.
const Text& ListOf(int entries) {
  static std::map<int, Text> lists;
  Text& units = lists[entries];
  if (units.empty()) {
    for (int i = 0; i < entries; ++i) {
      units += EntryName(i);
      units.push_back(0);
    }
    units.push_back(0);
  }
  return units;
}

// The matching rules read plainly: measure the entry, then compare index by
// index, the pattern's zero standing for every position at and after its end.
const QVWCHAR* ReferenceFind(const QVWCHAR* pList, const QVWCHAR* pPattern) {
  const std::size_t patternLength = std::char_traits<QVWCHAR>::length(pPattern);
  for (const QVWCHAR* entry = pList; *entry != 0;) {
    const std::size_t length = std::char_traits<QVWCHAR>::length(entry);
    bool match = true;
    for (std::size_t i = 0; i < length && match; ++i) {
      const QVWCHAR wanted = i < patternLength ? pPattern[i] : QVWCHAR(0);
      match = entry[i] == QV_T('*') || wanted == QV_T('*') || entry[i] == wanted;
    }
    if (match) return entry;
    entry += length + 1;
  }
  return nullptr;
}

// Patterns: the last entry (the whole list is walked), the same with a
// wildcard that still matches only the last entry, and one that matches
// nothing.
Text PatternFor(int kind, int entries) {
  const Text last = EntryName(entries - 1);
  if (kind == 0) return last;
  if (kind == 1) return QV_T("entry-*") + last.substr(7);
  return QV_T("entry-1");
}
const char* const kPatternNames[] = {"last", "wildcard_last", "none"};

// Arguments: the pattern kind, the number of entries.
template <const QVWCHAR* (*Find)(const QVWCHAR*, const QVWCHAR*)>
void FindBench(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(1));
  const Text& list = ListOf(entries);
  const Text pattern = PatternFor(static_cast<int>(state.range(0)), entries);
  const QVWCHAR* expected = ReferenceFind(list.c_str(), pattern.c_str());
  if (QV_MStrFind(list.c_str(), pattern.c_str()) != expected ||
      (state.range(0) != 2 && expected != list.c_str() + list.size() - 13)) {
    state.SkipWithError("the reference and QV_MStrFind disagree, or the last entry is not the match");
    return;
  }
  for (auto _ : state) {
    const QVWCHAR* found = Find(list.c_str(), pattern.c_str());
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(kPatternNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(list.size() * sizeof(QVWCHAR)));
}

const QVWCHAR* LibraryFind(const QVWCHAR* pList, const QVWCHAR* pPattern) { return QV_MStrFind(pList, pPattern); }

void BM_MStrFind(benchmark::State& state) { FindBench<LibraryFind>(state); }
void BM_MStrFind_Reference(benchmark::State& state) { FindBench<ReferenceFind>(state); }
// 10,000 entries, and 1,000 beside them to show the time is linear in the list's size.
BENCHMARK(BM_MStrFind)->ArgsProduct({{0, 1, 2}, {1000, 10000}});
BENCHMARK(BM_MStrFind_Reference)->ArgsProduct({{0, 1, 2}, {1000, 10000}});

// ---- GUID text --------------------------------------------------------------

const std::size_t kGuids = 1024;

const std::vector<GUID>& RandomGuids() {
  static const std::vector<GUID> guids = [] {
    std::mt19937 random(2718u);
    std::vector<GUID> all(kGuids);
    for (GUID& g : all) {
      g.Data1 = random();
      g.Data2 = static_cast<uint16_t>(random());
      g.Data3 = static_cast<uint16_t>(random());
      for (uint8_t& b : g.Data4) b = static_cast<uint8_t>(random());
    }
    return all;
  }();
  return guids;
}

// The 42-character layout of each GUID, the form QV_AToGUID reads whole.
const std::vector<Text>& RandomLayouts() {
  static const std::vector<Text> layouts = [] {
    std::vector<Text> all;
    for (const GUID& g : RandomGuids()) {
      QVWCHAR text[64];
      qvp::WideFormat(text, 64, QV_T("%08X-%04X-%04X-%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"), g.Data1,
                      static_cast<uint32_t>(g.Data2), static_cast<uint32_t>(g.Data3), static_cast<uint32_t>(g.Data4[0]),
                      static_cast<uint32_t>(g.Data4[1]), static_cast<uint32_t>(g.Data4[2]),
                      static_cast<uint32_t>(g.Data4[3]), static_cast<uint32_t>(g.Data4[4]),
                      static_cast<uint32_t>(g.Data4[5]), static_cast<uint32_t>(g.Data4[6]),
                      static_cast<uint32_t>(g.Data4[7]));
      all.emplace_back(text);
    }
    return all;
  }();
  return layouts;
}

// The writer's format through the 16-bit printf engine.
void ReferenceGUIDToA(const GUID& g, QVWCHAR* pText) {
  qvp::WideFormat(
      pText, 37, QV_T("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"), g.Data1, static_cast<uint32_t>(g.Data2),
      static_cast<uint32_t>(g.Data3), static_cast<uint32_t>(g.Data4[0]), static_cast<uint32_t>(g.Data4[1]),
      static_cast<uint32_t>(g.Data4[2]), static_cast<uint32_t>(g.Data4[3]), static_cast<uint32_t>(g.Data4[4]),
      static_cast<uint32_t>(g.Data4[5]), static_cast<uint32_t>(g.Data4[6]), static_cast<uint32_t>(g.Data4[7]));
}

// The reader done the plain way: a narrow copy, its length, and the C
// library's strtoull per field, cut to 32 bits as a 32-bit strtoul gives it.
// Good for texts without signs, which is all this suite feeds it.
void ReferenceAToGUID(GUID& g, const QVWCHAR* pText) {
  static const std::size_t kStart[11] = {0, 9, 14, 19, 22, 25, 28, 31, 34, 37, 40};
  char narrow[128];
  std::size_t length = 0;
  while (pText[length] != 0 && length + 1 < sizeof narrow) {
    narrow[length] = static_cast<char>(pText[length]);
    ++length;
  }
  narrow[length] = 0;
  uint32_t value[11];
  for (int i = 0; i < 11; ++i) {
    if (kStart[i] > length) {
      value[i] = 0;
      continue;
    }
    errno = 0;
    const unsigned long long raw = std::strtoull(narrow + kStart[i], nullptr, 16);
    value[i] = (errno == ERANGE || raw > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32_t>(raw);
  }
  g.Data1 = value[0];
  g.Data2 = static_cast<uint16_t>(value[1]);
  g.Data3 = static_cast<uint16_t>(value[2]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(value[3 + i]);
}

bool SameGuid(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

void BM_GUIDToA(benchmark::State& state) {
  const auto& guids = RandomGuids();
  QVWCHAR text[37];
  std::size_t i = 0;
  for (auto _ : state) {
    QV_GUIDToA(guids[i++ % kGuids], text);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_GUIDToA_Reference(benchmark::State& state) {
  const auto& guids = RandomGuids();
  QVWCHAR text[37];
  std::size_t i = 0;
  for (auto _ : state) {
    ReferenceGUIDToA(guids[i++ % kGuids], text);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

template <void (*Read)(GUID&, const QVWCHAR*)>
void ReadLayoutBench(benchmark::State& state) {
  const auto& layouts = RandomLayouts();
  for (std::size_t k = 0; k < kGuids; ++k) {
    GUID g;
    Read(g, layouts[k].c_str());
    if (!SameGuid(g, RandomGuids()[k])) {
      state.SkipWithError("the 42-character layout does not read back");
      return;
    }
  }
  GUID g;
  std::size_t i = 0;
  for (auto _ : state) {
    Read(g, layouts[i++ % kGuids].c_str());
    benchmark::DoNotOptimize(g);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_AToGUID(benchmark::State& state) { ReadLayoutBench<QV_AToGUID>(state); }
void BM_AToGUID_Reference(benchmark::State& state) { ReadLayoutBench<ReferenceAToGUID>(state); }

// Write a GUID and read the written text back (36 characters: fields 6 and 7
// lie past its end), library against reference.
template <void (*Write)(const GUID&, QVWCHAR*), void (*Read)(GUID&, const QVWCHAR*)>
void RoundTripBench(benchmark::State& state) {
  const auto& guids = RandomGuids();
  for (const GUID& original : guids) {
    QVWCHAR ours[37], plain[37];
    GUID a, b;
    QV_GUIDToA(original, ours);
    QV_AToGUID(a, ours);
    ReferenceGUIDToA(original, plain);
    ReferenceAToGUID(b, plain);
    if (!SameGuid(a, b)) {
      state.SkipWithError("the reference round trip gives other bits");
      return;
    }
  }
  QVWCHAR text[37];
  GUID g;
  std::size_t i = 0;
  for (auto _ : state) {
    Write(guids[i++ % kGuids], text);
    Read(g, text);
    benchmark::DoNotOptimize(g);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_GUIDRoundTrip(benchmark::State& state) { RoundTripBench<QV_GUIDToA, QV_AToGUID>(state); }
void BM_GUIDRoundTrip_Reference(benchmark::State& state) { RoundTripBench<ReferenceGUIDToA, ReferenceAToGUID>(state); }

BENCHMARK(BM_GUIDToA);
BENCHMARK(BM_GUIDToA_Reference);
BENCHMARK(BM_AToGUID);
BENCHMARK(BM_AToGUID_Reference);
BENCHMARK(BM_GUIDRoundTrip);
BENCHMARK(BM_GUIDRoundTrip_Reference);

}  // namespace

BENCHMARK_MAIN();
