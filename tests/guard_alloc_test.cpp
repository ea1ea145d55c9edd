// Guard-page allocator: real faults at the edges, zero fill, alignment, cross-freeing,
// platform failures, the 32-bit size limit, foreign pointers and many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <OrboDaredi/CQVGallog.h>
#include "platform/Platform.h"
#include "tests/support/AccessFault.h"
#include "tests/support/ChannelCapture.h"

#if GTEST_OS_WINDOWS
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/resource.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GUARD_ALLOC_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GUARD_ALLOC_TEST_SANITIZED 1
#endif
#endif

#ifdef GUARD_ALLOC_TEST_SANITIZED
// Under ASan and TSan a guard-page fault must reach the death test as the
// signal itself, not as the sanitizer's report.
extern "C" [[gnu::visibility("default"), gnu::used]] const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0";
}
extern "C" [[gnu::visibility("default"), gnu::used]] const char* __tsan_default_options() {
  return "handle_segv=0:handle_sigbus=0";
}
#endif

namespace {

using qvp::testonly::Fault;

uint32_t Page() { return qvp::PageSize(); }

#if !GTEST_OS_WINDOWS
// The private writable memory that the process maps now (VmData), in bytes.
std::size_t DataBytesInUse() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmData: %llu kB", &kib) == 1) break;
  }
  std::fclose(status);
  return static_cast<std::size_t>(kib) * 1024;
}

// The kernel's flags of the mapping that holds address, as /proc/self/smaps
// names them ("rd wr mr mw me ac"), each followed by a space; empty if none.
std::string MappingFlags(const void* address) {
  std::FILE* maps = std::fopen("/proc/self/smaps", "r");
  if (maps == nullptr) return "";
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  char line[512];
  bool inside = false;
  std::string flags;
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long long start = 0, end = 0;
    if (std::sscanf(line, "%llx-%llx ", &start, &end) == 2 && std::strchr(line, ':') != nullptr &&
        std::strncmp(line, "VmFlags:", 8) != 0) {
      inside = start <= at && at < end;
    } else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
      flags = std::string(line + 8);
      for (char& c : flags) {
        if (c == '\n') c = ' ';
      }
      break;
    }
  }
  std::fclose(maps);
  return flags;
}
#endif

// An address relative to a block, computed as an integer: it may lie outside
// every object of the program.
unsigned char* At(void* block, int64_t offset) {
  return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(offset));
}

// Reads and writes one byte; the read faults first on an inaccessible page.
void Poke(unsigned char* address) {
  volatile unsigned char* p = address;
  const unsigned char old = *p;
  *p = static_cast<unsigned char>(old ^ 0x5Au);
}

// The death test's statement: a poke that must fault, and at that very
// address. The child reports where its fault hit, so that a child that
// crashed for any other reason (or never got this far) fails the test.
void PokeThatMustFault(unsigned char* address) {
  orbotest::ReportNextAccessFault(address);
  Poke(address);
}

#define EXPECT_ACCESS_FAULT_AT(address) \
  EXPECT_EXIT(PokeThatMustFault(address), orbotest::KilledByAccessFault, orbotest::kFaultAtExpectedAddress)

uint32_t PagesFor(uint32_t size) { return (size + Page() - 1) / Page(); }

bool IsPageAligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % Page() == 0; }

bool AllBytesAre(const void* p, std::size_t n, unsigned char value) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (b[i] != value) return false;
  }
  return true;
}

// A host-made allocator, for the object form of the cases.
CQVGallog& HostAllocator() {
  static CQVGallog allocator;
  return allocator;
}
void* ObjectAllocate(QVULONG size) { return HostAllocator().GAllog(size); }
void ObjectFree(void* block) { HostAllocator().GFreeg(block); }

// The two forms of the allocator: a host's object (no lock) and the free
// functions on the library-wide allocator (under its lock).
struct Form {
  const char* name;
  void* (*allocate)(QVULONG);
  void (*release)(void*);
};
const Form kForms[] = {
    {"Object", ObjectAllocate, ObjectFree},
    {"Library", ::GAllog, ::GFreeg},
};

