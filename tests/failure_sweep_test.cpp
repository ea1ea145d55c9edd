// Allocation-failure sweep: every operation that allocates runs once with the
// 1st, 2nd, ... seam call of each kind failing, until a run gets through.
// Each failing run must give the documented failure result, leave the state
// as it was and leak nothing (LeakSanitizer checks after every run in the
// sanitizer build; live page reservations are counted everywhere).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <OrboDaredi/CQVGallog.h>
#include <OrboDaredi/CQVMess.h>
#include <OrboDaredi/CQVMessStep.h>
#include <OrboDaredi/CQVPVector.h>
#include <OrboDaredi/CQVSrcList.h>
#include "platform/Platform.h"
#include "tests/support/ChannelCapture.h"
#include "tests/support/FreshLibrary.h"
#include "tests/support/TestPeers.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBO_SWEEP_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORBO_SWEEP_LSAN 1
#endif
#if defined(ORBO_SWEEP_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using orbotest::ChannelCapture;
using qvp::testonly::Fault;
using VectorPeer = CQVPVectorTestPeer;

const Fault kKinds[] = {Fault::GlobalAllocate, Fault::HeapBlock, Fault::PageReserve, Fault::PageCommit};

const char* KindName(Fault kind) {
  switch (kind) {
    case Fault::GlobalAllocate: return "global allocation";
    case Fault::HeapBlock: return "heap block";
    case Fault::PageReserve: return "page reservation";
    case Fault::PageCommit: return "page commit";
    case Fault::Count: break;
  }
  return "?";
}

// Failure points driven by this process, reported when it ends.
uint32_t g_failurePoints = 0;

class FailurePointReport : public ::testing::Environment {
 public:
  void TearDown() override { std::printf("failure sweep: %u failure points driven\n", g_failurePoints); }
};
[[maybe_unused]] ::testing::Environment* const g_report = ::testing::AddGlobalTestEnvironment(new FailurePointReport);

// Memory that nothing reaches any more, right now (sanitizer builds only).
void ExpectNoLeak(const std::string& where) {
#if defined(ORBO_SWEEP_LSAN)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory leaked " << where;
#else
  (void)where;
#endif
}

// A run of one scenario: its constructor sets up (with no failure armed),
// Run() performs the operation under test, Check(failedCall) checks the
// outcome (failedCall 0: no call failed) and the destructor cleans up.
template <typename Scenario>
void Sweep(Fault kind) {
  constexpr uint32_t kMaxPoints = 200;
  for (uint32_t n = 1;; ++n) {
    ASSERT_LE(n, kMaxPoints) << "no run got through";
    const std::string where = std::string("with ") + KindName(kind) + " call " + std::to_string(n) + " failing";
    SCOPED_TRACE(where);
    const long pagesBefore = qvp::testonly::LiveReservations();
    bool failed = false;
    {
      Scenario scenario;
      const uint32_t before = qvp::testonly::CallCount(kind);
      qvp::testonly::FailNthCall(kind, n);
      scenario.Run();
      const uint32_t made = qvp::testonly::CallCount(kind) - before;
      qvp::testonly::FailNthCall(kind, 0);
      failed = made >= n;
      scenario.Check(failed ? n : 0);
    }
    EXPECT_EQ(qvp::testonly::LiveReservations(), pagesBefore) << "page reservations left " << where;
    ExpectNoLeak(where);
    if (::testing::Test::HasFatalFailure() || !failed) return;
    ++g_failurePoints;
  }
}

