// Source list: record ownership (run under LeakSanitizer), order of edits,
// the type, copy assignment, exhausted memory and the display table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <OrboDaredi/CQVSrcList.h>
#include "platform/Platform.h"
#include "tests/support/ChannelCapture.h"
#include "tests/support/FreshLibrary.h"
#include "tests/support/TestPeers.h"

namespace {

using orbotest::ChannelCapture;
using qvp::testonly::Fault;
using QVString = std::basic_string<QVWCHAR>;

// A record whose every field tells it apart; tag shows in TLPos and the name.
tagQVSrc Record(int32_t tag) {
  // Value-initialisation zeroes the whole record. The name copied below brings no terminator of
  // its own, so the zeros after it end the string, and they make the full-buffer comparison in
  // SameRecord repeatable.
  tagQVSrc r{};
  // Only the last digit of the tag enters the name, so names repeat every ten tags: 3 and 13 both
  // give clip3.avi. A negative tag such as -1 gives the character before '0'. Tests that need to
  // tell many records apart therefore compare TLPos, not the name.
  const QVString name = QV_T("clip") + QVString(1, static_cast<QVWCHAR>(QV_T('0') + tag % 10)) + QV_T(".avi");
  name.copy(r.File, name.size());
  r.TLPos = tag;
  r.SlicePos = tag + 1;
  r.SliceDur = tag + 2;
  r.MarkIn = tag + 3;
  r.MarkOut = tag + 4;
  r.ClipIn = tag + 5;
  r.ClipOut = tag + 6;
  // An odd tag sets the flag and an even one clears it, so the value stays within 0 and 1.
  r.RenderFile = static_cast<uint8_t>(tag & 1);
  r.A = tag + 7;
  return r;
}

// A record as a host hands it over: one tagQVSrc from the global allocation function.
tagQVSrc* HostRecord(int32_t tag) { return new tagQVSrc(Record(tag)); }

// Compares fields instead of raw bytes, so padding inside the structure cannot make equal records
// differ. The name is compared over all 260 units, including those behind its terminator; a copy
// that stopped at the terminator would be noticed.
bool SameRecord(const tagQVSrc& a, const tagQVSrc& b) {
  return std::char_traits<QVWCHAR>::compare(a.File, b.File, 260) == 0 && a.TLPos == b.TLPos &&
         a.SlicePos == b.SlicePos && a.SliceDur == b.SliceDur && a.MarkIn == b.MarkIn && a.MarkOut == b.MarkOut &&
         a.ClipIn == b.ClipIn && a.ClipOut == b.ClipOut && a.RenderFile == b.RenderFile && a.A == b.A;
}

// Asks the underlying store for the count and not GetSrc, which lets Tags check where GetSrc ends
// against an independent number.
uint32_t Count(CQVSrcList& list) { return CQVSrcListTestPeer::Store(list).GetObjectCount(); }

// The TLPos tags of the list, in order.
std::vector<int32_t> Tags(CQVSrcList& list) {
  std::vector<int32_t> tags;
  for (uint32_t i = 0; i < Count(list); ++i) tags.push_back(list.GetSrc(i)->TLPos);
  // Each use of Tags also checks the upper bound: the index equal to the count must give null, on
  // an empty list as well.
  EXPECT_EQ(nullptr, list.GetSrc(Count(list)));
  return tags;
}

class SourceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before Create, so that a failure armed by an earlier test cannot strike the
    // allocations made here.
    qvp::testonly::Reset();
    list = CQVSrcList::Create();
    // A fatal failure here skips the test body, but TearDown still runs; hence its null check.
    ASSERT_NE(nullptr, list);
  }
  void TearDown() override {
    // Faults are cleared first, so that the list is destroyed under normal conditions even if a
    // test stopped halfway with one armed.
    qvp::testonly::Reset();
    if (list != nullptr) {
      EXPECT_TRUE(list->Destroy());
    }
  }
  // Appends copies of records with these tags.
  void Add(std::initializer_list<int32_t> tags) {
    for (int32_t tag : tags) {
      const tagQVSrc r = Record(tag);
      // A failed assertion leaves Add, not the test that called it. The test goes on with a
      // shorter list, which its later Tags comparison then shows. The record may live on the stack
      // because AddSrc stores a copy.
      ASSERT_TRUE(list->AddSrc(&r));
    }
  }

  CQVSrcList* list = nullptr;
};