class GuardAllocTest : public testing::Test {
 protected:
  void SetUp() override { qvp::testonly::Reset(); }
  void TearDown() override { qvp::testonly::Reset(); }
};

// ---------------------------------------------------------------------------
// Faults at the edges of a block and on a freed block, for both forms.

struct SizeCase {
  const char* name;
  uint32_t (*size)(uint32_t page);
};
void PrintTo(const SizeCase& sizeCase, std::ostream* out) { *out << sizeCase.name; }
void PrintTo(const Form& form, std::ostream* out) { *out << form.name; }

const SizeCase kSizes[] = {
    {"OneByte", [](uint32_t) { return 1u; }},
    {"OnePage", [](uint32_t p) { return p; }},
    {"OnePagePlusOne", [](uint32_t p) { return p + 1; }},
    {"Bytes5000", [](uint32_t) { return 5000u; }},
    {"ThreePagesLessOne", [](uint32_t p) { return 3 * p - 1; }},
};

class GuardAllocDeathTest : public testing::TestWithParam<std::tuple<SizeCase, Form>> {
 protected:
  void SetUp() override {
    // A fresh child per check: this process may already have run threads
    // (other tests, a sanitizer's own), and forking those is unsafe.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qvp::testonly::Reset();
    size_ = std::get<0>(GetParam()).size(Page());
    form_ = std::get<1>(GetParam());
  }
  void TearDown() override { qvp::testonly::Reset(); }

  uint32_t size_ = 0;
  Form form_{};
};

TEST_P(GuardAllocDeathTest, ByteBeforeTheBlockFaults) {
  void* block = form_.allocate(size_);
  ASSERT_NE(block, nullptr);
  Poke(At(block, 0));  // the block's first byte is usable
  EXPECT_ACCESS_FAULT_AT(At(block, -1));
  form_.release(block);
}

TEST_P(GuardAllocDeathTest, CommittedPagesAreUsableAndTheFirstBytePastThemFaults) {
  void* block = form_.allocate(size_);
  ASSERT_NE(block, nullptr);
  const uint32_t committed = PagesFor(size_) * Page();
  // The slack after the block belongs to its last page and is usable too.
  EXPECT_TRUE(AllBytesAre(block, committed, 0));
  std::fill_n(static_cast<unsigned char*>(block), committed, static_cast<unsigned char>(0xA5));
  EXPECT_TRUE(AllBytesAre(block, committed, 0xA5));
  EXPECT_ACCESS_FAULT_AT(At(block, committed));
  form_.release(block);
}

TEST_P(GuardAllocDeathTest, EveryPageOfAFreedBlockFaults) {
  const auto before = qvp::testonly::LiveReservations();
  void* block = form_.allocate(size_);
  ASSERT_NE(block, nullptr);
  std::fill_n(static_cast<unsigned char*>(block), size_, static_cast<unsigned char>(0x3C));
  form_.release(block);
  EXPECT_EQ(qvp::testonly::LiveReservations(), before);
  for (uint32_t page = 0; page < PagesFor(size_); ++page) {
    EXPECT_ACCESS_FAULT_AT(At(block, int64_t{page} * Page())) << "page " << page;
  }
  EXPECT_ACCESS_FAULT_AT(At(block, size_ - 1)) << "last byte";
}