// Every kind of seam call in turn.
template <typename Scenario>
void SweepEveryKind() {
  for (Fault kind : kKinds) {
    Sweep<Scenario>(kind);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

class FailureSweep : public orbotest::FreshLibraryTest {};

constexpr uint32_t kUser = 11;
constexpr uint32_t kLevel = 2;
const QVWCHAR kOuter1[] = QV_T("Outer");
const QVWCHAR kOuter2[] = QV_T("section");
const QVWCHAR kInner1[] = QV_T("Inner::part");
const QVWCHAR kInner2[] = QV_T("step");

// ---- Aggregated timers ------------------------------------------------------

// CQVMess::Start for the first timer of a user: the timer object, then its table.
struct AggregatedStart {
  ChannelCapture capture;
  CQVMess* timer = nullptr;
  AggregatedStart() { capture.Activate(kUser, kLevel); }
  void Run() { timer = CQVMess::Start(kUser, kLevel, kOuter1, kOuter2); }
  void Check(uint32_t failedCall) {
    if (failedCall == 1) {
      EXPECT_EQ(timer, nullptr) << "no timer object";
    } else {
      ASSERT_NE(timer, nullptr);
    }
    // A missing table leaves the timer inert: no table, and no report.
    const bool tableMade = failedCall == 0;
    EXPECT_EQ(CQVMessungTestPeer::Slot(kUser) != nullptr, tableMade);
    EXPECT_EQ(CQVMess::Stop(timer), nullptr);
    timer = nullptr;
    EXPECT_EQ(capture.Texts().size(), tableMade ? 2u : 0u) << "header and summary, or nothing";
    EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
  }
  ~AggregatedStart() { CQVMess::Stop(timer); }
};

// The plain-named pair, the same two allocations.
struct AggregatedPlainStart {
  ChannelCapture capture;
  CQVMess* timer = nullptr;
  AggregatedPlainStart() { capture.Activate(kUser, kLevel); }
  void Run() { timer = StartCQVMess(kUser, kLevel, kOuter1, kOuter2); }
  void Check(uint32_t failedCall) {
    EXPECT_EQ(timer == nullptr, failedCall == 1);
    EXPECT_EQ(StopCQVMess(timer), 0);
    timer = nullptr;
    EXPECT_EQ(capture.Texts().size(), failedCall == 0 ? 2u : 0u);
    EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
  }
  ~AggregatedPlainStart() { StopCQVMess(timer); }
};

// A scoped timer, the first of its user: only the table is allocated.
struct AggregatedFirstScoped {
  ChannelCapture capture;
  std::unique_ptr<CQVMess> timer;
  AggregatedFirstScoped() { capture.Activate(kUser, kLevel); }
  void Run() {
    // The object itself comes from the test, not from the seam.
    timer.reset(new CQVMess(kUser, kLevel, kOuter1, kOuter2));
  }
  void Check(uint32_t failedCall) {
    EXPECT_EQ(CQVMessungTestPeer::Slot(kUser) != nullptr, failedCall == 0);
    if (failedCall == 0) {
      EXPECT_EQ(CQVMessungTestPeer::Slot(kUser)->m_lDepth, 1);
    }
    timer.reset();
    EXPECT_EQ(capture.Texts().size(), failedCall == 0 ? 2u : 0u);
    EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
  }
};

// Start inside a running timer: the table exists, only the object is new.
struct AggregatedNestedStart {
  ChannelCapture capture;
  std::unique_ptr<CQVMess> outer;
  CQVMess* inner = nullptr;
  CQVMessung* table = nullptr;
  AggregatedNestedStart() {
    capture.Activate(kUser, kLevel);
    outer.reset(new CQVMess(kUser, kLevel, kOuter1, kOuter2));
    table = CQVMessungTestPeer::Slot(kUser);
  }
  void Run() { inner = CQVMess::Start(kUser, kLevel, kInner1, kInner2); }
  void Check(uint32_t failedCall) {
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), table) << "the same table";
    EXPECT_EQ(table->m_lDepth, failedCall == 0 ? 2 : 1) << "a failed start leaves the depth";
    EXPECT_EQ(inner == nullptr, failedCall != 0);
    CQVMess::Stop(inner);
    inner = nullptr;
    outer.reset();
    // The report: header, summary and, when the inner timer ran, its detail line.
    EXPECT_EQ(capture.Texts().size(), failedCall == 0 ? 3u : 2u);
  }
  ~AggregatedNestedStart() { CQVMess::Stop(inner); }
};

// The registry on its own.
struct AggregatedRegistry {
  CQVMessung* table = nullptr;
  void Run() { table = CQVMessung::GetMessObject(kUser + 500); }  // slot 0
  void Check(uint32_t failedCall) {
    EXPECT_EQ(table == nullptr, failedCall != 0);
    EXPECT_EQ(CQVMessungTestPeer::Slot(0), table) << "an empty slot stays empty";
  }
  ~AggregatedRegistry() { CQVMessung::DeleteMessObject(0); }
};

