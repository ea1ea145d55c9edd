// The platform seam: heap blocks, page reservations, locks, the clock, the
// processor features and fault injection.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Platform.h"

#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64))
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <cpuid.h>
#include <immintrin.h>
#include <windows.h>
// Gates the Windows CPU test below, which needs the CPUID and XGETBV headers included here.
#define PLATFORM_TEST_WINDOWS_X86 1
#endif

namespace {

using qvp::testonly::Fault;

// Fault injection is reached through free functions and outlives a test. Resetting on both sides
// keeps an armed failure or a call count from leaking into the next test, even when an ASSERT ends
// one early.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { qvp::testonly::Reset(); }
  void TearDown() override { qvp::testonly::Reset(); }
};

// Compares byte by byte, so the pointer needs no alignment; a length of 0 gives true.
bool AllZero(const void* p, std::size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

TEST_F(PlatformTest, HeapBlocksAreZeroedAndResizeZeroesOnlyWhatItAdds) {
  unsigned char* block = static_cast<unsigned char*>(qvp::HeapCreateZeroed(100));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(AllZero(block, 100));
  // A nonzero fill tells kept bytes from zeroed ones: after growing from 100 to 5000, the first
  // 100 must still be 0xAB and the 4900 added must be 0.
  std::memset(block, 0xAB, 100);
  block = static_cast<unsigned char*>(qvp::HeapResizeZeroed(block, 100, 5000));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0xAB) << i;
  EXPECT_TRUE(AllZero(block + 100, 4900));
  block = static_cast<unsigned char*>(qvp::HeapResizeZeroed(block, 5000, 10));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], 0xAB) << i;
  qvp::HeapFree(block);
  // Freeing null must be accepted and do nothing.
  qvp::HeapFree(nullptr);
}

TEST_F(PlatformTest, InjectedHeapFailureLeavesTheOldBlockValid) {
  unsigned char* block = static_cast<unsigned char*>(qvp::HeapCreateZeroed(16));
  ASSERT_NE(block, nullptr);
  block[3] = 7;
  // The count starts when the fault is armed, so the 16-byte block above is not included. The
  // 8-byte block is call 1 and succeeds, the resize is call 2 and fails, and the next resize
  // succeeds because the failure fires once.
  qvp::testonly::FailNthCall(Fault::HeapBlock, 2);
  void* first = qvp::HeapCreateZeroed(8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(qvp::HeapResizeZeroed(block, 16, 64), nullptr);
  EXPECT_EQ(block[3], 7);
  // Once a resize succeeds, the old pointer must not be used or freed; only the new one is
  // released below.
  void* later = qvp::HeapResizeZeroed(block, 16, 64);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(later)[3], 7);
  qvp::HeapFree(first);
  qvp::HeapFree(later);
}

TEST_F(PlatformTest, FaultInjectionCountsEveryKindApart) {
  qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
  EXPECT_EQ(qvp::GlobalAllocate(8), nullptr);
  void* ok = qvp::GlobalAllocate(8);
  EXPECT_NE(ok, nullptr);
  qvp::GlobalRelease(ok);
  // The failed call is counted as well as the successful one, hence 2, while the heap counter
  // stays at 0.
  EXPECT_EQ(qvp::testonly::CallCount(Fault::GlobalAllocate), 2u);
  EXPECT_EQ(qvp::testonly::CallCount(Fault::HeapBlock), 0u);
  qvp::testonly::FailNthCall(Fault::PageReserve, 1);
  EXPECT_EQ(qvp::ReservePages(qvp::PageSize()), nullptr);
}

TEST_F(PlatformTest, PageSizeIsAPowerOfTwo) {
  const uint32_t page = qvp::PageSize();
  EXPECT_GE(page, 4096u);
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, but 6144 & 6143 is 4096.
  // Zero would pass too, which the lower bound above rules out.
  EXPECT_EQ(page & (page - 1), 0u);
}

TEST_F(PlatformTest, ReservationsAreAlignedCommittedZeroAndReleasedWhole) {
  const uint32_t page = qvp::PageSize();
  // Counts are checked relative to this value, so reservations made elsewhere in the process do
  // not matter.
  const long before = qvp::testonly::LiveReservations();
  unsigned char* start = static_cast<unsigned char*>(qvp::ReservePages(3 * page));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % page, 0u);
  EXPECT_EQ(qvp::testonly::LiveReservations(), before + 1);
  // Only the middle of the three pages is committed, and only that page may be touched. The writes
  // below hit its first and last bytes, offsets 4096 and 8191 with 4096-byte pages.
  ASSERT_TRUE(qvp::CommitPages(start + page, 1));
  EXPECT_TRUE(AllZero(start + page, page));
  start[page] = 1;
  start[2 * page - 1] = 2;
  // A refused release must leave the reservation intact, so that releasing it from its real start
  // still works.
  EXPECT_FALSE(qvp::ReleasePages(start + page)) << "not the start of a reservation";
  EXPECT_EQ(qvp::testonly::LiveReservations(), before + 1);
  EXPECT_TRUE(qvp::ReleasePages(start));
  EXPECT_EQ(qvp::testonly::LiveReservations(), before);
  EXPECT_FALSE(qvp::ReleasePages(start)) << "already released";
}