INSTANTIATE_TEST_SUITE_P(SizesAndForms, GuardAllocDeathTest,
                         testing::Combine(testing::ValuesIn(kSizes), testing::ValuesIn(kForms)),
                         [](const testing::TestParamInfo<std::tuple<SizeCase, Form>>& param) {
                           return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

// The report that the checks above rely on: a fault anywhere but at the
// expected address, or no fault at all, never passes for the expected one.
TEST(AccessFaultReportTest, OnlyAFaultAtTheExpectedAddressReadsAsExpected) {
  struct Case {
    uintptr_t fault;
    uintptr_t expected;
    bool matches;
  };
  const uintptr_t page = Page();
  const Case cases[] = {
      {0x10000 * page, 0x10000 * page, true},     {0x10000 * page - 1, 0x10000 * page, false},
      {0x10000 * page + 1, 0x10000 * page, false}, {0, 0x10000 * page, false},
      {0x10000 * page, 0, false},                  {UINTPTR_MAX, UINTPTR_MAX - 1, false},
  };
  for (const Case& c : cases) {
    char line[orbotest::kFaultLineBytes];
    const std::size_t length = orbotest::FormatFaultLine(c.fault, c.expected, line);
    const std::string text(line, length);
    SCOPED_TRACE(text);
    ASSERT_LT(length, sizeof line);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find(orbotest::kFaultAtExpectedAddress) != std::string::npos, c.matches);
    if (!c.matches) {
      EXPECT_NE(text.find("not at the expected"), std::string::npos);
    }
  }
}

TEST(AccessFaultReportTest, AChildThatFaultsElsewhereOrDiesOtherwiseIsToldApart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* block = GAllog(1);
  ASSERT_NE(block, nullptr);
  // Armed for the guard page after the block, faulting on the one before.
  EXPECT_EXIT(
      {
        orbotest::ReportNextAccessFault(At(block, Page()));
        Poke(At(block, -1));
      },
      orbotest::KilledByAccessFault, "access fault at 0x.*, not at the expected 0x");
  // A child that ends before its access reports nothing and is no fault's.
  EXPECT_EXIT(
      {
        orbotest::ReportNextAccessFault(At(block, -1));
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
  GFreeg(block);
}

// ---------------------------------------------------------------------------
// Layout, zero fill and the size limits.

TEST_F(GuardAllocTest, BlocksArePageAlignedZeroFilledAndOneReservationEach) {
  const uint32_t p = Page();
  const uint32_t sizes[] = {1, 2, 100, p - 1, p, p + 1, 5000, 2 * p, 3 * p - 1, 3 * p + 1, 16 * p};
  for (const Form& form : kForms) {
    for (uint32_t size : sizes) {
      SCOPED_TRACE(std::string(form.name) + " size " + std::to_string(size));
      const auto before = qvp::testonly::LiveReservations();
      void* block = form.allocate(size);
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(IsPageAligned(block));
      EXPECT_TRUE(AllBytesAre(block, PagesFor(size) * p, 0));
      EXPECT_EQ(qvp::testonly::LiveReservations(), before + 1);
      form.release(block);
      EXPECT_EQ(qvp::testonly::LiveReservations(), before);
    }
  }
}

TEST_F(GuardAllocTest, ANewBlockReadsAsZerosAfterItsAddressWasUsedBefore) {
  const uint32_t size = 3 * Page();
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    void* first = form.allocate(size);
    ASSERT_NE(first, nullptr);
    std::fill_n(static_cast<unsigned char*>(first), size, static_cast<unsigned char>(0xFF));
    form.release(first);
    // The platform is free to hand out the same range again; it must come back clean.
    void* second = form.allocate(size);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(AllBytesAre(second, size, 0));
    form.release(second);
  }
}

TEST_F(GuardAllocTest, SizeZeroGivesNullAndReservesNothing) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const auto before = qvp::testonly::LiveReservations();
    const uint32_t reserves = qvp::testonly::CallCount(Fault::PageReserve);
    EXPECT_EQ(form.allocate(0), nullptr);
    EXPECT_EQ(qvp::testonly::CallCount(Fault::PageReserve), reserves);
    EXPECT_EQ(qvp::testonly::LiveReservations(), before);
  }
}

// A size whose reservation s + 2 x P would not fit 32 bits is refused before
// the platform is asked, on every target: a wrapped sum would reserve a few
// pages and hand out a block far smaller than asked for.
TEST_F(GuardAllocTest, SizesWhoseReservationPassesThirtyTwoBitsAreRefusedWithoutReserving) {
  const uint32_t p = Page();
  const uint32_t refused[] = {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu - p, 0xFFFFFFFFu - p + 1,
                              0xFFFFFFFFu - 2 * p + 2, 0xFFFFFFFFu - 2 * p + 1};
  for (const Form& form : kForms) {
    for (uint32_t size : refused) {
      SCOPED_TRACE(std::string(form.name) + " size " + std::to_string(size));
      const auto before = qvp::testonly::LiveReservations();
      const uint32_t reserves = qvp::testonly::CallCount(Fault::PageReserve);
      EXPECT_EQ(form.allocate(size), nullptr);
      EXPECT_EQ(qvp::testonly::CallCount(Fault::PageReserve), reserves) << "the platform was asked";
      EXPECT_EQ(qvp::testonly::LiveReservations(), before);
    }
  }
}

