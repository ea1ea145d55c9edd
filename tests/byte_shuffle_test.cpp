// Byte shuffling on both paths, forced through the cached MMX test, and the
// highest-set-bit index.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <OrboDaredi/ByteShuffleStuff.h>
#include "checksum/ByteShuffleMmx.h"
#include "platform/Platform.h"
#include "tests/support/TestPeers.h"

namespace {

using qvshuffle::testonly::MmxStep;

uint32_t SwappedWord(uint32_t w) {
  const uint32_t b0 = w & 0xFFu;
  const uint32_t b1 = (w >> 8) & 0xFFu;
  return (w & 0xFFFF0000u) | (b0 << 8) | b1;
}

// Keeps the cache and the MMX step limit of the process as a test found them.
class ByteShuffleTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ByteShuffleStuffTestPeer::Cache(); }
  void TearDown() override {
    ByteShuffleStuffTestPeer::Cache() = saved_;
    qvshuffle::testonly::LimitMmxStep(MmxStep::Auto);
  }

 private:
  QVULONG saved_ = 0;
};

// One way through SwapUpperBytes: the cache value that picks the path, and
// for the MMX path the widest step it may take.
struct ShufflePath {
  const char* name;
  uint32_t cache;
  MmxStep step;
};

void PrintTo(const ShufflePath& path, std::ostream* os) { *os << path.name; }

const ShufflePath kPaths[] = {
    {"WithoutMmx", 0, MmxStep::Auto},     {"MmxWidest", 1, MmxStep::Auto}, {"MmxAvx2", 1, MmxStep::Avx2},
    {"MmxSsse3", 1, MmxStep::Ssse3},      {"MmxSse2", 1, MmxStep::Sse2},   {"Mmx64BitSteps", 1, MmxStep::Mmx64},
};

class ByteShufflePathTest : public ByteShuffleTest, public ::testing::WithParamInterface<ShufflePath> {
 protected:
  void SetUp() override {
    ByteShuffleTest::SetUp();
    const ShufflePath& path = GetParam();
    if (path.cache == 1 && !qvp::HasMMX()) GTEST_SKIP() << "this processor has no MMX";
    // A limit to a step the processor lacks would test a narrower one.
    const struct {
      MmxStep step;
      qvp::CpuFeature feature;
      const char* name;
    } needs[] = {{MmxStep::Avx2, qvp::CpuFeature::AVX2, "AVX2"},
                 {MmxStep::Ssse3, qvp::CpuFeature::SSSE3, "SSSE3"},
                 {MmxStep::Sse2, qvp::CpuFeature::SSE2, "SSE2"}};
    for (const auto& need : needs) {
      if (path.step == need.step && !qvp::HasCpuFeature(need.feature)) GTEST_SKIP() << "this processor has no " << need.name;
    }
    ByteShuffleStuffTestPeer::Cache() = path.cache;
    qvshuffle::testonly::LimitMmxStep(path.step);
  }

  // Swaps count words at words, and checks that the cache still holds the
  // forced value: the path was chosen by it, without asking again.
  void Swap(QVULONG* words, uint32_t count) {
    ByteShuffleStuff::SwapUpperBytes(words, count);
    ASSERT_EQ(ByteShuffleStuffTestPeer::Cache(), GetParam().cache);
  }
};

TEST_P(ByteShufflePathTest, KnownWords) {
  struct Case {
    uint32_t before;
    uint32_t after;
  };
  const Case cases[] = {{0x11223344u, 0x11224433u}, {0xAABBCCDDu, 0xAABBDDCCu}, {0x000000FFu, 0x0000FF00u},
                        {0x0000FF00u, 0x000000FFu}, {0xFFFF0000u, 0xFFFF0000u}, {0x00000000u, 0x00000000u},
                        {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x80000180u, 0x80008001u}};
  std::vector<QVULONG> words;
  for (const Case& c : cases) words.push_back(c.before);
  Swap(words.data(), static_cast<uint32_t>(words.size()));
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], cases[i].after) << std::hex << cases[i].before;
  // Each word alone, too: a count of 1 is all odd word.
  for (const Case& c : cases) {
    QVULONG word = c.before;
    Swap(&word, 1);
    EXPECT_EQ(word, c.after) << std::hex << c.before;
  }
}

