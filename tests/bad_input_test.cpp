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
// No row ever activates this level, so a timer built on it must find its channel off. The step
// rows cannot use kLevel + 1 (5) for that, because one of them switches it on midway.
constexpr uint32_t kSilentLevel = 30;

// Both texts are compared for equality with the captured line, so the trailing line break counts
// as part of what is checked.
const std::string kAggregatedInvalid = "CQVMess::~CQVMess() -> Invalid StopWatch-Handle (== 0) !!!\r\n";
const std::string kStepInvalid = "CQVMessStep::~CQVMessStep() -> Invalid StopWatch-Handle (== 0) !!!\r\n";

// What every row starts from: the pair kUser/kLevel on, both registries
// empty, no failure armed, and the channel captured.
class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Activation happens once per test, while Fresh runs again before each row. The rows therefore
    // rely on Fresh leaving the active channels alone, and a row that switches one must put it
    // back itself.
    capture.Activate(kUser, kLevel);
    capture.Activate(0, 6);  // where the invalid-stopwatch lines go
    Fresh();
  }
  // Some rows end with a table still registered at depth 1, so the registries are emptied again
  // before another test can meet it.
  void TearDown() override { Fresh(); }

 public:
  // Public, like capture, because RunTable and the row lambdas work on the fixture from outside
  // the class.
  void Fresh() {
    orbotest::ResetLibraryState();
    capture.Clear();
  }

  ChannelCapture capture;
};

// One row of a table: what goes wrong, and the check of what must happen.
struct Row {
  const char* failure;
  // A plain function pointer, so a row's lambda can capture nothing and reaches the fixture only
  // through t.
  void (*check)(BadInput& t);
};

// N is deduced from the array, so adding a row to a table needs no count to be updated.
template <std::size_t N>
void RunTable(BadInput& t, const Row (&rows)[N]) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failure);
    t.Fresh();
    row.check(t);
    // A failed ASSERT inside a row only returns from that row's lambda. This check ends the table
    // there, while a failed EXPECT lets the remaining rows run.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Holds every stopwatch of the sibling library, so that the next open fails.
class AllStopWatchesTaken {
 public:
  AllStopWatchesTaken() {
    // Handle 0 means that no stopwatch was left, so it ends the loop and is not stored. The
    // destructor then closes exactly the handles opened here.
    for (uint32_t handle = OpenStopWatch(); handle != 0; handle = OpenStopWatch()) m_handles.push_back(handle);
  }
  ~AllStopWatchesTaken() {
    for (uint32_t handle : m_handles) CloseStopWatch(handle);
  }
  // A copy would hold the same handles and close each of them a second time.
  AllStopWatchesTaken(const AllStopWatchesTaken&) = delete;
  AllStopWatchesTaken& operator=(const AllStopWatchesTaken&) = delete;

 private:
  std::vector<uint32_t> m_handles;
};

// Distinct name strings that stay put: records belong to pairs of addresses.
const QVWCHAR* NameNumber(uint32_t i) {
  static QVWCHAR names[600][8];
  // The slot comes from i % 600 but the digits come from i itself: 123 writes "pair123" to slot
  // 123, and 600 would overwrite slot 0 with "pair600". Below 600 a repeated call rewrites the
  // same text at the same address, so the pair stays the same.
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
       // The count is compared with its value at entry, because the library is already attached
       // when the row starts.
       const int32_t count = qvframe::AttachCountForTesting();
       { CQVMess running(kUser, kLevel, kOuter, kPart); qvframe::ProcessAttach(); }
       EXPECT_EQ(qvframe::AttachCountForTesting(), count + 1);
       // Balances the extra attach, so the rows and tests that follow see the count they started
       // from.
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
         // Declared before the timer, so it is built first and destroyed last: no stopwatch is
         // free during the timer's whole life, from constructor to destructor.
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
       // The constructor raised the depth to 1 and the destructor, having no handle, did not lower
       // it. The later timer goes from 1 to 2 and back to 1, so the depth never reaches 0, where
       // the report would come.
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
         // Each inner timer ends within its own pass and adds one record under its own name, while
         // outer keeps the depth at 1 so that no report empties the table early.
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
       // With 199 records that is 1 header, 1 summary and 198 detail lines, 200 in all. The extra
       // pair, number 500, lies outside the 0 to 198 used by the loop, so it really is a new one.
       ASSERT_EQ(texts.size(), 1u + CQVMessung::kMaxUsed);
       EXPECT_EQ(texts[1].find("Outer"), std::string::npos);
       EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
     }},
    {"Start without memory for the timer: null, and Stop accepts null",
     [](BadInput& t) {
       // The armed failure hits the first allocation after it. Start allocates the timer before
       // any table, so the slot is still empty at the end of the row.
       qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
       CQVMess* timer = CQVMess::Start(kUser, kLevel, kOuter, kPart);
       EXPECT_EQ(timer, nullptr);
       EXPECT_EQ(CQVMess::Stop(timer), nullptr);
       // Armed afresh, because the Start above has already met the first failure.
       qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
       EXPECT_EQ(StartCQVMess(kUser, kLevel, kOuter, kPart), nullptr);
       EXPECT_EQ(StopCQVMess(nullptr), 0);
       EXPECT_TRUE(t.capture.Texts().empty());
       EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
     }},
    {"the report raises an exception: swallowed, the table released, the stop completes",
     [](BadInput& t) {
       // Call 1 is the header and call 2 the summary, so the exception comes in the middle of the
       // report, with one line already out.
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
       // This timer lives on the stack, so the first allocation that can fail is the one for the
       // table, unlike in the Start row.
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
         // Only the second child finds level 5 active when it is built. Level 4 is then switched
         // off while outer still runs, so outer has been timed but its line is held back when the
         // tree prints.
         t.capture.Activate(kUser, kLevel + 1);
         { CQVMessStep child(kUser, kLevel + 1, kPart, nullptr); }
         t.capture.Activate(kUser, kLevel, false);
       }
       // Restores level 4 for the rows that follow. The captured lines are not affected, and level
       // 5 is switched off again at the end of the row.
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
         // Outlives the step, as in the aggregated row, so the step finds no free stopwatch when
         // it is built.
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
       // As with the aggregated timers, the depth stays at 1, so the later step is recorded but
       // does not end the outermost level and no tree is printed.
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
         // Every stop adds a record of its own even though all the steps share the name kPart, so
         // no distinct names are needed to fill this table.
         for (uint32_t i = 0; i < CQVMessSteps::kRecords; ++i) CQVMessStep inner(kUser, kLevel, kPart, nullptr, i);
         const CQVMessSteps* table = CQVMessStepsTestPeer::Slot(kUser);
         ASSERT_EQ(table->m_ulCount, CQVMessSteps::kRecords);
         { CQVMessStep extra(kUser, kLevel, kPart, nullptr); }
         EXPECT_EQ(table->m_ulCount, CQVMessSteps::kRecords);
       }
       // The inner steps took every record before outer stopped. Outer still brings the depth to
       // 0, which releases the table, but the tree has no root to print from.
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
       // The very first line of the tree throws, so nothing is printed before the exception, and
       // the table must still be released.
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
       // The direct call above used up the first failure. This one is for the table that the step
       // on the stack asks for.
       qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
       { CQVMessStep step(kUser, kLevel, kOuter, nullptr); }
       EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
       EXPECT_TRUE(t.capture.Texts().empty());
     }},
};

TEST_F(BadInput, StepTimers) { RunTable(*this, kStepRows); }

}  // namespace