TEST_F(GuardAllocTest, TheLargestSizeThatFitsThirtyTwoBitsGoesToThePlatform) {
  const uint32_t largest = 0xFFFFFFFFu - 2 * Page();
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const auto before = qvp::testonly::LiveReservations();
    const uint32_t reserves = qvp::testonly::CallCount(Fault::PageReserve);
    // The platform's refusal stands in for whatever it would do with almost 4 GiB.
    qvp::testonly::FailNthCall(Fault::PageReserve, 1);
    EXPECT_EQ(form.allocate(largest), nullptr);
    EXPECT_EQ(qvp::testonly::CallCount(Fault::PageReserve), reserves + 1);
    EXPECT_EQ(qvp::testonly::LiveReservations(), before);
  }
}

// ---------------------------------------------------------------------------
// Platform failures through the seam.

TEST_F(GuardAllocTest, AFailedReservationGivesNullAndCommitsNothing) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const auto before = qvp::testonly::LiveReservations();
    const uint32_t commits = qvp::testonly::CallCount(Fault::PageCommit);
    qvp::testonly::FailNthCall(Fault::PageReserve, 1);
    EXPECT_EQ(form.allocate(5000), nullptr);
    EXPECT_EQ(qvp::testonly::CallCount(Fault::PageCommit), commits);
    EXPECT_EQ(qvp::testonly::LiveReservations(), before);
    // Only that one call failed: the next allocation works.
    void* block = form.allocate(5000);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytesAre(block, 5000, 0));
    form.release(block);
    EXPECT_EQ(qvp::testonly::LiveReservations(), before);
  }
}

TEST_F(GuardAllocTest, AFailedCommitReleasesTheReservationAndGivesNull) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const auto before = qvp::testonly::LiveReservations();
    const uint32_t reserves = qvp::testonly::CallCount(Fault::PageReserve);
    qvp::testonly::FailNthCall(Fault::PageCommit, 1);
    EXPECT_EQ(form.allocate(5000), nullptr);
    EXPECT_EQ(qvp::testonly::CallCount(Fault::PageReserve), reserves + 1) << "a range was reserved";
    EXPECT_EQ(qvp::testonly::LiveReservations(), before) << "and given back";
    void* block = form.allocate(5000);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytesAre(block, 5000, 0));
    form.release(block);
    EXPECT_EQ(qvp::testonly::LiveReservations(), before);
  }
}

#if GTEST_OS_WINDOWS
// Committed pages are charged against the system's commit limit: the
// block's pages are committed private pages (charged when the block is
// allocated, not at its first touch), readable and writable; the guard
// pages on either side belong to the same reservation and are only reserved
// (charged nothing, inaccessible). A commit that the system refuses gives
// null through the seam (AFailedCommitReleasesTheReservationAndGivesNull); Wine
// enforces no job's memory limit, which would show it for real.
TEST_F(GuardAllocTest, CommittedPagesAreChargedAgainstTheCommitLimit) {
  const auto query = [](const void* address) {
    MEMORY_BASIC_INFORMATION region = {};
    EXPECT_EQ(::VirtualQuery(address, &region, sizeof region), sizeof region);
    return region;
  };
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    constexpr uint32_t kSize = 5000;
    void* block = form.allocate(kSize);
    ASSERT_NE(block, nullptr);
    const uint32_t committed = PagesFor(kSize) * Page();
    unsigned char* const start = At(block, -static_cast<int64_t>(Page()));
    const MEMORY_BASIC_INFORMATION inside = query(block);
    EXPECT_EQ(inside.BaseAddress, block);
    EXPECT_EQ(inside.AllocationBase, start) << "the block lies in its own reservation, after one guard page";
    EXPECT_EQ(inside.RegionSize, committed) << "exactly the block's pages are committed";
    EXPECT_EQ(inside.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(inside.Type, static_cast<DWORD>(MEM_PRIVATE));
    EXPECT_EQ(inside.Protect, static_cast<DWORD>(PAGE_READWRITE));
    for (unsigned char* guard : {start, At(block, committed)}) {
      const MEMORY_BASIC_INFORMATION region = query(guard);
      EXPECT_EQ(region.AllocationBase, start);
      EXPECT_EQ(region.State, static_cast<DWORD>(MEM_RESERVE)) << "a guard page is reserved, not committed";
    }
    form.release(block);
  }
}
#endif