TEST_F(PlatformTest, InjectedCommitFailureIsReported) {
  void* start = qvp::ReservePages(qvp::PageSize());
  ASSERT_NE(start, nullptr);
  // Armed after the reservation, so only the commit fails; the reserved range still has to be
  // released.
  qvp::testonly::FailNthCall(Fault::PageCommit, 1);
  EXPECT_FALSE(qvp::CommitPages(start, 1));
  EXPECT_TRUE(qvp::ReleasePages(start));
}

TEST_F(PlatformTest, LockIsReentrantAndHeldAgainstOtherThreadsUntilItsLastRelease) {
  qvp::ReentrantLock lock;
  // The probe needs a thread of its own, because a reentrant lock would admit its holder. It
  // releases on the thread that acquired, and the join makes reading the result race-free.
  auto otherThreadGetsIt = [&lock] {
    bool got = false;
    std::thread([&] {
      got = lock.TryAcquire();
      if (got) lock.Release();
    }).join();
    return got;
  };
  EXPECT_TRUE(otherThreadGetsIt());
  // Holds go 1, 2, 3 with the three acquisitions, back to 1 after two releases, and to 0 only with
  // the last one.
  lock.Acquire();
  EXPECT_TRUE(lock.TryAcquire()) << "the holder takes it again without waiting";
  lock.Acquire();
  lock.Release();
  lock.Release();
  EXPECT_FALSE(otherThreadGetsIt()) << "one hold is left";
  lock.Release();
  EXPECT_TRUE(otherThreadGetsIt());
}

TEST_F(PlatformTest, LockKeepsOutEveryOtherThread) {
  qvp::ReentrantLock lock;
  // Deliberately not atomic: only the lock protects it, so lost increments would leave it below
  // 80000.
  long counter = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        lock.Acquire();
        // fetch_add returns the previous value, so anything but 0 means another thread is already
        // inside the lock.
        if (inside.fetch_add(1) != 0) overlap = true;
        ++counter;
        inside.fetch_sub(1);
        lock.Release();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlap.load());
  EXPECT_EQ(counter, 4 * 20000);
}

TEST_F(PlatformTest, TheClockNeverGoesBack) {
  uint64_t last = qvp::MonotonicTicks();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = qvp::MonotonicTicks();
    // Equal readings are allowed, since two calls may fall within one tick.
    ASSERT_GE(now, last);
    last = now;
  }
  EXPECT_DOUBLE_EQ(qvp::TicksToMilliseconds(0), 0.0);
  // The tick rate is left open; a billion ticks need only convert to a positive time.
  EXPECT_GT(qvp::TicksToMilliseconds(1000000000u), 0.0);
}

// The compiler's own processor detection, which also checks the OS-saved
// register state, as an oracle for the seam's CPUID and XGETBV reading.
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__)) && !defined(_MSC_VER)
TEST(PlatformCpuTest, FeaturesAgreeWithTheCompilersDetection) {
  __builtin_cpu_init();
  struct Case {
    qvp::CpuFeature feature;
    bool expected;
    const char* name;
  };
  // The builtin returns an int that may be any nonzero value, hence the comparisons with 0.
  // VPCLMULQDQ is also tied to AVX, whose register state its wider forms need.
  const Case cases[] = {
      {qvp::CpuFeature::SSE2, __builtin_cpu_supports("sse2") != 0, "SSE2"},
      {qvp::CpuFeature::SSSE3, __builtin_cpu_supports("ssse3") != 0, "SSSE3"},
      {qvp::CpuFeature::SSE41, __builtin_cpu_supports("sse4.1") != 0, "SSE4.1"},
      {qvp::CpuFeature::AVX2, __builtin_cpu_supports("avx2") != 0, "AVX2"},
      {qvp::CpuFeature::FMA, __builtin_cpu_supports("fma") != 0, "FMA"},
      {qvp::CpuFeature::PCLMULQDQ, __builtin_cpu_supports("pclmul") != 0, "PCLMULQDQ"},
      {qvp::CpuFeature::VPCLMULQDQ,
       __builtin_cpu_supports("vpclmulqdq") != 0 && __builtin_cpu_supports("avx") != 0, "VPCLMULQDQ"},
      {qvp::CpuFeature::AVX512BW, __builtin_cpu_supports("avx512bw") != 0, "AVX512BW"},
  };
  for (const Case& c : cases) EXPECT_EQ(qvp::HasCpuFeature(c.feature), c.expected) << c.name;
}
#endif

