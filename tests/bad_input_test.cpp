// Bad input and failure handling, service by service: one table per service
// with a row for each failure its callers can meet, each row checking the
// documented result and that nothing else changed or was printed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <OrboDaredi/ByteShuffleStuff.h>
#include <OrboDaredi/CQVMess.h>
#include <OrboDaredi/CQVMessStep.h>
#include <OrboDaredi/CQVPVector.h>
#include <OrboDaredi/CQVSrcList.h>
#include <OrboDaredi/zadavud.h>
#include "frame/ModuleObjects.h"
#include "platform/Platform.h"
#include "tests/support/ChannelCapture.h"
#include "tests/support/FreshLibrary.h"
#include "tests/support/TestPeers.h"

namespace {

using orbotest::ChannelCapture;
using orbotest::MaskTimes;
using qvp::testonly::Fault;
using Text = std::basic_string<QVWCHAR>;

constexpr uint32_t kUser = 21;
constexpr uint32_t kLevel = 4;
constexpr uint32_t kSilentLevel = 30;

const std::string kAggregatedInvalid = "CQVMess::~CQVMess() -> Invalid StopWatch-Handle (== 0) !!!\r\n";
const std::string kStepInvalid = "CQVMessStep::~CQVMessStep() -> Invalid StopWatch-Handle (== 0) !!!\r\n";

// What every row starts from: the pair kUser/kLevel on, both registries
// empty, no failure armed, and the channel captured.
class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    capture.Activate(kUser, kLevel);
    capture.Activate(0, 6);  // where the invalid-stopwatch lines go
    Fresh();
  }
  void TearDown() override { Fresh(); }

 public:
  void Fresh() {
    orbotest::ResetLibraryState();
    capture.Clear();
  }

  ChannelCapture capture;
};

// One row of a table: what goes wrong, and the check of what must happen.
struct Row {
  const char* failure;
  void (*check)(BadInput& t);
};

template <std::size_t N>
void RunTable(BadInput& t, const Row (&rows)[N]) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failure);
    t.Fresh();
    row.check(t);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Holds every stopwatch of the sibling library, so that the next open fails.
class AllStopWatchesTaken {
 public:
  AllStopWatchesTaken() {
    for (uint32_t handle = OpenStopWatch(); handle != 0; handle = OpenStopWatch()) m_handles.push_back(handle);
  }
  ~AllStopWatchesTaken() {
    for (uint32_t handle : m_handles) CloseStopWatch(handle);
  }
  AllStopWatchesTaken(const AllStopWatchesTaken&) = delete;
  AllStopWatchesTaken& operator=(const AllStopWatchesTaken&) = delete;

 private:
  std::vector<uint32_t> m_handles;
};

// Distinct name strings that stay put: records belong to pairs of addresses.
const QVWCHAR* NameNumber(uint32_t i) {
  static QVWCHAR names[600][8];
  QVWCHAR* name = names[i % 600];
  const char digits[] = "pair";
  for (int k = 0; k < 4; ++k) name[k] = static_cast<QVWCHAR>(digits[k]);
  name[4] = static_cast<QVWCHAR>('0' + i / 100 % 10);
  name[5] = static_cast<QVWCHAR>('0' + i / 10 % 10);
  name[6] = static_cast<QVWCHAR>('0' + i % 10);
  name[7] = 0;
  return name;
}

const QVWCHAR kOuter[] = QV_T("Outer");
const QVWCHAR kPart[] = QV_T("part");

// ---- Library frame -----------------------------------------------------------

const Row kFrameRows[] = {
    {"an attach while attached only raises the count and prints nothing",
     [](BadInput& t) {
       const int32_t count = qvframe::AttachCountForTesting();
       { CQVMess running(kUser, kLevel, kOuter, kPart); qvframe::ProcessAttach(); }
       EXPECT_EQ(qvframe::AttachCountForTesting(), count + 1);
       qvframe::ProcessDetach();
       EXPECT_EQ(qvframe::AttachCountForTesting(), count);
       // The timer's own report, and nothing from the frame.
       EXPECT_EQ(t.capture.Texts().size(), 2u);
     }},
};

TEST_F(BadInput, LibraryFrame) { RunTable(*this, kFrameRows); }

// ---- Aggregated timers ---------------------------------------------------------