#if !GTEST_OS_WINDOWS
// Committed pages are charged against the system's commit limit, as
// MEM_COMMIT pages are: the kernel marks them accountable ("ac") and not
// exempt from it ("nr", MAP_NORESERVE). Exempt pages are never refused at
// their commit; memory missing later shows only as a fault at some touch.
TEST_F(GuardAllocTest, CommittedPagesAreChargedAgainstTheCommitLimit) {
  for (const Form& form : kForms) {
    void* block = form.allocate(5000);
    ASSERT_NE(block, nullptr);
    const std::string flags = " " + MappingFlags(block);
    ASSERT_NE(flags.find(" wr "), std::string::npos) << form.name << ": the block's mapping, flags" << flags;
    EXPECT_NE(flags.find(" ac "), std::string::npos) << form.name << ": flags" << flags;
    EXPECT_EQ(flags.find(" nr "), std::string::npos) << form.name << ": flags" << flags;
    form.release(block);
  }
}

// The commit is a commitment that the system can refuse, not a promise that
// faults at a later touch. RLIMIT_DATA caps a process's private writable
// memory on Linux: an inaccessible reservation does not count against it,
// the commit does. So with the limit just above what the process uses, a
// block of 64 MiB is reserved, refused at its commit, and given back, on
// every overcommit setting.
TEST_F(GuardAllocTest, ACommitThatTheSystemRefusesGivesNullAndKeepsNothing) {
  constexpr std::size_t kBlock = std::size_t{64} << 20;
  for (const Form& form : kForms) {
    const auto before = qvp::testonly::LiveReservations();
    const uint32_t reserves = qvp::testonly::CallCount(Fault::PageReserve);
    const uint32_t commits = qvp::testonly::CallCount(Fault::PageCommit);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_DATA, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(DataBytesInUse() + (std::size_t{8} << 20));
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &tight), 0);
    // Where the limit is not in force (under valgrind, which keeps it for
    // itself), the kernel would grant the commit: nothing to show there.
    void* probe = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool enforced = probe == MAP_FAILED;
    if (!enforced) munmap(probe, kBlock);
    void* block = enforced ? form.allocate(static_cast<uint32_t>(kBlock)) : nullptr;
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &saved), 0);
    if (!enforced) GTEST_SKIP() << "RLIMIT_DATA is not enforced here";

    EXPECT_EQ(block, nullptr) << form.name;
    EXPECT_EQ(qvp::testonly::CallCount(Fault::PageReserve), reserves + 1) << form.name << ": a range was reserved";
    EXPECT_EQ(qvp::testonly::CallCount(Fault::PageCommit), commits + 1) << form.name << ": its commit was refused";
    EXPECT_EQ(qvp::testonly::LiveReservations(), before) << form.name << ": and the range given back";
    if (block != nullptr) form.release(block);
  }
}
#endif

// ---------------------------------------------------------------------------
// Freeing: across forms and objects, null, and pointers that start no block.