TEST_F(FailureSweep, AggregatedTimers) {
  SweepEveryKind<AggregatedStart>();
  SweepEveryKind<AggregatedPlainStart>();
  SweepEveryKind<AggregatedFirstScoped>();
  SweepEveryKind<AggregatedNestedStart>();
  SweepEveryKind<AggregatedRegistry>();
}

// ---- Step timers -------------------------------------------------------------

struct StepStart {
  ChannelCapture capture;
  CQVMessStep* step = nullptr;
  StepStart() { capture.Activate(kUser, kLevel); }
  void Run() { step = CQVMessStep::Start(kUser, kLevel, kOuter1, kOuter2, 4); }
  void Check(uint32_t failedCall) {
    EXPECT_EQ(step == nullptr, failedCall == 1);
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser) != nullptr, failedCall == 0);
    EXPECT_EQ(CQVMessStep::Stop(step), nullptr);
    step = nullptr;
    EXPECT_EQ(capture.Texts().size(), failedCall == 0 ? 1u : 0u) << "one line, or nothing";
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
  }
  ~StepStart() { CQVMessStep::Stop(step); }
};

struct StepFirstScoped {
  ChannelCapture capture;
  std::unique_ptr<CQVMessStep> step;
  StepFirstScoped() { capture.Activate(kUser, kLevel); }
  void Run() { step.reset(new CQVMessStep(kUser, kLevel, kOuter1, nullptr)); }
  void Check(uint32_t failedCall) {
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser) != nullptr, failedCall == 0);
    step.reset();
    EXPECT_EQ(capture.Texts().size(), failedCall == 0 ? 1u : 0u);
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
  }
};

struct StepNestedStart {
  ChannelCapture capture;
  std::unique_ptr<CQVMessStep> outer;
  CQVMessStep* inner = nullptr;
  CQVMessSteps* table = nullptr;
  StepNestedStart() {
    capture.Activate(kUser, kLevel);
    outer.reset(new CQVMessStep(kUser, kLevel, kOuter1, nullptr));
    table = CQVMessStepsTestPeer::Slot(kUser);
  }
  void Run() { inner = CQVMessStep::Start(kUser, kLevel, kInner1, kInner2, 9); }
  void Check(uint32_t failedCall) {
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_lDepth, failedCall == 0 ? 2 : 1);
    EXPECT_EQ(inner == nullptr, failedCall != 0);
    CQVMessStep::Stop(inner);
    inner = nullptr;
    outer.reset();
    EXPECT_EQ(capture.Texts().size(), failedCall == 0 ? 2u : 1u);
  }
  ~StepNestedStart() { CQVMessStep::Stop(inner); }
};

struct StepRegistry {
  CQVMessSteps* table = nullptr;
  void Run() { table = CQVMessSteps::GetMessObject(kUser); }
  void Check(uint32_t failedCall) {
    EXPECT_EQ(table == nullptr, failedCall != 0);
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), table);
  }
  ~StepRegistry() { CQVMessSteps::DeleteMessObject(kUser); }
};

TEST_F(FailureSweep, StepTimers) {
  SweepEveryKind<StepStart>();
  SweepEveryKind<StepFirstScoped>();
  SweepEveryKind<StepNestedStart>();
  SweepEveryKind<StepRegistry>();
}

// ---- Source lists ------------------------------------------------------------

tagQVSrc Record(int32_t tag) {
  tagQVSrc r{};
  const std::basic_string<QVWCHAR> name = QV_T("clip") + std::basic_string<QVWCHAR>(1, QVWCHAR('a' + tag % 26));
  name.copy(r.File, name.size());
  r.TLPos = tag;
  r.SlicePos = tag * 2;
  r.A = -tag;
  r.RenderFile = static_cast<uint8_t>(tag & 1);
  return r;
}

// The records of a list as pointers, and their tags, to tell "unchanged".
struct ListState {
  std::vector<const tagQVSrc*> records;
  std::vector<int32_t> tags;
  void** array;
  uint32_t capacity;
  eQVType type;
};

ListState StateOf(CQVSrcList& list) {
  ListState s;
  CQVPVector32& store = CQVSrcListTestPeer::Store(list);
  for (uint32_t i = 0; i < store.GetObjectCount(); ++i) {
    s.records.push_back(list.GetSrc(i));
    s.tags.push_back(list.GetSrc(i)->TLPos);
  }
  s.array = store.GetVector();
  s.capacity = VectorPeer::Capacity(store);
  s.type = list.GetType();
  return s;
}