TEST_P(ByteShufflePathTest, EveryCountAndOffsetChangesExactlyItsWords) {
  // Words before the first and after the last are guards that must not change.
  std::mt19937 random(4321);
  constexpr uint32_t kGuard = 16;
  std::vector<uint32_t> counts;
  for (uint32_t n = 0; n <= 300; ++n) counts.push_back(n);
  for (uint32_t n : {511u, 512u, 513u, 1023u, 4097u, 65535u}) counts.push_back(n);
  for (uint32_t count : counts) {
    for (uint32_t offset : {0u, 1u, 2u, 3u, 5u, 7u}) {
      std::vector<QVULONG> buffer(kGuard + offset + count + kGuard);
      for (QVULONG& w : buffer) w = static_cast<uint32_t>(random());
      const std::vector<QVULONG> before = buffer;
      Swap(buffer.data() + kGuard + offset, count);
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        const bool inside = i >= kGuard + offset && i < kGuard + offset + count;
        ASSERT_EQ(buffer[i], inside ? SwappedWord(before[i]) : before[i])
            << "word " << i << " of count " << count << " at offset " << offset;
      }
    }
  }
}

TEST_P(ByteShufflePathTest, SwappingTwiceRestoresTheWords) {
  std::mt19937 random(99);
  std::vector<QVULONG> words(1001);
  for (QVULONG& w : words) w = static_cast<uint32_t>(random());
  const std::vector<QVULONG> original = words;
  Swap(words.data(), 1001);
  EXPECT_NE(words, original);
  Swap(words.data(), 1001);
  EXPECT_EQ(words, original);
}

TEST_P(ByteShufflePathTest, ACountOfZeroTouchesNothing) {
  QVULONG word = 0x11223344u;
  Swap(&word, 0);
  EXPECT_EQ(word, 0x11223344u);
  Swap(nullptr, 0);
}

TEST_P(ByteShufflePathTest, FloatingPointStillWorksAfterwards) {
  // A missing EMMS leaves the x87 registers tagged full, and the next x87
  // double comes out as NaN (seen on 32-bit x86, where doubles use x87).
  for (uint32_t count : {0u, 1u, 2u, 3u, 64u}) {
    std::vector<QVULONG> words(count + 1, 0x01020304u);
    Swap(words.data(), count);
    volatile double a = 1.5;
    volatile double b = 2.25;
    const double sum = a + b;
    const double product = a * b;
    EXPECT_EQ(sum, 3.75) << count;
    EXPECT_EQ(product, 3.375) << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ByteShufflePathTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<ShufflePath>& param) { return std::string(param.param.name); });

TEST_F(ByteShuffleTest, BothPathsGiveTheSameBytesForEveryWordPattern) {
  if (!qvp::HasMMX()) GTEST_SKIP() << "this processor has no MMX";
  // Every 16-bit low half, each under two different high halves, through both paths.
  std::vector<QVULONG> original(65536 * 2 + 1);
  for (uint32_t i = 0; i < original.size(); ++i) original[i] = ((i * 0x9E3779B9u) & 0xFFFF0000u) | (i & 0xFFFFu);
  std::vector<QVULONG> plain = original;
  std::vector<QVULONG> mmx = original;
  ByteShuffleStuffTestPeer::Cache() = 0;
  ByteShuffleStuff::SwapUpperBytes(plain.data(), static_cast<uint32_t>(plain.size()));
  ByteShuffleStuffTestPeer::Cache() = 1;
  ByteShuffleStuff::SwapUpperBytes(mmx.data(), static_cast<uint32_t>(mmx.size()));
  for (std::size_t i = 0; i < original.size(); ++i) {
    ASSERT_EQ(plain[i], SwappedWord(original[i])) << i;
    ASSERT_EQ(mmx[i], plain[i]) << i;
  }
}