TEST_F(GuardAllocTest, ABlockMayBeFreedByAnyObjectOrTheFreeFunction) {
  CQVGallog mine;
  CQVGallog other;
  CQVGallog assigned;
  EXPECT_EQ(&(assigned = other), &assigned);
  struct Crossing {
    const char* name;
    void* (*allocate)(uint32_t, CQVGallog&, CQVGallog&);
    void (*release)(void*, CQVGallog&, CQVGallog&);
  };
  const Crossing crossings[] = {
      {"object to free function", [](uint32_t s, CQVGallog& a, CQVGallog&) { return a.GAllog(s); },
       [](void* b, CQVGallog&, CQVGallog&) { GFreeg(b); }},
      {"free function to object", [](uint32_t s, CQVGallog&, CQVGallog&) { return GAllog(s); },
       [](void* b, CQVGallog& a, CQVGallog&) { a.GFreeg(b); }},
      {"object to another object", [](uint32_t s, CQVGallog& a, CQVGallog&) { return a.GAllog(s); },
       [](void* b, CQVGallog&, CQVGallog& c) { c.GFreeg(b); }},
      {"assigned object to free function", [](uint32_t s, CQVGallog&, CQVGallog& c) { return c.GAllog(s); },
       [](void* b, CQVGallog&, CQVGallog&) { GFreeg(b); }},
  };
  for (const Crossing& crossing : crossings) {
    for (uint32_t size : {1u, Page(), 5000u}) {
      SCOPED_TRACE(std::string(crossing.name) + " size " + std::to_string(size));
      const auto before = qvp::testonly::LiveReservations();
      void* block = crossing.allocate(size, mine, assigned);
      ASSERT_NE(block, nullptr);
      crossing.release(block, mine, assigned);
      EXPECT_EQ(qvp::testonly::LiveReservations(), before);
    }
  }
}

TEST_F(GuardAllocTest, DestroyingAnAllocatorLeavesItsBlocksAllocated) {
  const auto before = qvp::testonly::LiveReservations();
  void* block = nullptr;
  {
    auto allocator = std::make_unique<CQVGallog>();
    block = allocator->GAllog(100);
    ASSERT_NE(block, nullptr);
  }
  EXPECT_EQ(qvp::testonly::LiveReservations(), before + 1);
  std::fill_n(static_cast<unsigned char*>(block), Page(), static_cast<unsigned char>(0x11));
  EXPECT_TRUE(AllBytesAre(block, Page(), 0x11));
  GFreeg(block);
  EXPECT_EQ(qvp::testonly::LiveReservations(), before);
}

TEST_F(GuardAllocTest, FreeingNullDoesNothing) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const auto before = qvp::testonly::LiveReservations();
    form.release(nullptr);
    EXPECT_EQ(qvp::testonly::LiveReservations(), before);
  }
}

// A pointer that starts no live block must leave every mapping alone: a
// blind release would unmap a live block, the stack or the heap. Nor is it
// reported on the channel.
TEST_F(GuardAllocTest, FreeingAPointerThatStartsNoBlockChangesNothing) {
  const uint32_t p = Page();
  orbotest::ChannelCapture capture;
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const uint32_t size = 3 * p;
    unsigned char* block = static_cast<unsigned char*>(form.allocate(size));
    ASSERT_NE(block, nullptr);
    std::fill_n(block, size, static_cast<unsigned char>(0x77));
    void* gone = form.allocate(5000);
    ASSERT_NE(gone, nullptr);
    form.release(gone);
    unsigned char onStack[64] = {};
    auto onHeap = std::make_unique<unsigned char[]>(64);
    const auto before = qvp::testonly::LiveReservations();

    void* const foreign[] = {
        At(block, 1),         At(block, p),          At(block, 2 * p), At(block, size - 1),
        At(block, -int64_t{p}), At(block, -2 * int64_t{p}), At(block, size), gone,
        onStack,              onHeap.get(),          reinterpret_cast<void*>(uintptr_t{1}),
    };
    for (void* pointer : foreign) {
      form.release(pointer);
      ASSERT_EQ(qvp::testonly::LiveReservations(), before) << pointer;
    }
    EXPECT_TRUE(AllBytesAre(block, size, 0x77));
    block[0] = 1;
    block[size - 1] = 2;
    onStack[0] = 3;
    onHeap[63] = 4;
    EXPECT_EQ(block[0] + block[size - 1] + onStack[0] + onHeap[63], 10);
    form.release(block);
    EXPECT_EQ(qvp::testonly::LiveReservations(), before - 1);
  }
  EXPECT_TRUE(capture.Texts().empty());
}

// ---------------------------------------------------------------------------
// Many threads at once.