const Row kAggregatedRows[] = {
    {"channel not active at construction: no effect, nothing printed",
     [](BadInput& t) {
       { CQVMess silent(kUser, kSilentLevel, kOuter, kPart); }
       EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
       EXPECT_TRUE(t.capture.Texts().empty());
     }},
    {"no stopwatch: the invalid-handle line on 0/6, nothing recorded, the depth stays",
     [](BadInput& t) {
       {
         AllStopWatchesTaken taken;
         CQVMess timer(kUser, kLevel, kOuter, kPart);
       }
       const std::vector<orbotest::ChannelLine> lines = t.capture.Lines();
       ASSERT_EQ(lines.size(), 1u);
       EXPECT_EQ(lines[0].user, 0u);
       EXPECT_EQ(lines[0].level, 6u);
       EXPECT_EQ(lines[0].text, kAggregatedInvalid);
       const CQVMessung* table = CQVMessungTestPeer::Slot(kUser);
       ASSERT_NE(table, nullptr) << "neither reported nor released";
       EXPECT_EQ(table->m_lDepth, 1);
       EXPECT_EQ(table->m_ulUsed, 0u);
       // Later timers of the user add records but print no report.
       { CQVMess later(kUser, kLevel, kOuter, kPart); }
       EXPECT_EQ(t.capture.Texts().size(), 1u);
       EXPECT_EQ(table->m_ulUsed, 1u);
     }},
    {"full table: a new pair records nothing, the depth still falls and the report comes",
     [](BadInput& t) {
       {
         CQVMess outer(kUser, kLevel, kOuter, kPart);
         for (uint32_t i = 0; i < CQVMessung::kMaxUsed; ++i) CQVMess inner(kUser, kLevel, NameNumber(i), kPart);
         const CQVMessung* table = CQVMessungTestPeer::Slot(kUser);
         ASSERT_EQ(table->m_ulUsed, CQVMessung::kMaxUsed);
         { CQVMess extra(kUser, kLevel, NameNumber(500), kPart); }
         EXPECT_EQ(table->m_ulUsed, CQVMessung::kMaxUsed);
         EXPECT_EQ(table->m_lDepth, 1);
       }
       // Header, the summary of the last record made, and 198 detail lines;
       // the outer pair has no record and shows nowhere.
       const std::vector<std::string> texts = t.capture.Texts();
       ASSERT_EQ(texts.size(), 1u + CQVMessung::kMaxUsed);
       EXPECT_EQ(texts[1].find("Outer"), std::string::npos);
       EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
     }},
    {"Start without memory for the timer: null, and Stop accepts null",
     [](BadInput& t) {
       qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
       CQVMess* timer = CQVMess::Start(kUser, kLevel, kOuter, kPart);
       EXPECT_EQ(timer, nullptr);
       EXPECT_EQ(CQVMess::Stop(timer), nullptr);
       qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
       EXPECT_EQ(StartCQVMess(kUser, kLevel, kOuter, kPart), nullptr);
       EXPECT_EQ(StopCQVMess(nullptr), 0);
       EXPECT_TRUE(t.capture.Texts().empty());
       EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
     }},
    {"the report raises an exception: swallowed, the table released, the stop completes",
     [](BadInput& t) {
       t.capture.ThrowOnCall(2);
       CQVMess* timer = CQVMess::Start(kUser, kLevel, kOuter, kPart);
       ASSERT_NE(timer, nullptr);
       EXPECT_NO_THROW(EXPECT_EQ(CQVMess::Stop(timer), nullptr));
       EXPECT_EQ(t.capture.Texts().size(), 1u) << "the header got out, the summary threw";
       EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
     }},
    {"no memory for a new table: GetMessObject gives null and the timer stays inert",
     [](BadInput& t) {
       qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
       EXPECT_EQ(CQVMessung::GetMessObject(kUser), nullptr);
       EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
       qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
       { CQVMess timer(kUser, kLevel, kOuter, kPart); }
       EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
       EXPECT_TRUE(t.capture.Texts().empty());
     }},
};

TEST_F(BadInput, AggregatedTimers) { RunTable(*this, kAggregatedRows); }

// ---- Step timers -----------------------------------------------------------------