// ---- Creation, type and ownership ------------------------------------------------

TEST_F(SourceListTest, NewListIsEmptyOfTypeZeroWithStepOf1024) {
  // A new list works from its inline slots: no heap block is needed until the records outgrow
  // them. The step read below is the number of slots added at each growth.
  EXPECT_EQ(eQVTypeNone, list->GetType());
  EXPECT_EQ(nullptr, list->GetSrc(0));
  CQVPVector32& store = CQVSrcListTestPeer::Store(*list);
  EXPECT_EQ(0u, store.GetObjectCount());
  EXPECT_EQ(1024, CQVPVectorTestPeer::Step(store));
  EXPECT_TRUE(CQVPVectorTestPeer::OnInline(store));
}

TEST_F(SourceListTest, SetTypeStoresEveryValue) {
  // The values reach past the video and audio types on purpose: SetType does no range check, and
  // GetType must give back the same number, negative or not.
  for (int32_t type : {1, 2, 7, 0, -1, INT32_MAX}) {
    list->SetType(static_cast<eQVType>(type));
    EXPECT_EQ(type, static_cast<int32_t>(list->GetType()));
  }
}

TEST_F(SourceListTest, AddSrcStoresACopyOfTheWholeRecord) {
  tagQVSrc mine = Record(5);
  // Bytes behind the name's terminator are copied too.
  mine.File[259] = QV_T('z');
  ASSERT_TRUE(list->AddSrc(&mine));
  tagQVSrc* stored = list->GetSrc(0);
  ASSERT_NE(nullptr, stored);
  // Different addresses prove the copy, and the field comparison after it proves that the copy is
  // complete.
  EXPECT_NE(&mine, stored);
  EXPECT_TRUE(SameRecord(mine, *stored));
  mine.TLPos = 99;
  mine.File[0] = QV_T('X');
  EXPECT_EQ(5, list->GetSrc(0)->TLPos) << "later changes to the caller's record do not reach the list";
  EXPECT_EQ(QV_T('c'), list->GetSrc(0)->File[0]);
  // The stored record is the caller's to change in place.
  stored->A = -4;
  EXPECT_EQ(-4, list->GetSrc(0)->A);
}

TEST_F(SourceListTest, ThirtySecondRecordMovesTheStoreToABlockOf1056) {
  // With 31 records the store is still inline; the next one makes it grow, which is why 31 and 32
  // are the sizes to watch throughout these tests.
  for (int32_t tag = 0; tag < 31; ++tag) Add({tag});
  EXPECT_TRUE(CQVPVectorTestPeer::OnInline(CQVSrcListTestPeer::Store(*list)));
  Add({31});
  CQVPVector32& store = CQVSrcListTestPeer::Store(*list);
  EXPECT_FALSE(CQVPVectorTestPeer::OnInline(store));
  // 1056 is 32 plus the step of 1024.
  EXPECT_EQ(1056u, CQVPVectorTestPeer::Capacity(store));
  std::vector<int32_t> expected;
  for (int32_t tag = 0; tag < 32; ++tag) expected.push_back(tag);
  EXPECT_EQ(expected, Tags(*list));
  // Tags 32 to 1055 bring the count to 1056, equal to the capacity at that point, yet 2080 slots
  // are expected: the store grows before its last slot is filled, just as it left the inline slots
  // at the 32nd record.
  for (int32_t tag = 32; tag < 1056; ++tag) Add({tag});
  EXPECT_EQ(2080u, CQVPVectorTestPeer::Capacity(store)) << "each later growth adds 1024 slots";
}