struct KeptBlock {
  unsigned char* block;
  uint32_t size;
  unsigned char stamp;
};

unsigned char StampOf(uint32_t thread, uint32_t round) { return static_cast<unsigned char>(1 + (thread * 37 + round) % 251); }

// Each thread allocates and frees through the free functions and a shared
// object (which needs no lock), crossing the two, with a few blocks live at
// a time, and keeps every tenth block. Stamps written at both ends of every
// block show that no two live blocks ever share a byte.
TEST_F(GuardAllocTest, ManyThreadsAllocateAndFreeAtOnceAndLoseNothing) {
  // The fault checks below must not fork a process that ran threads: each
  // one reruns this test in a fresh child instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const uint32_t p = Page();
  const uint32_t sizes[] = {1, p - 1, p, p + 1, 5000, 3 * p};
  constexpr uint32_t kThreads = 8;
  constexpr uint32_t kRounds = 400;
  constexpr uint32_t kWindow = 4;
  CQVGallog shared;
  const auto before = qvp::testonly::LiveReservations();

  std::vector<std::vector<KeptBlock>> kept(kThreads);
  std::vector<uint32_t> problems(kThreads, 0);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<KeptBlock> window;
      auto check = [&](const KeptBlock& k) {
        if (k.block[0] != k.stamp || k.block[k.size - 1] != k.stamp) ++problems[t];
      };
      for (uint32_t round = 0; round < kRounds; ++round) {
        const uint32_t size = sizes[(t + round) % 6];
        const bool library = (t + round) % 2 == 0;
        unsigned char* block = static_cast<unsigned char*>(library ? GAllog(size) : shared.GAllog(size));
        if (block == nullptr || !IsPageAligned(block) || block[0] != 0 || block[size - 1] != 0) {
          ++problems[t];
          continue;
        }
        const KeptBlock k{block, size, StampOf(t, round)};
        block[0] = k.stamp;
        block[size - 1] = k.stamp;
        if (round % 10 == 0) {
          kept[t].push_back(k);
          continue;
        }
        window.push_back(k);
        if (window.size() == kWindow) {
          check(window.front());
          // Freed by the other form than the one that made it, half the time.
          if ((t + round) % 4 < 2) {
            GFreeg(window.front().block);
          } else {
            shared.GFreeg(window.front().block);
          }
          window.erase(window.begin());
        }
      }
      for (const KeptBlock& k : window) {
        check(k);
        GFreeg(k.block);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<KeptBlock> all;
  for (uint32_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(problems[t], 0u) << "thread " << t;
    all.insert(all.end(), kept[t].begin(), kept[t].end());
  }
  ASSERT_EQ(all.size(), kThreads * kRounds / 10);
  EXPECT_EQ(qvp::testonly::LiveReservations(), before + static_cast<int64_t>(all.size()));
  for (const KeptBlock& k : all) {
    EXPECT_EQ(k.block[0], k.stamp);
    EXPECT_EQ(k.block[k.size - 1], k.stamp);
  }
  // Whole reservations, guard pages included, are disjoint.
  std::sort(all.begin(), all.end(), [](const KeptBlock& a, const KeptBlock& b) { return a.block < b.block; });
  for (std::size_t i = 1; i < all.size(); ++i) {
    const uintptr_t endOfPrevious =
        reinterpret_cast<uintptr_t>(all[i - 1].block) + (PagesFor(all[i - 1].size) + 1) * uintptr_t{p};
    EXPECT_LE(endOfPrevious, reinterpret_cast<uintptr_t>(all[i].block) - p) << i;
  }
  // A sample of the kept blocks still faults at both edges.
  for (std::size_t i = 0; i < all.size(); i += all.size() / 5) {
    const KeptBlock& k = all[i];
    SCOPED_TRACE("kept block of size " + std::to_string(k.size));
    EXPECT_ACCESS_FAULT_AT(At(k.block, -1));
    EXPECT_ACCESS_FAULT_AT(At(k.block, int64_t{PagesFor(k.size)} * p));
  }
  for (const KeptBlock& k : all) GFreeg(k.block);
  EXPECT_EQ(qvp::testonly::LiveReservations(), before);
}

}  // namespace
