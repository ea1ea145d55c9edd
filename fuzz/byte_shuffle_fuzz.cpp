// Fuzz target: byte shuffling and the bit index. SwapUpperBytes on both
// paths (and on the MMX path at each step width it may use) must give the
// bytes of a plain word-by-word exchange, touching nothing outside the
// words: the buffer starts at any word offset and ends exactly at its last
// word. QV_BitToInt is checked against a loop over the bits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <OrboDaredi/ByteShuffleStuff.h>
#include "checksum/ByteShuffleMmx.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "platform/Platform.h"
#include "tests/support/TestPeers.h"

namespace {

using orbofuzz::FuzzInput;
using qvshuffle::testonly::MmxStep;

void PlainSwap(std::vector<uint32_t>& words) {
  for (uint32_t& w : words) w = (w & 0xFFFF0000u) | ((w & 0xFFu) << 8) | ((w >> 8) & 0xFFu);
}

uint32_t PlainBitIndex(uint32_t value) {
  uint32_t highest = 0;
  for (uint32_t bit = 0; bit < 16; ++bit) {
    if ((value >> bit) & 1u) highest = bit + 1;
  }
  return highest;
}

// One way of running the exchange, and its name in a report.
struct Way {
  const char* name;
  bool mmx;      // the cached test says MMX
  MmxStep step;  // the widest step the MMX path may take
};

const Way kWays[] = {
    {"plain", false, MmxStep::Auto},  {"MMX, automatic step", true, MmxStep::Auto},
    {"MMX, 64-bit steps", true, MmxStep::Mmx64}, {"MMX, SSE2 steps", true, MmxStep::Sse2},
    {"MMX, AVX2 steps", true, MmxStep::Avx2},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const uint32_t probe = in.U32();
  FUZZ_CHECK(QV_BitToInt(probe) == PlainBitIndex(probe), "QV_BitToInt(" + std::to_string(probe) + ")");

  const std::size_t offset = in.Below(8);
  std::vector<uint32_t> words;
  while (in.Remaining() >= 4 && words.size() < 1024) words.push_back(in.U32());
  // Repeating the input makes long buffers for the wide steps.
  const std::size_t repeat = 1 + (probe & 3u);
  std::vector<uint32_t> input;
  for (std::size_t r = 0; r < repeat; ++r) input.insert(input.end(), words.begin(), words.end());
  std::vector<uint32_t> want = input;
  PlainSwap(want);

  const bool hasMmx = qvp::HasMMX();
  for (const Way& way : kWays) {
    if (way.mmx && !hasMmx) continue;
    std::vector<QVULONG> block(offset + input.size());
    QVULONG* start = block.data() + offset;
    if (!input.empty()) std::memcpy(start, input.data(), input.size() * sizeof(uint32_t));
    ByteShuffleStuffTestPeer::Cache() = way.mmx ? 1u : 0u;
    qvshuffle::testonly::LimitMmxStep(way.step);
    ByteShuffleStuff::SwapUpperBytes(start, static_cast<uint32_t>(input.size()));
    qvshuffle::testonly::LimitMmxStep(MmxStep::Auto);
    const std::string what = std::string(" on the ") + way.name + " path, " + std::to_string(input.size()) +
                             " words at offset " + std::to_string(offset);
    FUZZ_CHECK(input.empty() || std::memcmp(start, want.data(), want.size() * sizeof(uint32_t)) == 0,
               "exchanged bytes" + what);
    for (std::size_t i = 0; i < offset; ++i) FUZZ_CHECK(block[i] == 0, "a word before the buffer changed" + what);
    // Twice restores the words.
    ByteShuffleStuff::SwapUpperBytes(start, static_cast<uint32_t>(input.size()));
    FUZZ_CHECK(input.empty() || std::memcmp(start, input.data(), input.size() * sizeof(uint32_t)) == 0,
               "a second exchange did not restore the words" + what);
  }
  ByteShuffleStuffTestPeer::Cache() = 0xFFFFFFFFu;
  return 0;
}