TEST_F(SourceListTest, NullRecordsAreRefused) {
  Add({1});
  EXPECT_FALSE(list->AddSrc(nullptr));
  EXPECT_FALSE(list->InsertSrc(0, nullptr));
  EXPECT_FALSE(list->ReplaceSrc(0, nullptr));
  EXPECT_EQ(std::vector<int32_t>{1}, Tags(*list));
}

// ---- Edits by index ------------------------------------------------------------------

TEST_F(SourceListTest, DeleteSrcKeepsTheOrderOfTheRest) {
  Add({1, 2, 3});
  EXPECT_TRUE(list->DeleteSrc(1));
  EXPECT_EQ((std::vector<int32_t>{1, 3}), Tags(*list));
  // Two records remain after the first deletion, so index 2, valid a moment ago, now lies past the
  // end.
  EXPECT_FALSE(list->DeleteSrc(2));
  EXPECT_TRUE(list->DeleteSrc(1));
  EXPECT_TRUE(list->DeleteSrc(0));
  EXPECT_FALSE(list->DeleteSrc(0)) << "empty list";
  EXPECT_TRUE(Tags(*list).empty());
}

TEST_F(SourceListTest, InsertSrcTakesTheIndexAndTheCallersRecord) {
  Add({1, 2, 3});
  tagQVSrc* x = HostRecord(9);
  // Unlike AddSrc, InsertSrc keeps the pointer it is given. On success the list owns the record
  // and the test must not delete it; Destroy in TearDown does the releasing.
  EXPECT_TRUE(list->InsertSrc(0, x));
  EXPECT_EQ(x, list->GetSrc(0)) << "the caller's record itself";
  EXPECT_EQ((std::vector<int32_t>{9, 1, 2, 3}), Tags(*list));
  tagQVSrc* y = HostRecord(8);
  // Index 3 is the last of four records, the highest that InsertSrc accepts here. The new record
  // goes in front of tag 3, which moves up to index 4.
  EXPECT_TRUE(list->InsertSrc(3, y));
  EXPECT_EQ((std::vector<int32_t>{9, 1, 2, 8, 3}), Tags(*list));
}

TEST_F(SourceListTest, InsertSrcCannotAppend) {
  tagQVSrc* x = HostRecord(9);
  // An index must be below the count, and with a count of 0 not even index 0 qualifies. A first
  // record has to come through AddSrc.
  EXPECT_FALSE(list->InsertSrc(0, x)) << "empty list";
  Add({1, 2, 3});
  EXPECT_FALSE(list->InsertSrc(3, x));
  // The largest index guards against wraparound: a check written as index + 1 would get 0 here and
  // let the call through.
  EXPECT_FALSE(list->InsertSrc(0xFFFFFFFFu, x));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Tags(*list));
  delete x;  // refused: still the caller's
}

TEST_F(SourceListTest, ReplaceSrcHandsTheOldRecordBack) {
  Add({1, 2, 3});
  // The pointer has to be fetched before the replacement, because ReplaceSrc returns only success
  // or failure and the list no longer refers to the old record afterwards.
  tagQVSrc* old = list->GetSrc(0);
  tagQVSrc* x = HostRecord(9);
  EXPECT_TRUE(list->ReplaceSrc(0, x));
  EXPECT_EQ(x, list->GetSrc(0));
  EXPECT_EQ((std::vector<int32_t>{9, 2, 3}), Tags(*list));
  // Not released: still readable, and now the caller's to free.
  EXPECT_TRUE(SameRecord(Record(1), *old));
  // The displaced record was created by AddSrc, and nobody else will free it now: without this
  // release it would leak.
  qvp::GlobalRelease(old);

  tagQVSrc* y = HostRecord(7);
  EXPECT_FALSE(list->ReplaceSrc(3, y)) << "index past the count";
  EXPECT_EQ((std::vector<int32_t>{9, 2, 3}), Tags(*list));
  delete y;
}