TEST_F(ByteShuffleTest, TheCacheIsTrustedOnceSetAndFilledWhenUntested) {
  const bool mmx = qvp::HasMMX();
  const uint32_t answer = mmx ? 1u : 0u;
  struct Case {
    uint32_t before;
    bool result;
    uint32_t after;
  };
  const Case cases[] = {
      {0, false, 0},               // trusted: not asked even where MMX exists
      {1, true, 1},                // trusted
      {0xFFFFFFFFu, mmx, answer},  // the value at load: asked and stored
      {2, mmx, answer},            // any other value is untested too
      {0x80000000u, mmx, answer},
  };
  for (const Case& c : cases) {
    ByteShuffleStuffTestPeer::Cache() = c.before;
    EXPECT_EQ(ByteShuffleStuffTestPeer::HasMMXSupport(), c.result) << c.before;
    EXPECT_EQ(ByteShuffleStuffTestPeer::Cache(), c.after) << c.before;
    // SwapUpperBytes makes its choice with the same test.
    ByteShuffleStuffTestPeer::Cache() = c.before;
    if (c.before == 1 && !mmx) continue;
    QVULONG word = 0x11223344u;
    ByteShuffleStuff::SwapUpperBytes(&word, 1);
    EXPECT_EQ(word, 0x11224433u);
    EXPECT_EQ(ByteShuffleStuffTestPeer::Cache(), c.after) << c.before;
  }
}

TEST_F(ByteShuffleTest, FirstCallsFromManyThreadsAtOnce) {
  ByteShuffleStuffTestPeer::Cache() = 0xFFFFFFFFu;
  constexpr int kThreads = 8;
  std::vector<std::vector<QVULONG>> buffers(kThreads, std::vector<QVULONG>(4097, 0x11223344u));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&buffers, t] {
      ByteShuffleStuff::SwapUpperBytes(buffers[t].data(), static_cast<uint32_t>(buffers[t].size()));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<QVULONG>& words : buffers) {
    for (QVULONG w : words) ASSERT_EQ(w, 0x11224433u);
  }
  EXPECT_EQ(ByteShuffleStuffTestPeer::Cache(), qvp::HasMMX() ? 1u : 0u);
}

TEST(ByteShuffleStuffTest, CopyAssignmentGivesTheObjectItself) {
  ByteShuffleStuff a;
  const ByteShuffleStuff b;
  ByteShuffleStuff& result = (a = b);
  EXPECT_EQ(&result, &a);
  EXPECT_EQ(&(a = a), &a);
}

// ---------------------------------------------------------------------------
// QV_BitToInt

TEST(BitToIntTest, KnownValues) {
  struct Case {
    uint32_t value;
    uint32_t position;
  };
  const Case cases[] = {{0, 0},          {1, 1},          {2, 2},           {3, 2},       {0xFF, 8},
                        {0x8000, 16},    {0xFFFF, 16},    {0x10000, 0},     {0xFFFF0000u, 0},
                        {0x12345678u, 15}, {0x80000001u, 1}, {0x4000, 15},   {0x7FFF, 15}};
  for (const Case& c : cases) EXPECT_EQ(QV_BitToInt(c.value), c.position) << std::hex << c.value;
}

TEST(BitToIntTest, EveryLowHalfUnderEveryHighPattern) {
  // The position is the number of significant bits of the low 16 bits;
  // the high 16 bits never matter.
  for (uint32_t high : {0x0u, 0x1u, 0x8000u, 0xFFFFu, 0x5A5Au}) {
    for (uint32_t low = 0; low < 0x10000u; ++low) {
      uint32_t significant = 0;
      while ((low >> significant) != 0) ++significant;
      ASSERT_EQ(QV_BitToInt((high << 16) | low), significant) << std::hex << high << ":" << low;
    }
  }
}

}  // namespace