const Row kStepRows[] = {
    {"channel not active at construction: no effect, nothing printed",
     [](BadInput& t) {
       { CQVMessStep silent(kUser, kSilentLevel, kOuter, kPart); }
       EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
       EXPECT_TRUE(t.capture.Texts().empty());
     }},
    {"channel switched off after construction: only that step's line is missing",
     [](BadInput& t) {
       {
         CQVMessStep outer(kUser, kLevel, kOuter, nullptr);
         { CQVMessStep child(kUser, kLevel + 1, kPart, nullptr); }
         t.capture.Activate(kUser, kLevel + 1);
         { CQVMessStep child(kUser, kLevel + 1, kPart, nullptr); }
         t.capture.Activate(kUser, kLevel, false);
       }
       t.capture.Activate(kUser, kLevel);
       // The first child never started; the second prints, its parent does not.
       const std::vector<orbotest::ChannelLine> lines = t.capture.Lines();
       ASSERT_EQ(lines.size(), 1u);
       EXPECT_EQ(lines[0].level, kLevel + 1);
       EXPECT_NE(lines[0].text.find("part"), std::string::npos);
       t.capture.Activate(kUser, kLevel + 1, false);
     }},
    {"no stopwatch: the invalid-handle line on 0/6, no record, the depth stays",
     [](BadInput& t) {
       {
         AllStopWatchesTaken taken;
         CQVMessStep step(kUser, kLevel, kOuter, nullptr);
       }
       const std::vector<orbotest::ChannelLine> lines = t.capture.Lines();
       ASSERT_EQ(lines.size(), 1u);
       EXPECT_EQ(lines[0].user, 0u);
       EXPECT_EQ(lines[0].level, 6u);
       EXPECT_EQ(lines[0].text, kStepInvalid);
       const CQVMessSteps* table = CQVMessStepsTestPeer::Slot(kUser);
       ASSERT_NE(table, nullptr);
       EXPECT_EQ(table->m_lDepth, 1);
       EXPECT_EQ(table->m_ulCount, 0u);
       { CQVMessStep later(kUser, kLevel, kPart, nullptr); }
       EXPECT_EQ(t.capture.Texts().size(), 1u) << "no report while the depth stays up";
       EXPECT_EQ(table->m_ulCount, 1u);
     }},
    {"full table: later stops record nothing, the outermost goes unrecorded and nothing prints",
     [](BadInput& t) {
       {
         CQVMessStep outer(kUser, kLevel, kOuter, nullptr);
         for (uint32_t i = 0; i < CQVMessSteps::kRecords; ++i) CQVMessStep inner(kUser, kLevel, kPart, nullptr, i);
         const CQVMessSteps* table = CQVMessStepsTestPeer::Slot(kUser);
         ASSERT_EQ(table->m_ulCount, CQVMessSteps::kRecords);
         { CQVMessStep extra(kUser, kLevel, kPart, nullptr); }
         EXPECT_EQ(table->m_ulCount, CQVMessSteps::kRecords);
       }
       EXPECT_TRUE(t.capture.Texts().empty()) << "no depth-0 record to start the tree from";
       EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr) << "released as usual";
     }},
    {"Start without memory for the step: null, and Stop accepts null",
     [](BadInput& t) {
       qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
       CQVMessStep* step = CQVMessStep::Start(kUser, kLevel, kOuter, nullptr, 1);
       EXPECT_EQ(step, nullptr);
       EXPECT_EQ(CQVMessStep::Stop(step), nullptr);
       EXPECT_TRUE(t.capture.Texts().empty());
     }},
    {"the tree raises an exception: swallowed, the table released",
     [](BadInput& t) {
       t.capture.ThrowOnCall(1);
       CQVMessStep* step = CQVMessStep::Start(kUser, kLevel, kOuter, nullptr);
       ASSERT_NE(step, nullptr);
       EXPECT_NO_THROW(EXPECT_EQ(CQVMessStep::Stop(step), nullptr));
       EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
     }},
    {"no memory for a new table: GetMessObject gives null and the step stays inert",
     [](BadInput& t) {
       qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
       EXPECT_EQ(CQVMessSteps::GetMessObject(kUser), nullptr);
       qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
       { CQVMessStep step(kUser, kLevel, kOuter, nullptr); }
       EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
       EXPECT_TRUE(t.capture.Texts().empty());
     }},
};

TEST_F(BadInput, StepTimers) { RunTable(*this, kStepRows); }

// ---- Pointer vector ------------------------------------------------------------

int g_items[100];