TEST_F(SourceListTest, ARecordAlreadyInTheListIsRefused) {
  // A record standing twice would be released twice.
  Add({1, 2, 3});
  // The check goes by address, not by content, and covers the whole list: the record stands at
  // index 2 while the insertion is aimed at index 0.
  EXPECT_FALSE(list->InsertSrc(0, list->GetSrc(2)));
  EXPECT_FALSE(list->ReplaceSrc(0, list->GetSrc(1)));
  EXPECT_FALSE(list->ReplaceSrc(2, list->GetSrc(0)));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Tags(*list));
  // A copy of a stored record is a new record.
  EXPECT_TRUE(list->AddSrc(list->GetSrc(0)));
  EXPECT_NE(list->GetSrc(0), list->GetSrc(3));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 1}), Tags(*list));
}

TEST_F(SourceListTest, ReplacingARecordByItselfChangesNothing) {
  // At its own index the record stands once already: nothing to refuse.
  Add({1, 2, 3});
  // Keeping the address shows that the same object stays in place, and was not exchanged for an
  // equal copy.
  tagQVSrc* const middle = list->GetSrc(1);
  EXPECT_TRUE(list->ReplaceSrc(1, middle));
  EXPECT_EQ(middle, list->GetSrc(1));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Tags(*list));
  EXPECT_EQ(3u, Count(*list));
  // It is still the list's own: Destroy in TearDown releases it once.
}

TEST_F(SourceListTest, DeletionsFromALongListKeepTheOrder) {
  std::vector<int32_t> expected;
  for (int32_t tag = 0; tag < 1100; ++tag) {
    Add({tag});
    expected.push_back(tag);
  }
  // Each index applies to the list as already shortened. Index 0 removes tag 0, then 500 removes
  // tag 501, 1000 removes tag 1002 and 7 removes tag 8. The expected vector is cut in the same
  // order, so the two stay comparable.
  for (uint32_t index : {0u, 500u, 1000u, 7u}) {
    ASSERT_TRUE(list->DeleteSrc(index));
    expected.erase(expected.begin() + index);
  }
  EXPECT_EQ(expected, Tags(*list));
}

// ---- Destroy and copies -------------------------------------------------------------

TEST(SourceListLifetimeTest, DestroyReleasesEveryRecordOfAnySize) {
  // LeakSanitizer reports anything that Destroy leaves behind.
  for (int32_t size : {0, 1, 31, 32, 100, 1100}) {
    SCOPED_TRACE(size);
    CQVSrcList* list = CQVSrcList::Create();
    ASSERT_NE(nullptr, list);
    for (int32_t tag = 0; tag < size; ++tag) {
      const tagQVSrc r = Record(tag);
      ASSERT_TRUE(list->AddSrc(&r));
    }
    // Smaller sizes lack an index 2 to replace. At size 31 the insertion itself brings in the 32nd
    // record, so here growth is triggered by InsertSrc and not by AddSrc.
    if (size > 2) {
      ASSERT_TRUE(list->InsertSrc(1, HostRecord(-1)));
      // After the insertion at 1, index 2 holds the record that stood at 1 before, the one with
      // tag 1.
      tagQVSrc* replaced = list->GetSrc(2);
      ASSERT_TRUE(list->ReplaceSrc(2, HostRecord(-2)));
      // This record was made by AddSrc, and plain delete frees it. That works only as long as the
      // library takes its records from the global allocation function, as HostRecord does.
      delete replaced;
    }
    EXPECT_TRUE(list->Destroy());
  }
}