void ExpectSameList(const ListState& a, const ListState& b) {
  EXPECT_EQ(a.records, b.records) << "the same records, in the same order";
  EXPECT_EQ(a.tags, b.tags) << "with unchanged contents";
  EXPECT_EQ(a.array, b.array) << "in the same array";
  EXPECT_EQ(a.capacity, b.capacity);
  EXPECT_EQ(a.type, b.type);
}

// A list of n records, tagged 0 to n - 1.
CQVSrcList* ListOf(uint32_t n) {
  CQVSrcList* list = CQVSrcList::Create();
  if (list == nullptr) return nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    const tagQVSrc r = Record(static_cast<int32_t>(i));
    if (!list->AddSrc(&r)) break;
  }
  return list;
}

struct ListCreate {
  CQVSrcList* list = nullptr;
  void Run() { list = CQVSrcList::Create(); }
  void Check(uint32_t failedCall) {
    // Both the list and its record store are allocated; either failing gives null.
    EXPECT_EQ(list == nullptr, failedCall != 0);
    if (list != nullptr) {
      EXPECT_EQ(list->GetType(), eQVTypeNone);
      EXPECT_EQ(list->GetSrc(0), nullptr);
    }
  }
  ~ListCreate() {
    if (list != nullptr) list->Destroy();
  }
};

// AddSrc with the list at a given size: the copy, and a growth where one is due.
template <uint32_t kBefore>
struct ListAdd {
  CQVSrcList* list = ListOf(kBefore);
  ListState before = StateOf(*list);
  bool result = false;
  void Run() {
    const tagQVSrc r = Record(1000);
    result = list->AddSrc(&r);
  }
  void Check(uint32_t failedCall) {
    EXPECT_EQ(result, failedCall == 0);
    if (failedCall != 0) {
      ExpectSameList(StateOf(*list), before);
      return;
    }
    const ListState after = StateOf(*list);
    ASSERT_EQ(after.records.size(), kBefore + 1u);
    EXPECT_EQ(after.tags.back(), 1000);
    EXPECT_EQ(std::vector<const tagQVSrc*>(after.records.begin(), after.records.end() - 1), before.records);
  }
  ~ListAdd() { list->Destroy(); }
};

// InsertSrc at index 0: the caller's record, and a growth where one is due.
template <uint32_t kBefore>
struct ListInsert {
  CQVSrcList* list = ListOf(kBefore);
  ListState before = StateOf(*list);
  tagQVSrc* record = new tagQVSrc(Record(2000));
  bool result = false;
  void Run() { result = list->InsertSrc(0, record); }
  void Check(uint32_t failedCall) {
    EXPECT_EQ(result, failedCall == 0);
    if (failedCall != 0) {
      ExpectSameList(StateOf(*list), before);
      return;
    }
    EXPECT_EQ(list->GetSrc(0), record) << "the caller's record itself";
    EXPECT_EQ(StateOf(*list).records.size(), kBefore + 1u);
    record = nullptr;  // the list's now
  }
  ~ListInsert() {
    list->Destroy();
    delete record;  // still the caller's after a refusal
  }
};

// DeleteSrc where the removal asks for a shrink: a failing shrink is ignored.
struct ListDeleteWithShrink {
  // 1056 records: the store grew from 1056 to 2080 slots. Removing one leaves
  // 1055 records and 1025 free slots, more than a step: a shrink is due.
  CQVSrcList* list = ListOf(1056);
  ListState before = StateOf(*list);
  bool result = false;
  void Run() { result = list->DeleteSrc(5); }
  void Check(uint32_t failedCall) {
    EXPECT_TRUE(result) << "the removal stands";
    const ListState after = StateOf(*list);
    ASSERT_EQ(after.records.size(), before.records.size() - 1);
    EXPECT_EQ(after.tags[5], 6);
    EXPECT_EQ(after.capacity, failedCall != 0 ? before.capacity : before.capacity - 1024);
  }
  ~ListDeleteWithShrink() { list->Destroy(); }
};