// A vector of each class with the same three items A B C.
template <typename Vector>
struct ThreeItems {
  Vector v;
  ThreeItems() {
    for (int i = 0; i < 3; ++i) v.AddObject(&g_items[i]);
  }
};

struct VectorSnapshot {
  std::vector<void*> items;
  void** array;
  uint32_t capacity;
  uint32_t cursor;
  bool operator==(const VectorSnapshot& o) const {
    return items == o.items && array == o.array && capacity == o.capacity && cursor == o.cursor;
  }
};

VectorSnapshot SnapshotOf(CQVPVector& v) {
  VectorSnapshot s{{}, v.GetVector(), CQVPVectorTestPeer::Capacity(v), v.GetNext()};
  for (uint32_t i = 0; i < v.GetObjectCount(); ++i) s.items.push_back(v.GetObjectW(i));
  return s;
}

// One refused call on a vector holding A B C, with its result as a number.
struct RefusedCall {
  const char* call;
  int64_t (*make)(CQVPVector& v);
  int64_t result;
};

void* const kAbsent = &g_items[50];
const RefusedCall kRefusedCalls[] = {
    {"AddObject(null)", [](CQVPVector& v) -> int64_t { return v.AddObject(nullptr); }, 0},
    {"InsertObject(A, null)", [](CQVPVector& v) -> int64_t { return v.InsertObject(&g_items[0], nullptr); }, 0},
    {"InsertObject(absent, X)", [](CQVPVector& v) -> int64_t { return v.InsertObject(kAbsent, &g_items[9]); }, 0},
    {"InsertObject(null, X)", [](CQVPVector& v) -> int64_t { return v.InsertObject(nullptr, &g_items[9]); }, 0},
    {"DelObject(absent)", [](CQVPVector& v) -> int64_t { return v.DelObject(kAbsent); }, 0},
    {"DelObject(null)", [](CQVPVector& v) -> int64_t { return v.DelObject(nullptr); }, 0},
    {"CutObject(absent)", [](CQVPVector& v) -> int64_t { return v.CutObject(kAbsent); }, 0},
    {"CutObject(null)", [](CQVPVector& v) -> int64_t { return v.CutObject(nullptr); }, 0},
    {"FindObject(absent)", [](CQVPVector& v) -> int64_t { return v.FindObject(kAbsent); }, 0},
    {"FindObject(null)", [](CQVPVector& v) -> int64_t { return v.FindObject(nullptr); }, 0},
    {"GetIndex(absent)", [](CQVPVector& v) -> int64_t { return v.GetIndex(kAbsent); }, 0xFFFFFFFF},
    {"GetIndex(null)", [](CQVPVector& v) -> int64_t { return v.GetIndex(nullptr); }, 0xFFFFFFFF},
    {"GetObjectW(count)", [](CQVPVector& v) -> int64_t { return v.GetObjectW(3) != nullptr; }, 0},
    {"GetObjectW(0xFFFFFFFF)", [](CQVPVector& v) -> int64_t { return v.GetObjectW(0xFFFFFFFFu) != nullptr; }, 0},
    {"SetNext(count)", [](CQVPVector& v) -> int64_t { return v.SetNext(3); }, 0},
    {"SetNext(0xFFFFFFFF)", [](CQVPVector& v) -> int64_t { return v.SetNext(0xFFFFFFFFu); }, 0},
    {"Next at the end", [](CQVPVector& v) -> int64_t {
       v.SetNext(2);
       v.Next();
       return v.Next() != nullptr;
     }, 0},
    {"Skip at the end", [](CQVPVector& v) -> int64_t {
       v.SetNext(2);
       v.Skip();
       return v.Skip();
     }, 0},
};

template <typename Vector>
void CheckRefusedCalls() {
  for (const RefusedCall& c : kRefusedCalls) {
    SCOPED_TRACE(c.call);
    ThreeItems<Vector> three;
    // The cursor moves only in the rows that set it up; compare after that.
    VectorSnapshot before = SnapshotOf(three.v);
    const int64_t result = c.make(three.v);
    EXPECT_EQ(result, c.result);
    VectorSnapshot after = SnapshotOf(three.v);
    if (std::string(c.call).find("at the end") != std::string::npos) {
      EXPECT_EQ(after.cursor, 3u) << "the cursor stays at the end";
      after.cursor = before.cursor;
    }
    EXPECT_TRUE(after == before) << "refused input changes nothing";
  }
}