TEST_F(SourceListTest, CopyAssignmentGivesTheTargetItsOwnRecords) {
  Add({1, 2, 3});
  list->SetType(eQVTypeVideo);
  CQVSrcList* target = CQVSrcList::Create();
  ASSERT_NE(nullptr, target);
  const tagQVSrc r = Record(8);
  // The target starts with a record of its own, which the assignment has to release; LeakSanitizer
  // would report it otherwise.
  ASSERT_TRUE(target->AddSrc(&r));
  EXPECT_EQ(target, &(*target = *list));
  EXPECT_EQ(eQVTypeVideo, target->GetType());
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Tags(*target));
  for (uint32_t i = 0; i < 3; ++i) {
    // Shared pointers would be released twice, once by each list's Destroy.
    EXPECT_NE(list->GetSrc(i), target->GetSrc(i));
    EXPECT_TRUE(SameRecord(*list->GetSrc(i), *target->GetSrc(i)));
  }
  list->GetSrc(0)->TLPos = 50;
  EXPECT_TRUE(list->DeleteSrc(1));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Tags(*target)) << "independent of the source";
  *target = *target;
  // The line above assigns the list to itself. An assignment that released the old records before
  // copying would read freed memory here.
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Tags(*target));
  EXPECT_TRUE(target->Destroy());
}

TEST_F(SourceListTest, FailedCopyAssignmentLeavesTheTargetAsItWas) {
  Add({1, 2, 3, 4});
  list->SetType(eQVTypeAudio);
  CQVSrcList* target = CQVSrcList::Create();
  ASSERT_NE(nullptr, target);
  const tagQVSrc r = Record(8);
  ASSERT_TRUE(target->AddSrc(&r));
  // The address is kept as well as the tag, because a target rebuilt with an equal copy would
  // still show tag 8.
  tagQVSrc* kept = target->GetSrc(0);
  // The store, then each of the four copies: let each allocation fail in turn.
  for (uint32_t failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE(failing);
    // Counting starts at the arming: 1 strikes the new store, 2 to 5 the copies of the four
    // records. The assignment reports no error, so the target's state is the only evidence.
    qvp::testonly::FailNthCall(Fault::GlobalAllocate, failing);
    *target = *list;
    // Zero disarms the fault, so the checks below and the next round start without one.
    qvp::testonly::FailNthCall(Fault::GlobalAllocate, 0);
    EXPECT_EQ(kept, target->GetSrc(0));
    EXPECT_EQ(std::vector<int32_t>{8}, Tags(*target));
    // The source is of type audio, so a type taken over before the copying had succeeded would
    // show here.
    EXPECT_EQ(eQVTypeNone, target->GetType());
  }
  // A store that cannot grow past its inline slots: the copy made for the
  // 32nd record is released with the others (LeakSanitizer checks).
  for (int32_t tag = 5; tag < 40; ++tag) Add({tag});
  // The source now holds 39 records, more than fit inline. Heap blocks are counted apart from
  // global allocations, so the record copies succeed and the growth of the store fails.
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  *target = *list;
  qvp::testonly::FailNthCall(Fault::HeapBlock, 0);
  EXPECT_EQ(kept, target->GetSrc(0));
  EXPECT_EQ(std::vector<int32_t>{8}, Tags(*target));
  EXPECT_TRUE(target->Destroy());
}

// ---- Exhausted memory --------------------------------------------------------------

TEST(SourceListMemoryTest, CreateGivesNullAndLeavesNothingAllocated) {
  // No fixture stands behind this test, so it clears the faults itself, before and after.
  qvp::testonly::Reset();
  // Create makes at least two global allocations. When the second fails, the first must be given
  // back.
  for (uint32_t failing : {1u, 2u}) {
    SCOPED_TRACE(failing);
    qvp::testonly::FailNthCall(Fault::GlobalAllocate, failing);
    EXPECT_EQ(nullptr, CQVSrcList::Create());
  }
  qvp::testonly::Reset();
}

TEST_F(SourceListTest, AddSrcFailsCleanlyWhenTheCopyCannotBeAllocated) {
  Add({1});
  const tagQVSrc r = Record(2);
  qvp::testonly::FailNthCall(Fault::GlobalAllocate, 1);
  EXPECT_FALSE(list->AddSrc(&r));
  EXPECT_EQ(std::vector<int32_t>{1}, Tags(*list));
}