// Copy assignment: a store and a copy of every record, and the store's growth.
struct ListAssign {
  CQVSrcList* source = ListOf(40);
  CQVSrcList* target = ListOf(3);
  ListState before;
  ListAssign() {
    source->SetType(eQVTypeAudio);
    before = StateOf(*target);
  }
  void Run() { *target = *source; }
  void Check(uint32_t failedCall) {
    const ListState after = StateOf(*target);
    if (failedCall != 0) {
      ExpectSameList(after, before);
      return;
    }
    EXPECT_EQ(after.tags, StateOf(*source).tags);
    EXPECT_EQ(after.type, eQVTypeAudio);
    for (uint32_t i = 0; i < after.records.size(); ++i) EXPECT_NE(after.records[i], source->GetSrc(i)) << "own copies";
  }
  ~ListAssign() {
    source->Destroy();
    target->Destroy();
  }
};

TEST_F(FailureSweep, SourceLists) {
  SweepEveryKind<ListCreate>();
  SweepEveryKind<ListAdd<0>>();
  SweepEveryKind<ListAdd<31>>();    // the inline slots are full: growth into a heap block
  SweepEveryKind<ListAdd<1055>>();  // the heap block is full: it grows
  SweepEveryKind<ListInsert<2>>();
  SweepEveryKind<ListInsert<31>>();
  SweepEveryKind<ListDeleteWithShrink>();
  SweepEveryKind<ListAssign>();
}

// ---- Pointer vectors ---------------------------------------------------------

int g_items[300];

template <typename Vector>
void FillVector(Vector& v, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) v.AddObject(&g_items[i]);
}

struct VectorState {
  std::vector<void*> items;
  void** array;
  uint32_t capacity;
};

VectorState StateOf(CQVPVector& v) {
  VectorState s;
  for (uint32_t i = 0; i < v.GetObjectCount(); ++i) s.items.push_back(v.GetObjectW(i));
  s.array = v.GetVector();
  s.capacity = VectorPeer::Capacity(v);
  return s;
}

void ExpectSameVector(const VectorState& a, const VectorState& b) {
  EXPECT_EQ(a.items, b.items);
  EXPECT_EQ(a.array, b.array);
  EXPECT_EQ(a.capacity, b.capacity);
}

template <typename Vector>
uint32_t InlineItems() {
  Vector v;
  return VectorPeer::Capacity(v) == 0 ? 0 : VectorPeer::Capacity(v) - 1;
}

// AddObject (or InsertObject) exactly when the array is full: the first
// growth (or, with kSecond, a growth of the heap block).
template <typename Vector, bool kInsert, bool kSecond>
struct VectorGrowth {
  Vector v;
  VectorState before;
  int32_t result = -1;
  VectorGrowth() {
    // A plain vector grows at its first item, the others when their inline
    // slots are full; the second growth comes when the first block of one
    // more step is full. An insertion needs an anchor, so a plain vector's
    // first growth is reached by adding only.
    const uint32_t inlineItems = InlineItems<Vector>();
    const uint32_t firstBlockItems = (inlineItems == 0 ? 0 : inlineItems + 1) + 32 - 1;
    uint32_t n = kSecond ? firstBlockItems : inlineItems;
    if (kInsert && n == 0) n = firstBlockItems;
    FillVector(v, n);
    before = StateOf(v);
  }
  void Run() {
    if (kInsert && v.GetObjectCount() > 0) {
      result = v.InsertObject(v.GetObjectW(0), &g_items[299]);
    } else {
      result = v.AddObject(&g_items[299]);
    }
  }
  void Check(uint32_t failedCall) {
    EXPECT_EQ(result, failedCall == 0 ? 1 : 0);
    const VectorState after = StateOf(v);
    if (failedCall != 0) {
      ExpectSameVector(after, before);
      return;
    }
    EXPECT_EQ(after.items.size(), before.items.size() + 1);
    EXPECT_GT(after.capacity, before.capacity);
    EXPECT_FALSE(VectorPeer::OnInline(v));
  }
};