#if defined(PLATFORM_TEST_WINDOWS_X86)
// XCR0's low half, through the compiler's intrinsic (the seam reads it with
// asm); only where CPUID reports that the system has enabled XGETBV.
__attribute__((target("xsave"))) unsigned ReadXcr0ThroughTheIntrinsic() {
  return static_cast<unsigned>(_xgetbv(0));
}

// The system's own report as the oracle: IsProcessorFeaturePresent for the
// extensions that it names (it reports AVX and AVX2 only where the system
// saves the YMM state); for the others, the processor's CPUID bits with
// AVX as the system reports it, and the opmask and ZMM state in XCR0 for
// AVX-512BW, which the system names no constant for (and Wine reports no
// AVX-512 at all).
TEST(PlatformCpuTest, FeaturesAgreeWithTheSystemsReport) {
  unsigned leaf1[4] = {};
  // Stays zero when the processor has no leaf 7, so the features read from it count as absent.
  // Indexes 0 to 3 hold EAX, EBX, ECX and EDX.
  unsigned leaf7[4] = {};
  ASSERT_NE(__get_cpuid(1, &leaf1[0], &leaf1[1], &leaf1[2], &leaf1[3]), 0);
  if (__get_cpuid_max(0, nullptr) >= 7) __cpuid_count(7, 0, leaf7[0], leaf7[1], leaf7[2], leaf7[3]);
  const auto bit = [](unsigned word, int n) { return ((word >> n) & 1u) != 0; };
  const bool avx = ::IsProcessorFeaturePresent(PF_AVX_INSTRUCTIONS_AVAILABLE) != 0;
  const bool osxsave = bit(leaf1[2], 27);
  // The short circuit matters: XGETBV raises an invalid-opcode fault where OSXSAVE is clear. All
  // the bits of 0xE6 must be set; with only SSE and AVX state enabled the masked value is 0x06 and
  // the test fails.
  const bool zmmState = osxsave && (ReadXcr0ThroughTheIntrinsic() & 0xE6u) == 0xE6u;
  const bool pclmulqdq = bit(leaf1[2], 1);
  struct Case {
    qvp::CpuFeature feature;
    bool expected;
    const char* name;
  };
  // AVX512BW requires both the foundation bit 16 and its own bit 30 in leaf 7's EBX, besides the
  // system's state support.
  const Case cases[] = {
      {qvp::CpuFeature::SSE2, ::IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0, "SSE2"},
      {qvp::CpuFeature::SSSE3, ::IsProcessorFeaturePresent(PF_SSSE3_INSTRUCTIONS_AVAILABLE) != 0, "SSSE3"},
      {qvp::CpuFeature::SSE41, ::IsProcessorFeaturePresent(PF_SSE4_1_INSTRUCTIONS_AVAILABLE) != 0, "SSE4.1"},
      {qvp::CpuFeature::AVX2, ::IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE) != 0, "AVX2"},
      {qvp::CpuFeature::FMA, avx && bit(leaf1[2], 12), "FMA"},
      {qvp::CpuFeature::PCLMULQDQ, pclmulqdq, "PCLMULQDQ"},
      {qvp::CpuFeature::VPCLMULQDQ, avx && pclmulqdq && bit(leaf7[2], 10), "VPCLMULQDQ"},
      {qvp::CpuFeature::AVX512BW, avx && zmmState && bit(leaf7[1], 16) && bit(leaf7[1], 30), "AVX512BW"},
  };
  for (const Case& c : cases) EXPECT_EQ(qvp::HasCpuFeature(c.feature), c.expected) << c.name;
}
#endif

TEST(PlatformCpuTest, WiderFeaturesImplyTheirBase) {
  using qvp::CpuFeature;
  using qvp::HasCpuFeature;
  // Each line has the form "not A, or B", so it passes trivially on a processor without the wider
  // feature.
  EXPECT_TRUE(!HasCpuFeature(CpuFeature::AVX2) || HasCpuFeature(CpuFeature::SSE41));
  EXPECT_TRUE(!HasCpuFeature(CpuFeature::SSE41) || HasCpuFeature(CpuFeature::SSSE3));
  EXPECT_TRUE(!HasCpuFeature(CpuFeature::SSSE3) || HasCpuFeature(CpuFeature::SSE2));
  EXPECT_TRUE(!HasCpuFeature(CpuFeature::VPCLMULQDQ) || HasCpuFeature(CpuFeature::PCLMULQDQ));
}

}  // namespace