TEST_F(SourceListTest, AddAndInsertFailCleanlyWhenTheStoreCannotGrow) {
  std::vector<int32_t> expected;
  // Filling up to 31 records makes the next one, added or inserted, ask for a heap block.
  for (int32_t tag = 0; tag < 31; ++tag) {
    Add({tag});
    expected.push_back(tag);
  }
  const tagQVSrc r = Record(40);
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  EXPECT_FALSE(list->AddSrc(&r)) << "the copy is released again";
  tagQVSrc* x = HostRecord(41);
  // Armed afresh, so that the growth attempted by InsertSrc is the one that fails.
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  EXPECT_FALSE(list->InsertSrc(0, x));
  qvp::testonly::FailNthCall(Fault::HeapBlock, 0);
  EXPECT_EQ(expected, Tags(*list));
  // Refused, so still the caller's; once the heap recovers it goes in.
  EXPECT_TRUE(list->InsertSrc(0, x));
  EXPECT_EQ(x, list->GetSrc(0));
}

// ---- Display ----------------------------------------------------------------------

std::string Repeat(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

// The dashes match the cells: ten for a number of width 8 with a space on both sides, eleven under
// RenderFile, three under A and 55 for the name, which has no closing bar in the rows.
const std::string kBorder =
    "  +" + Repeat("----------+", 7) + std::string(11, '-') + "+" + std::string(3, '-') + "+" + std::string(55, '-') + "\r\n";
const std::string kHeader =
    "  | SlicePos | SliceDur |    TLPos |   ClipIn |  ClipOut |   MarkIn |  MarkOut | RenderFile| A | File \r\n";

class SourceListDisplayTest : public SourceListTest {
 protected:
  static constexpr uint32_t kUser = 12;
  static constexpr uint32_t kLevel = 4;

  // Every text of one Display, checking that each went to (kUser, kLevel).
  std::vector<std::string> Shown() {
    // Drops what earlier calls printed, so a test that calls Shown in a loop gets the lines of one
    // Display each time.
    capture.Clear();
    list->Display(kUser, kLevel);
    std::vector<std::string> texts;
    for (const auto& line : capture.Lines()) {
      EXPECT_EQ(kUser, line.user);
      EXPECT_EQ(kLevel, line.level);
      texts.push_back(line.text);
    }
    return texts;
  }

  ChannelCapture capture;  // Display prints whether or not the pair is active
};

TEST_F(SourceListDisplayTest, EmptyListOfTypeZeroPrintsFiveLines) {
  // The closing border carries a second line end within the same text, so the table ends in a
  // blank line without a sixth entry.
  const std::vector<std::string> expected = {"CQVSrcList::Display()\r\n", kBorder, kHeader, kBorder, kBorder + "\r\n"};
  EXPECT_EQ(expected, Shown());
}

TEST_F(SourceListDisplayTest, TitleNamesTheType) {
  const struct {
    int32_t type;
    const char* title;
  } cases[] = {
      {0, "CQVSrcList::Display()\r\n"},
      {1, "CQVSrcList::Display() -> Video\r\n"},
      {2, "CQVSrcList::Display() -> Audio\r\n"},
      {7, "CQVSrcList::Display() -> Audio\r\n"},
      {-1, "CQVSrcList::Display() -> Audio\r\n"},
  };
  // Only 0 leaves the title bare and only 1 says Video; the other values tested, 7 and -1
  // included, fall through to Audio.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    list->SetType(static_cast<eQVType>(c.type));
    const std::vector<std::string> shown = Shown();
    // Stops before shown[0] is read from what might be an empty vector.
    ASSERT_EQ(5u, shown.size());
    EXPECT_EQ(c.title, shown[0]);
  }
}