// A removal or DeleteAll that asks for a shrink: a failing shrink is ignored.
template <typename Vector, int kHow>  // 0 DelObject, 1 CutObject, 2 DeleteAll
struct VectorShrink {
  Vector v;
  VectorState before;
  int32_t result = -1;
  VectorShrink() {
    // A heap block of at least two steps and one slot, emptied down to one
    // step below its capacity: the next removal leaves more than a step free.
    FillVector(v, InlineItems<Vector>() + 64);
    const uint32_t capacity = VectorPeer::Capacity(v);
    while (v.GetObjectCount() > capacity - 32) v.DelObject(v.GetObjectW(v.GetObjectCount() - 1));
    before = StateOf(v);
  }
  void Run() {
    switch (kHow) {
      case 0: result = v.DelObject(v.GetObjectW(3)); break;
      case 1: result = v.CutObject(v.GetObjectW(3)); break;
      default: result = v.DeleteAll(); break;
    }
  }
  void Check(uint32_t failedCall) {
    EXPECT_EQ(result, 1) << "the removal stands";
    const VectorState after = StateOf(v);
    EXPECT_EQ(after.items.size(), kHow == 2 ? 0u : before.items.size() - 1);
    if (failedCall != 0) {
      EXPECT_EQ(after.capacity, before.capacity) << "the array keeps its size";
      EXPECT_EQ(after.array, before.array);
    } else {
      EXPECT_LT(after.capacity, before.capacity);
    }
    const uint32_t shown = static_cast<uint32_t>(after.items.size());
    ASSERT_NE(v.GetVector(), nullptr);
    EXPECT_EQ(v.GetVector()[shown], nullptr) << "terminated";
  }
};

// Copy assignment into a target too small for the source's items.
template <typename Vector>
struct VectorAssign {
  Vector source;
  Vector target;
  VectorState before;
  VectorAssign() {
    FillVector(source, InlineItems<Vector>() + 40);
    FillVector(target, 2);
    before = StateOf(target);
  }
  void Run() { target = source; }
  void Check(uint32_t failedCall) {
    const VectorState after = StateOf(target);
    if (failedCall != 0) {
      ExpectSameVector(after, before);
      EXPECT_EQ(target.GetObjectCount(), 2u);
      return;
    }
    EXPECT_EQ(after.items, StateOf(source).items);
    EXPECT_NE(after.array, source.GetVector()) << "its own array";
  }
};

template <typename Vector>
class VectorFailureSweep : public FailureSweep {};

using VectorClasses = ::testing::Types<CQVPVector, CQVPVector4, CQVPVector8, CQVPVector16, CQVPVector32>;
TYPED_TEST_SUITE(VectorFailureSweep, VectorClasses, );

TYPED_TEST(VectorFailureSweep, GrowthShrinkAndAssignment) {
  SweepEveryKind<VectorGrowth<TypeParam, false, false>>();
  SweepEveryKind<VectorGrowth<TypeParam, false, true>>();
  SweepEveryKind<VectorGrowth<TypeParam, true, false>>();
  SweepEveryKind<VectorGrowth<TypeParam, true, true>>();
  SweepEveryKind<VectorShrink<TypeParam, 0>>();
  SweepEveryKind<VectorShrink<TypeParam, 1>>();
  SweepEveryKind<VectorShrink<TypeParam, 2>>();
  SweepEveryKind<VectorAssign<TypeParam>>();
}

// ---- Guard-page allocator ----------------------------------------------------

// One block, by the object or by the free function: a reservation, then a commit.
template <bool kFree, uint32_t kSize>
struct GuardedBlock {
  CQVGallog allocator;
  const long pagesBefore = qvp::testonly::LiveReservations();
  void* block = nullptr;
  void Run() { block = kFree ? GAllog(kSize) : allocator.GAllog(kSize); }
  void Check(uint32_t failedCall) {
    EXPECT_EQ(block == nullptr, failedCall != 0);
    EXPECT_EQ(qvp::testonly::LiveReservations(), pagesBefore + (block != nullptr ? 1 : 0))
        << "a failed commit gives its reservation back";
    if (block != nullptr) {
      const unsigned char* bytes = static_cast<const unsigned char*>(block);
      EXPECT_EQ(bytes[0], 0);
      EXPECT_EQ(bytes[kSize - 1], 0);
    }
  }
  ~GuardedBlock() {
    if (kFree) {
      GFreeg(block);
    } else {
      allocator.GFreeg(block);
    }
  }
};

TEST_F(FailureSweep, GuardedBlocks) {
  SweepEveryKind<GuardedBlock<false, 1>>();
  SweepEveryKind<GuardedBlock<false, 5000>>();
  SweepEveryKind<GuardedBlock<true, 4096>>();
  SweepEveryKind<GuardedBlock<true, 70000>>();
}

}  // namespace