template <typename Vector>
void CheckExhaustedHeap() {
  Vector v;
  // Fill up to the point where the next item needs a growth (at once for a
  // plain vector, which has no array yet).
  uint32_t n = 0;
  while (CQVPVectorTestPeer::Capacity(v) != 0 && v.GetObjectCount() + 1 < CQVPVectorTestPeer::Capacity(v)) {
    v.AddObject(&g_items[n++]);
  }
  const VectorSnapshot before = SnapshotOf(v);
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  EXPECT_EQ(v.AddObject(&g_items[90]), 0) << "a failed growth";
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  if (v.GetObjectCount() > 0) {
    EXPECT_EQ(v.InsertObject(v.GetObjectW(0), &g_items[91]), 0);
  }
  qvp::testonly::FailNthCall(Fault::HeapBlock, 0);
  EXPECT_TRUE(SnapshotOf(v) == before) << "the old array still in use, unchanged";
}

const Row kVectorRows[] = {
    {"refused input changes nothing (every class)",
     [](BadInput&) {
       CheckRefusedCalls<CQVPVector>();
       CheckRefusedCalls<CQVPVector4>();
       CheckRefusedCalls<CQVPVector8>();
       CheckRefusedCalls<CQVPVector16>();
       CheckRefusedCalls<CQVPVector32>();
     }},
    {"exhausted heap: a failed growth gives 0 and changes nothing (every class)",
     [](BadInput&) {
       CheckExhaustedHeap<CQVPVector>();
       CheckExhaustedHeap<CQVPVector4>();
       CheckExhaustedHeap<CQVPVector8>();
       CheckExhaustedHeap<CQVPVector16>();
       CheckExhaustedHeap<CQVPVector32>();
     }},
    {"exhausted heap: a failed shrink is ignored, the removal stands",
     [](BadInput&) {
       CQVPVector v;
       for (int i = 0; i < 64; ++i) v.AddObject(&g_items[i % 100]);  // 96 slots
       const uint32_t capacity = CQVPVectorTestPeer::Capacity(v);
       ASSERT_EQ(capacity, 96u);
       qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
       EXPECT_EQ(v.CutObject(&g_items[0]), 1);
       EXPECT_EQ(v.GetObjectCount(), 63u);
       EXPECT_EQ(CQVPVectorTestPeer::Capacity(v), capacity) << "the array keeps its larger size";
       qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
       EXPECT_EQ(v.DeleteAll(), 1);
       EXPECT_EQ(v.GetObjectCount(), 0u);
       EXPECT_EQ(CQVPVectorTestPeer::Capacity(v), capacity);
       EXPECT_EQ(v.GetVector()[0], nullptr);
     }},
    {"a plain vector that never grew behaves as empty",
     [](BadInput&) {
       CQVPVector v;
       EXPECT_EQ(v.GetVector(), nullptr);
       EXPECT_EQ(v.FindObject(&g_items[0]), 0);
       EXPECT_EQ(v.GetIndex(&g_items[0]), 0xFFFFFFFFu);
       EXPECT_EQ(v.DelObject(&g_items[0]), 0);
       EXPECT_EQ(v.CutObject(&g_items[0]), 0);
       EXPECT_EQ(v.InsertObject(&g_items[0], &g_items[1]), 0);
       EXPECT_EQ(v.GetObjectW(0), nullptr);
       EXPECT_EQ(v.Next(), nullptr);
       EXPECT_EQ(v.Skip(), 0);
       EXPECT_EQ(v.SetNext(0), 0);
       EXPECT_EQ(v.DeleteAll(), 1);
       EXPECT_EQ(v.GetObjectCount(), 0u);
       EXPECT_EQ(v.GetVector(), nullptr);
       v.Display();
     }},
    {"no operation writes a message",
     [](BadInput& t) {
       CheckRefusedCalls<CQVPVector8>();
       EXPECT_TRUE(t.capture.Texts().empty());
     }},
};

TEST_F(BadInput, PointerVector) { RunTable(*this, kVectorRows); }

// ---- Source list -----------------------------------------------------------------

tagQVSrc Record(int32_t tag) {
  tagQVSrc r{};
  r.File[0] = QVWCHAR('f');
  r.TLPos = tag;
  return r;
}