TEST_F(SourceListDisplayTest, RowsFollowTheColumnOrderNotTheFieldOrder) {
  tagQVSrc a{};
  const QVString nameA = QV_T("C:\\clips\\a.avi");
  nameA.copy(a.File, nameA.size());
  // Distinct values reveal any swapped columns: the row must read 20, 30, 10, 60, 70, 40, 50, with
  // TLPos third and the clip range before the marks.
  a.TLPos = 10;
  a.SlicePos = 20;
  a.SliceDur = 30;
  a.MarkIn = 40;
  a.MarkOut = 50;
  a.ClipIn = 60;
  a.ClipOut = 70;
  a.RenderFile = 1;
  a.A = 9;
  tagQVSrc b{};
  // The accented letter must come out as the two UTF-8 bytes C3 A9. The %s must appear literally,
  // which fails if the name is ever used as a format string.
  const QVString nameB = QV_T("Caf\u00e9 100%s.wav");
  nameB.copy(b.File, nameB.size());
  b.TLPos = -1234567;
  // Exactly eight characters with its sign, so it fills the column. The nine digits of SlicePos
  // and the eleven characters of INT32_MIN are wider; they push the row to the right and are not
  // cut.
  b.SlicePos = 123456789;
  b.SliceDur = 0;
  b.MarkIn = INT32_MIN;
  b.MarkOut = -1;
  b.ClipIn = 99999999;
  b.ClipOut = 7;
  b.RenderFile = 0;
  b.A = -3;
  tagQVSrc c{};  // empty name, a render flag above 1
  // Shown as the number 255: the flag is neither reduced to 1 nor printed as a character.
  c.RenderFile = 255;
  ASSERT_TRUE(list->AddSrc(&a));
  ASSERT_TRUE(list->AddSrc(&b));
  ASSERT_TRUE(list->AddSrc(&c));
  list->SetType(eQVTypeVideo);

  const std::vector<std::string> expected = {
      "CQVSrcList::Display() -> Video\r\n",
      kBorder,
      kHeader,
      kBorder,
      "  |       20 |       30 |       10 |       60 |       70 |       40 |       50 |     1     | 9 | C:\\clips\\a.avi\r\n",
      "  | 123456789 |        0 | -1234567 | 99999999 |        7 | -2147483648 |       -1 |     0     | -3 | Caf\xC3\xA9 "
      "100%s.wav\r\n",
      "  |        0 |        0 |        0 |        0 |        0 |        0 |        0 |     255     | 0 | \r\n",
      kBorder + "\r\n",
  };
  EXPECT_EQ(expected, Shown());
}

TEST_F(SourceListDisplayTest, ANameWithoutTerminatorStopsAtTheEndOfItsBuffer) {
  tagQVSrc r = Record(1);
  // Overwrites all 260 units, terminator included. Display must stop by itself and shows 259 of
  // them, one less than the buffer holds.
  for (QVWCHAR& unit : r.File) unit = QV_T('x');
  ASSERT_TRUE(list->AddSrc(&r));
  const std::vector<std::string> shown = Shown();
  // Five lines frame the table, and one record adds the sixth; its row stands at index 4, after
  // title, border, header and border.
  ASSERT_EQ(6u, shown.size());
  EXPECT_EQ("  |        2 |        3 |        1 |        6 |        7 |        4 |        5 |     1     | 8 | " +
                std::string(259, 'x') + "\r\n",
            shown[4]);
}

TEST_F(SourceListDisplayTest, EveryRecordInListOrder) {
  Add({3, 1, 2});
  ASSERT_TRUE(list->InsertSrc(1, HostRecord(5)));
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(9u, shown.size());
  const char* names[] = {"clip3.avi", "clip5.avi", "clip1.avi", "clip2.avi"};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string& row = shown[4 + i];
    // Each name is nine characters long and the line end two, so the name starts eleven from the
    // end of the row.
    EXPECT_EQ(names[i], row.substr(row.size() - 11, 9)) << row;
  }
  EXPECT_EQ(kBorder + "\r\n", shown[8]);
}

// ---- Bad input ---------------------------------------------------------------

struct ListOfThree {
  CQVSrcList* list = CQVSrcList::Create();
  std::vector<tagQVSrc*> records;
  // A constructor cannot use the ASSERT macros, so the results go unchecked here. The stored
  // pointers come from GetSrc because AddSrc keeps copies, not the records passed in.
  ListOfThree() {
    for (int i = 0; i < 3; ++i) {
      const tagQVSrc r = Record(i);
      list->AddSrc(&r);
      records.push_back(list->GetSrc(static_cast<uint32_t>(i)));
    }
  }
  ~ListOfThree() { list->Destroy(); }
  // Two objects sharing one list would both destroy it.
  ListOfThree(const ListOfThree&) = delete;
  ListOfThree& operator=(const ListOfThree&) = delete;
  // Relies on GetSrc giving null at the first index past the end. Comparing the result with
  // records catches a lost, added, moved or exchanged record, as addresses are compared and not
  // contents.
  std::vector<tagQVSrc*> Now() const {
    std::vector<tagQVSrc*> now;
    for (uint32_t i = 0; list->GetSrc(i) != nullptr; ++i) now.push_back(list->GetSrc(i));
    return now;
  }
};

// Starts and ends on a fresh library state: no failure armed.
class SourceListBadInput : public orbotest::FreshLibraryTest {};

// An index at or past the count: false or null, nothing changes.
TEST_F(SourceListBadInput, AnIndexAtOrPastTheCountIsRefusedAndChangesNothing) {
  // 3 is the count itself, the first index refused; 4 lies beyond it, and the last value is the
  // largest an index can take.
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
}

// An empty list refuses InsertSrc and DeleteSrc.
TEST_F(SourceListBadInput, AnEmptyListRefusesInsertAndDelete) {
  CQVSrcList* list = CQVSrcList::Create();
  tagQVSrc* mine = new tagQVSrc(Record(1));
  EXPECT_FALSE(list->InsertSrc(0, mine));
  EXPECT_FALSE(list->DeleteSrc(0));
  EXPECT_EQ(list->GetSrc(0), nullptr);
  delete mine;
  list->Destroy();
}

// A null record: false, nothing changes.
TEST_F(SourceListBadInput, ANullRecordIsRefusedAndChangesNothing) {
  ListOfThree three;
  EXPECT_FALSE(three.list->AddSrc(nullptr));
  EXPECT_FALSE(three.list->InsertSrc(0, nullptr));
  EXPECT_FALSE(three.list->ReplaceSrc(0, nullptr));
  EXPECT_EQ(three.Now(), three.records);
}

// A record that already stands in the list is refused (it would be released twice).
TEST_F(SourceListBadInput, ARecordAlreadyInTheListIsRefused) {
  ListOfThree three;
  EXPECT_FALSE(three.list->InsertSrc(0, three.records[2]));
  EXPECT_FALSE(three.list->ReplaceSrc(0, three.records[1]));
  EXPECT_EQ(three.Now(), three.records);
}

// Exhausted memory: Create gives null and leaves nothing allocated.
TEST_F(SourceListBadInput, CreateOnExhaustedMemoryGivesNullAndLeavesNothing) {
  for (uint32_t n : {1u, 2u}) {
    qvp::testonly::FailNthCall(Fault::GlobalAllocate, n);
    EXPECT_EQ(CQVSrcList::Create(), nullptr) << "allocation " << n;
  }
}

// Exhausted memory: AddSrc and InsertSrc give false with the list unchanged.
TEST_F(SourceListBadInput, AddAndInsertOnExhaustedMemoryGiveFalseWithTheListUnchanged) {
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
  // Taken before the failures are armed, as the reference for the list that both refused calls
  // must leave alone.
  const std::vector<tagQVSrc*> full = three.Now();
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  EXPECT_FALSE(three.list->AddSrc(&r));
  tagQVSrc* mine = new tagQVSrc(Record(8));
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  EXPECT_FALSE(three.list->InsertSrc(0, mine));
  EXPECT_EQ(three.Now(), full);
  delete mine;
}

// Nothing is printed on failure.
TEST_F(SourceListBadInput, NothingIsPrintedOnFailure) {
  // Created before the list, so it also covers anything printed while the three records are added.
  ChannelCapture capture;
  ListOfThree three;
  three.list->DeleteSrc(99);
  three.list->AddSrc(nullptr);
  EXPECT_TRUE(capture.Texts().empty());
}

}  // namespace