struct ListOfThree {
  CQVSrcList* list = CQVSrcList::Create();
  std::vector<tagQVSrc*> records;
  ListOfThree() {
    for (int i = 0; i < 3; ++i) {
      const tagQVSrc r = Record(i);
      list->AddSrc(&r);
      records.push_back(list->GetSrc(static_cast<uint32_t>(i)));
    }
  }
  ~ListOfThree() { list->Destroy(); }
  ListOfThree(const ListOfThree&) = delete;
  ListOfThree& operator=(const ListOfThree&) = delete;
  std::vector<tagQVSrc*> Now() const {
    std::vector<tagQVSrc*> now;
    for (uint32_t i = 0; list->GetSrc(i) != nullptr; ++i) now.push_back(list->GetSrc(i));
    return now;
  }
};

const Row kListRows[] = {
    {"an index at or past the count: false or null, nothing changes",
     [](BadInput&) {
       for (uint32_t index : {3u, 4u, 0xFFFFFFFFu}) {
         ListOfThree three;
         tagQVSrc* mine = new tagQVSrc(Record(9));
         EXPECT_EQ(three.list->GetSrc(index), nullptr);
         EXPECT_FALSE(three.list->DeleteSrc(index));
         EXPECT_FALSE(three.list->InsertSrc(index, mine));
         EXPECT_FALSE(three.list->ReplaceSrc(index, mine));
         EXPECT_EQ(three.Now(), three.records);
         delete mine;  // refused, so still the caller's
       }
     }},
    {"an empty list refuses InsertSrc and DeleteSrc",
     [](BadInput&) {
       CQVSrcList* list = CQVSrcList::Create();
       tagQVSrc* mine = new tagQVSrc(Record(1));
       EXPECT_FALSE(list->InsertSrc(0, mine));
       EXPECT_FALSE(list->DeleteSrc(0));
       EXPECT_EQ(list->GetSrc(0), nullptr);
       delete mine;
       list->Destroy();
     }},
    {"a null record: false, nothing changes",
     [](BadInput&) {
       ListOfThree three;
       EXPECT_FALSE(three.list->AddSrc(nullptr));
       EXPECT_FALSE(three.list->InsertSrc(0, nullptr));
       EXPECT_FALSE(three.list->ReplaceSrc(0, nullptr));
       EXPECT_EQ(three.Now(), three.records);
     }},
    {"a record that already stands in the list is refused (it would be released twice)",
     [](BadInput&) {
       ListOfThree three;
       EXPECT_FALSE(three.list->InsertSrc(0, three.records[2]));
       EXPECT_FALSE(three.list->ReplaceSrc(0, three.records[1]));
       EXPECT_EQ(three.Now(), three.records);
     }},
    {"exhausted memory: Create gives null and leaves nothing allocated",
     [](BadInput&) {
       for (uint32_t n : {1u, 2u}) {
         qvp::testonly::FailNthCall(Fault::GlobalAllocate, n);
         EXPECT_EQ(CQVSrcList::Create(), nullptr) << "allocation " << n;
       }
     }},
    {"exhausted memory: AddSrc and InsertSrc give false with the list unchanged",
     [](BadInput&) {
       ListOfThree three;
       const tagQVSrc r = Record(7);
       qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
       EXPECT_FALSE(three.list->AddSrc(&r));
       EXPECT_EQ(three.Now(), three.records);
       // Fill the inline slots, so that the next record needs a heap block.
       for (int i = 3; i < 31; ++i) {
         const tagQVSrc more = Record(i);
         ASSERT_TRUE(three.list->AddSrc(&more));
       }
       const std::vector<tagQVSrc*> full = three.Now();
       qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
       EXPECT_FALSE(three.list->AddSrc(&r));
       tagQVSrc* mine = new tagQVSrc(Record(8));
       qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
       EXPECT_FALSE(three.list->InsertSrc(0, mine));
       EXPECT_EQ(three.Now(), full);
       delete mine;
     }},
    {"nothing is printed on failure",
     [](BadInput& t) {
       ListOfThree three;
       three.list->DeleteSrc(99);
       three.list->AddSrc(nullptr);
       EXPECT_TRUE(t.capture.Texts().empty());
     }},
};

TEST_F(BadInput, SourceList) { RunTable(*this, kListRows); }

}  // namespace
