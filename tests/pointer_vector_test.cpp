// Pointer vector family: one typed suite over all five classes, a seeded
// model test, the capacity schedule, copy assignment and the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <OrboDaredi/CQVPVector.h>
#include "platform/Platform.h"
#include "tests/support/ChannelCapture.h"
#include "tests/support/FreshLibrary.h"
#include "tests/support/TestPeers.h"

namespace {

using Peer = CQVPVectorTestPeer;
using qvp::testonly::Fault;

// Real objects for the items to point at; the vector never looks into them.
int g_pool[64];
// The tests run the vector classes through appends, edits, searches, cursor moves, resizes and
// copies, and compare them with expected lists of item addresses. Items are addresses into static
// arrays, so identity is all that is compared. Helpers turn letters or counts into such lists,
// Fill appends them, and ExpectItems checks the vector's count, raw array, indexed access and
// terminator. CQVPVectorTestPeer gives access to capacity, grow step and inline storage, while the
// process-wide heap failure switch forces failed growths and shrinks. That switch must be disarmed
// after use, or a later heap call in the same test would fail.
void* Item(int k) { return &g_pool[k]; }

// "ABCA" names items by letter, so that tables read like the vectors they describe.
std::vector<void*> Items(const std::string& letters) {
  std::vector<void*> items;
  // Letters count from 'A', so 'X' is item 23 and all capital letters stay inside the 64-item
  // pool.
  for (char c : letters) items.push_back(Item(c - 'A'));
  return items;
}

// A failed ASSERT in a helper returns from the helper only; the calling test is marked as failed
// but runs on.
void Fill(CQVPVector& v, const std::vector<void*>& items) {
  for (void* item : items) ASSERT_EQ(1, v.AddObject(item));
}

// The first n of the pool's items.
std::vector<void*> PoolItems(int n) {
  std::vector<void*> items;
  // n may be at most 64, the size of the pool.
  for (int k = 0; k < n; ++k) items.push_back(Item(k));
  return items;
}

// n distinct items that no table uses.
int g_fillers[400];
// n may be at most 400. The addresses lie outside g_pool, so a search for a letter item cannot
// stop at a filler.
std::vector<void*> Fillers(int n) {
  std::vector<void*> items;
  for (int k = 0; k < n; ++k) items.push_back(&g_fillers[k]);
  return items;
}

// Exactly these items, in order, with the terminator right behind them.
void ExpectItems(CQVPVector& v, const std::vector<void*>& items) {
  // The count is asserted first, because the loop below reads as many slots as the expected list
  // has items.
  ASSERT_EQ(items.size(), v.GetObjectCount());
  void** slots = v.GetVector();
  // A plain vector without a block has no array and so no terminator to test. An empty vector that
  // does have an array goes on, and its slot 0 must be null.
  if (items.empty() && slots == nullptr) return;
  ASSERT_NE(nullptr, slots);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Both ways to an item are compared, the raw array and the indexed getter, since callers may
    // use either.
    EXPECT_EQ(items[i], slots[i]) << "slot " << i;
    EXPECT_EQ(items[i], v.GetObjectW(static_cast<uint32_t>(i))) << "index " << i;
  }
  // This slot lies inside the array only because the vector keeps one slot more than it has items.
  EXPECT_EQ(nullptr, slots[items.size()]) << "terminator";
}

// Maps a class to the number of slots stored in the object. The general template has no body, so a
// class added to the suite without its own number fails to compile.
template <typename V>
struct InlineSlots;
template <>
struct InlineSlots<CQVPVector> {
  static constexpr uint32_t value = 0;
};
template <>
struct InlineSlots<CQVPVector4> {
  static constexpr uint32_t value = 4;
};
template <>
struct InlineSlots<CQVPVector8> {
  static constexpr uint32_t value = 8;
};
template <>
struct InlineSlots<CQVPVector16> {
  static constexpr uint32_t value = 16;
};
template <>
struct InlineSlots<CQVPVector32> {
  static constexpr uint32_t value = 32;
};

// The typed tests run once for each class in VectorTypes, with a new subject each time. Members
// are reached through this-> because the base class depends on the type parameter.
template <typename V>
class PointerVectorTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kInline = InlineSlots<V>::value;
  // Items that fit before the first growth (the terminator takes a slot).
  static constexpr uint32_t kHeldInline = kInline == 0 ? 0 : kInline - 1;

  // This runs after subject is constructed, so heap calls made by its constructor would not show
  // in the counts. TearDown runs before subject is destroyed, so no failure is still armed then.
  void SetUp() override { qvp::testonly::Reset(); }
  void TearDown() override { qvp::testonly::Reset(); }

  // Capacity after n appends with the default step of 32.
  static uint32_t DefaultCapacity(uint32_t n) {
    // Zero items are a case of their own: a plain vector has capacity 0 then, while the formula
    // below would give 32.
    if (n == 0) return kInline;
    if (n + 1 <= kInline) return kInline;
    // Rounds the slots missing beyond the inline ones up to whole steps. With 4 inline slots, 4
    // items need 5 slots: (5 - 4 + 31) / 32 = 1 step, so 36. At 35 items it is still 36, and at 36
    // items (37 - 4 + 31) / 32 = 2 steps give 68.
    return kInline + 32 * ((n + 1 - kInline + 31) / 32);
  }

  V subject;
};

struct VectorNames {
  template <typename T>
  static std::string GetName(int) {
    // Gives test names such as Inline0 or Inline16 in place of a bare type index.
    return "Inline" + std::to_string(InlineSlots<T>::value);
  }
};

using VectorTypes = ::testing::Types<CQVPVector, CQVPVector4, CQVPVector8, CQVPVector16, CQVPVector32>;
TYPED_TEST_SUITE(PointerVectorTest, VectorTypes, VectorNames);

// ---- Construction and growth -------------------------------------------------

TYPED_TEST(PointerVectorTest, StartsEmptyOnItsInlineSlots) {
  // The checks go through the base class, so they also show that its accessors find the derived
  // class's inline slots.
  CQVPVector& view = this->subject;
  EXPECT_EQ(0u, view.GetObjectCount());
  EXPECT_EQ(0u, view.GetNext());
  EXPECT_EQ(32, Peer::Step(view));
  EXPECT_EQ(this->kInline, Peer::Capacity(view));
  EXPECT_EQ(this->kInline, Peer::InlineSize(view));
  EXPECT_TRUE(Peer::OnInline(view));
  // For a plain vector both sides are null; for the others this is the address of the first inline
  // slot.
  EXPECT_EQ(Peer::Inline(view), view.GetVector());
  if (this->kInline == 0) {
    EXPECT_EQ(nullptr, view.GetVector());
  } else {
    // The inline slots live inside the object itself.
    const auto* object = reinterpret_cast<const unsigned char*>(&this->subject);
    const auto* slots = reinterpret_cast<const unsigned char*>(view.GetVector());
    EXPECT_GE(slots, object);
    // The end of the slots may touch the end of the object but not pass it.
    EXPECT_LE(slots + this->kInline * sizeof(void*), object + sizeof(this->subject));
    // All slots start as null, so the array is terminated before the first append.
    for (uint32_t i = 0; i < this->kInline; ++i) {
      EXPECT_EQ(nullptr, view.GetVector()[i]) << i;
    }
  }
  EXPECT_EQ(nullptr, view.GetObjectW(0));
  EXPECT_EQ(nullptr, this->subject.Next());
}

TYPED_TEST(PointerVectorTest, GrowsByOneStepAndMovesInlineItemsToTheHeapOnce) {
  std::vector<void*> added;
  // Taken before any growth, as the address to compare with once the items have moved.
  void* const* inlineSlots = Peer::Inline(this->subject);
  for (uint32_t n = 1; n <= 200; ++n) {
    // The pool repeats after 64 items, so the list holds duplicates, and appending must not merge
    // them.
    void* item = &g_pool[n % 64];
    ASSERT_EQ(1, this->subject.AddObject(item));
    added.push_back(item);
    // Checked after each append, so a growth that comes one item early or late fails at that exact
    // count.
    ASSERT_EQ(this->DefaultCapacity(n), Peer::Capacity(this->subject)) << "after " << n << " items";
    if (n <= this->kHeldInline) {
      EXPECT_EQ(inlineSlots, this->subject.GetVector()) << n;
      EXPECT_EQ(0u, qvp::testonly::CallCount(Fault::HeapBlock)) << "inline items need no heap block";
    } else {
      EXPECT_NE(inlineSlots, this->subject.GetVector()) << n;
    }
    // With 4 inline slots this is the fourth item: slots 4 to 35 of the new 36-slot block must be
    // null. For a plain vector it is the first item, with slots 1 to 31.
    if (n == this->kHeldInline + 1) {
      // The first growth: a zero-filled block of inline size + one step.
      void** slots = this->subject.GetVector();
      for (uint32_t i = n; i < Peer::Capacity(this->subject); ++i) EXPECT_EQ(nullptr, slots[i]) << i;
    }
  }
  ExpectItems(this->subject, added);
}

TYPED_TEST(PointerVectorTest, NullItemIsRefusedAndChangesNothing) {
  // The null test has to come before any growth. Otherwise a plain vector would take a block for
  // an item that it then refuses.
  EXPECT_EQ(0, this->subject.AddObject(nullptr));
  EXPECT_EQ(0u, this->subject.GetObjectCount());
  EXPECT_EQ(this->kInline, Peer::Capacity(this->subject));
  EXPECT_EQ(Peer::Inline(this->subject), this->subject.GetVector());
  Fill(this->subject, Items("AB"));
  EXPECT_EQ(0, this->subject.AddObject(nullptr));
  ExpectItems(this->subject, Items("AB"));
}

TYPED_TEST(PointerVectorTest, GetObjectWTestsTheIndexAgainstTheCount) {
  Fill(this->subject, Items("ABC"));
  EXPECT_EQ(Item(0), this->subject.GetObjectW(0));
  EXPECT_EQ(Item(2), this->subject.GetObjectW(2));
  // Slot 3 exists and holds the terminator, yet an index equal to the count already counts as out
  // of range.
  EXPECT_EQ(nullptr, this->subject.GetObjectW(3));
  // The largest unsigned index would look like -1 in a signed comparison and pass a test for "less
  // than the count".
  EXPECT_EQ(nullptr, this->subject.GetObjectW(0xFFFFFFFFu));
}

// ---- Removal and insertion -----------------------------------------------------

struct EditCase {
  const char* name;
  const char* before;
  char op;  // 'D' DelObject, 'C' CutObject, 'I' InsertObject(anchor, item)
  // Removal rows leave this at 0. Apply does not read it for them, so the value never reaches
  // Letter.
  char anchor;
  char item;  // '0' is a null pointer
  int32_t result;
  const char* after;
};

// Allows a null pointer to be written as a table entry. Other characters must be capital letters,
// as in Items.
void* Letter(char c) { return c == '0' ? nullptr : Item(c - 'A'); }

// Removals act on the first occurrence: DelObject of A in "ABAC" copies the last item C into slot
// 0, giving "CBA", while CutObject closes the gap and gives "BAC". Insertion acts on the last
// occurrence of the anchor: in "BBAB" that is index 3, so X lands there and the result is "BBAXB".
// A null or absent argument gives 0 and leaves the list alone.
const EditCase kEdits[] = {
    {"DelMovesLastIntoGap", "ABCD", 'D', 0, 'B', 1, "ADC"},
    {"CutKeepsOrder", "ABCD", 'C', 0, 'B', 1, "ACD"},
    {"DelFirst", "ABCD", 'D', 0, 'A', 1, "DBC"},
    {"CutFirst", "ABCD", 'C', 0, 'A', 1, "BCD"},
    {"DelLastOnlyClearsItsSlot", "ABCD", 'D', 0, 'D', 1, "ABC"},
    {"CutLast", "ABCD", 'C', 0, 'D', 1, "ABC"},
    {"DelOnly", "A", 'D', 0, 'A', 1, ""},
    {"CutOnly", "A", 'C', 0, 'A', 1, ""},
    {"DelAbsent", "ABCD", 'D', 0, 'X', 0, "ABCD"},
    {"CutAbsent", "ABCD", 'C', 0, 'X', 0, "ABCD"},
    {"DelNull", "ABCD", 'D', 0, '0', 0, "ABCD"},
    {"CutNull", "ABCD", 'C', 0, '0', 0, "ABCD"},
    {"DelOnEmpty", "", 'D', 0, 'A', 0, ""},
    {"CutOnEmpty", "", 'C', 0, 'A', 0, ""},
    {"DelFirstOfDuplicates", "ABAC", 'D', 0, 'A', 1, "CBA"},
    {"CutFirstOfDuplicates", "ABAC", 'C', 0, 'A', 1, "BAC"},
    {"InsertBeforeAnchor", "ABC", 'I', 'B', 'X', 1, "AXBC"},
    {"InsertAtFront", "ABC", 'I', 'A', 'X', 1, "XABC"},
    {"InsertBeforeLast", "ABC", 'I', 'C', 'X', 1, "ABXC"},
    {"InsertBeforeLastOccurrence", "BAB", 'I', 'B', 'X', 1, "BAXB"},
    {"InsertBeforeLastOfThree", "BBAB", 'I', 'B', 'X', 1, "BBAXB"},
    {"InsertItemEqualToAnchor", "ABC", 'I', 'B', 'B', 1, "ABBC"},
    {"InsertDuplicateOfOther", "ABC", 'I', 'C', 'A', 1, "ABAC"},
    {"InsertAbsentAnchor", "ABC", 'I', 'Y', 'X', 0, "ABC"},
    {"InsertNullAnchor", "ABC", 'I', '0', 'X', 0, "ABC"},
    {"InsertNullItem", "ABC", 'I', 'B', '0', 0, "ABC"},
    {"InsertOnEmpty", "", 'I', 'A', 'X', 0, ""},
};

int32_t Apply(CQVPVector& v, const EditCase& c) {
  switch (c.op) {
    case 'D':
      return v.DelObject(Letter(c.item));
    case 'C':
      return v.CutObject(Letter(c.item));
    // Insert rows land here, and so would an unknown op letter.
    default:
      return v.InsertObject(Letter(c.anchor), Letter(c.item));
  }
}

TYPED_TEST(PointerVectorTest, EditsOnInlineOrFirstBlock) {
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(c.name);
    // Each row gets its own vector, because the expected list assumes that nothing was added
    // before. Short lists stay inline in the larger classes, while four items already put
    // CQVPVector4 on its first heap block.
    TypeParam v;
    Fill(v, Items(c.before));
    EXPECT_EQ(c.result, Apply(v, c));
    ExpectItems(v, Items(c.after));
    EXPECT_EQ(0u, v.GetNext()) << "edits never move the cursor";
  }
}

TYPED_TEST(PointerVectorTest, EditsBehindManyItemsOnTheHeap) {
  // 40 fillers take every class onto a heap block; the edits act behind them.
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(c.name);
    TypeParam v;
    // The largest inline array holds 31 items and a terminator, so 40 items are enough for every
    // class to leave it.
    const std::vector<void*> fillers = Fillers(40);
    Fill(v, fillers);
    Fill(v, Items(c.before));
    ASSERT_FALSE(Peer::OnInline(v));
    EXPECT_EQ(c.result, Apply(v, c));
    // The fillers must come out unchanged and in order in front of the edited tail, even when the
    // edit moves items.
    std::vector<void*> expected = fillers;
    for (void* item : Items(c.after)) expected.push_back(item);
    ExpectItems(v, expected);
  }
}

TYPED_TEST(PointerVectorTest, InsertIntoAFullArrayGrowsFirst) {
  // Fill until the next append must grow.
  std::vector<void*> items;
  // Stops when items and terminator fill the array exactly: 3 items in 4 slots, for example. The
  // second condition makes a plain vector with capacity 0 take its first block, after which it
  // fills up to 31 items.
  while (this->subject.GetObjectCount() + 2 <= Peer::Capacity(this->subject) || this->subject.GetObjectCount() == 0) {
    // Repeating after 20 leaves Item(30) unused, so the inserted item can be told from the rest,
    // and gives the longer lists a second Item(0).
    items.push_back(Item(static_cast<int>(items.size() % 20)));
    ASSERT_EQ(1, this->subject.AddObject(items.back()));
  }
  const uint32_t before = Peer::Capacity(this->subject);
  ASSERT_EQ(1, this->subject.InsertObject(Item(0), Item(30)));
  EXPECT_EQ(before + 32, Peer::Capacity(this->subject));
  // Item(0) stands at 0 and 20, ...: the new item lands before its last occurrence.
  const auto last = std::find(items.rbegin(), items.rend(), Item(0)).base() - 1;
  items.insert(last, Item(30));
  ExpectItems(this->subject, items);
}

TYPED_TEST(PointerVectorTest, SearchesFindTheFirstOccurrence) {
  EXPECT_EQ(0, this->subject.FindObject(Item(0)));
  // "Not found" is the largest unsigned value, because 0 is a valid index.
  EXPECT_EQ(0xFFFFFFFFu, this->subject.GetIndex(Item(0)));
  // B stands at 1 and 3; the searches must report 1, although InsertObject would pick 3.
  Fill(this->subject, Items("ABCB"));
  EXPECT_EQ(1, this->subject.FindObject(Item(1)));
  EXPECT_EQ(1u, this->subject.GetIndex(Item(1)));
  EXPECT_EQ(4u, this->subject.GetObjectCount()) << "duplicates are kept";
  EXPECT_EQ(0, this->subject.FindObject(Item(3)));
  EXPECT_EQ(0xFFFFFFFFu, this->subject.GetIndex(Item(3)));
  EXPECT_EQ(0, this->subject.FindObject(nullptr));
  EXPECT_EQ(0xFFFFFFFFu, this->subject.GetIndex(nullptr));
}

// ---- Cursor --------------------------------------------------------------------

TYPED_TEST(PointerVectorTest, NextWalksTheItemsAndStopsAtTheEnd) {
  Fill(this->subject, Items("ABC"));
  // Next hands out the item under the cursor and then advances, so after three calls the cursor
  // equals the count.
  EXPECT_EQ(Item(0), this->subject.Next());
  EXPECT_EQ(Item(1), this->subject.Next());
  EXPECT_EQ(Item(2), this->subject.Next());
  EXPECT_EQ(3u, this->subject.GetNext());
  EXPECT_EQ(nullptr, this->subject.Next());
  EXPECT_EQ(3u, this->subject.GetNext()) << "Next at the end leaves the cursor";
  EXPECT_EQ(0, this->subject.Skip());
  EXPECT_EQ(3u, this->subject.GetNext());
  this->subject.Reset();
  EXPECT_EQ(0u, this->subject.GetNext());
  // Skip advances as Next does but reports only success: it moves 0 to 1, and the following Next
  // returns item 1.
  EXPECT_EQ(1, this->subject.Skip());
  EXPECT_EQ(Item(1), this->subject.Next());
}

TYPED_TEST(PointerVectorTest, SetNextAcceptsOnlyIndexesBelowTheCount) {
  // Index 0 is refused as well while there are no items, since the test is strictly "below the
  // count".
  EXPECT_EQ(0, this->subject.SetNext(0)) << "no items";
  Fill(this->subject, Items("ABC"));
  EXPECT_EQ(1, this->subject.SetNext(2));
  EXPECT_EQ(2u, this->subject.GetNext());
  EXPECT_EQ(0, this->subject.SetNext(3));
  EXPECT_EQ(0, this->subject.SetNext(0xFFFFFFFFu));
  // A refused index must be rejected before the cursor is written.
  EXPECT_EQ(2u, this->subject.GetNext()) << "a refused SetNext leaves the cursor";
  EXPECT_EQ(Item(2), this->subject.Next());
}

TYPED_TEST(PointerVectorTest, OnlyCursorOperationsMoveTheCursor) {
  Fill(this->subject, Items("ABCD"));
  ASSERT_EQ(1, this->subject.SetNext(3));
  // Cutting A leaves "BCD". Deleting B then moves D into its slot and leaves "DC": two items with
  // the cursor still at 3, so Next and Skip must compare it with the count instead of trusting it.
  ASSERT_EQ(1, this->subject.CutObject(Item(0)));
  ASSERT_EQ(1, this->subject.DelObject(Item(1)));
  EXPECT_EQ(3u, this->subject.GetNext()) << "the cursor may point past the last item";
  EXPECT_EQ(nullptr, this->subject.Next());
  EXPECT_EQ(0, this->subject.Skip());
  ASSERT_EQ(1, this->subject.DeleteAll());
  EXPECT_EQ(3u, this->subject.GetNext());
  EXPECT_EQ(nullptr, this->subject.Next());
  Fill(this->subject, Items("EFGH"));
  EXPECT_EQ(3u, this->subject.GetNext());
  // The refilled list has an item at index 3 again, so the old cursor becomes usable and yields H.
  EXPECT_EQ(Item('H' - 'A'), this->subject.Next());
  // Inserting in front shifts all items up by one but not the cursor. It stays at 4, which is now
  // the place of H, the item already handed out.
  ASSERT_EQ(1, this->subject.InsertObject(Item('E' - 'A'), Item('X' - 'A')));
  EXPECT_EQ(4u, this->subject.GetNext());
}

// ---- DeleteAll, grow step and no-ops ----------------------------------------------

TYPED_TEST(PointerVectorTest, DeleteAllOfANeverGrownVectorKeepsItsSlots) {
  // At most three items, and never more than fit inline. For a plain vector that is none, so it
  // owns no array in this test.
  Fill(this->subject, Fillers(static_cast<int>(std::min<uint32_t>(3, this->kHeldInline))));
  EXPECT_EQ(1, this->subject.DeleteAll());
  EXPECT_EQ(0u, this->subject.GetObjectCount());
  EXPECT_EQ(this->kInline, Peer::Capacity(this->subject));
  EXPECT_EQ(Peer::Inline(this->subject), this->subject.GetVector());
  if (this->kInline != 0) {
    // The terminator has to move to slot 0, or a walk over the raw array would still find the old
    // items.
    EXPECT_EQ(nullptr, this->subject.GetVector()[0]);
  }
  EXPECT_EQ(0u, qvp::testonly::CallCount(Fault::HeapBlock));
}

TYPED_TEST(PointerVectorTest, DeleteAllShrinksAHeapBlockToOneStepAndKeepsIt) {
  Fill(this->subject, Fillers(150));
  EXPECT_EQ(1, this->subject.DeleteAll());
  EXPECT_EQ(0u, this->subject.GetObjectCount());
  // The remaining block has exactly one step, without the inline count added: a CQVPVector4 that
  // grew to 4 + 5 * 32 = 164 slots also ends at 32.
  EXPECT_EQ(32u, Peer::Capacity(this->subject));
  EXPECT_FALSE(Peer::OnInline(this->subject)) << "items never return to the inline slots";
  ASSERT_NE(nullptr, this->subject.GetVector());
  EXPECT_EQ(nullptr, this->subject.GetVector()[0]);
  // The smaller block must be usable at once, without a return to the inline slots.
  Fill(this->subject, Items("AB"));
  ExpectItems(this->subject, Items("AB"));
  EXPECT_FALSE(Peer::OnInline(this->subject));
}

TYPED_TEST(PointerVectorTest, SetNewMemSizeIgnoresZeroAndNegativeSteps) {
  // Zero and negative steps are dropped without an error, and the step in force stays. INT32_MIN
  // is included because negating it would overflow.
  for (int32_t step : {0, -5, -1, INT32_MIN}) {
    this->subject.SetNewMemSize(step);
    EXPECT_EQ(32, Peer::Step(this->subject)) << step;
  }
  this->subject.SetNewMemSize(1024);
  EXPECT_EQ(1024, Peer::Step(this->subject));
  // One item more than fits inline forces the first growth. Until then a changed step has no
  // effect on the capacity.
  Fill(this->subject, Fillers(static_cast<int>(this->kHeldInline) + 1));
  EXPECT_EQ(this->kInline + 1024, Peer::Capacity(this->subject)) << "the new step applies at the next growth";
}

TYPED_TEST(PointerVectorTest, GrowStepOfOneMakesRoomForItemAndTerminator) {
  // From an empty plain vector one step would give a single slot, too few for an item and its
  // terminator. Growth therefore takes the larger of the step and what is missing: 0 + 2 - 0 = 2
  // slots.
  this->subject.SetNewMemSize(1);
  std::vector<void*> items;
  for (uint32_t n = 1; n <= 70; ++n) {
    items.push_back(&g_pool[n % 64]);
    ASSERT_EQ(1, this->subject.AddObject(items.back()));
    // Capacity stays at the inline size while the items fit, and is then always exactly one more
    // than the item count.
    ASSERT_EQ(std::max(this->kInline, n + 1), Peer::Capacity(this->subject)) << n;
  }
  ExpectItems(this->subject, items);
  // Each removal gives back the one slot it freed, down to one item.
  while (!items.empty()) {
    ASSERT_EQ(1, this->subject.CutObject(items.front()));
    items.erase(items.begin());
    const uint32_t count = static_cast<uint32_t>(items.size());
    // A removal shrinks by one step if more than one step is unused and at least one step of items
    // remains. With 71 slots and 69 items, 2 > 1 gives 70. At zero items the second condition
    // fails, so the last 2 slots stay.
    ASSERT_EQ(count == 0 ? 2u : count + 1, Peer::Capacity(this->subject)) << count;
    ExpectItems(this->subject, items);
  }
  EXPECT_EQ(1, this->subject.DeleteAll());
  // DeleteAll cuts to one step, here a single slot, which is enough for the terminator alone. The
  // next append has to grow to 2.
  EXPECT_EQ(1u, Peer::Capacity(this->subject));
  ASSERT_EQ(1, this->subject.AddObject(Item(5)));
  EXPECT_EQ(2u, Peer::Capacity(this->subject));
  ExpectItems(this->subject, {Item(5)});
}

TYPED_TEST(PointerVectorTest, InlineSlotsNeverReachTheHeapFunctions) {
  if (this->kInline == 0) GTEST_SKIP() << "no inline slots";
  // A step below the inline size makes removals ask for shrinks while the
  // items are still inline: the capacity stays as it is.
  this->subject.SetNewMemSize(1);
  // As many items as fit inline, so filling takes no heap block.
  std::vector<void*> items = Fillers(static_cast<int>(this->kHeldInline));
  Fill(this->subject, items);
  while (items.size() > 1) {
    ASSERT_EQ(1, this->subject.DelObject(items.front()));
    // Mirrors DelObject in the expected list: the last item takes the place of the removed first
    // one.
    items.front() = items.back();
    items.pop_back();
    ExpectItems(this->subject, items);
    EXPECT_EQ(this->kInline, Peer::Capacity(this->subject));
  }
  EXPECT_EQ(1, this->subject.DeleteAll());
  EXPECT_EQ(this->kInline, Peer::Capacity(this->subject));
  EXPECT_EQ(Peer::Inline(this->subject), this->subject.GetVector());
  // The argument is a change in slots, not a new size. A shrink request on inline storage gives 0
  // and must not pass an address inside the object to the heap functions.
  EXPECT_EQ(0, Peer::Resize(this->subject, -1)) << "the inline slots never shrink";
  EXPECT_EQ(this->kInline, Peer::Capacity(this->subject));
  EXPECT_EQ(0u, qvp::testonly::CallCount(Fault::HeapBlock));
}

TYPED_TEST(PointerVectorTest, ResizeVectorRules) {
  // A change of 0 counts as success and touches nothing.
  EXPECT_EQ(1, Peer::Resize(this->subject, 0));
  EXPECT_EQ(this->kInline, Peer::Capacity(this->subject));
  if (this->kInline == 0) {
    // 0 - 3 would be a negative capacity, so it is refused with 0. The case below differs: a
    // result of exactly 0 reports success but keeps the slots.
    EXPECT_EQ(0, Peer::Resize(this->subject, -3)) << "no negative capacity";
    EXPECT_EQ(nullptr, this->subject.GetVector());
  } else {
    EXPECT_EQ(1, Peer::Resize(this->subject, -static_cast<int32_t>(this->kInline))) << "a new capacity of 0 is a no-op";
    EXPECT_EQ(Peer::Inline(this->subject), this->subject.GetVector());
  }
  Fill(this->subject, Items("ABC"));
  const uint32_t capacity = Peer::Capacity(this->subject);
  // Growing copies every item and the terminator into a larger block.
  ASSERT_EQ(1, Peer::Resize(this->subject, 5));
  EXPECT_EQ(capacity + 5, Peer::Capacity(this->subject));
  EXPECT_FALSE(Peer::OnInline(this->subject));
  ExpectItems(this->subject, Items("ABC"));
  // A shrink that would cut into the items or the terminator is refused.
  EXPECT_EQ(0, Peer::Resize(this->subject, 3 - static_cast<int32_t>(capacity + 5)));
  EXPECT_EQ(capacity + 5, Peer::Capacity(this->subject));
  ExpectItems(this->subject, Items("ABC"));
  // Four slots are the smallest size that holds three items and the terminator, so this shrink
  // goes through.
  ASSERT_EQ(1, Peer::Resize(this->subject, 4 - static_cast<int32_t>(capacity + 5)));
  EXPECT_EQ(4u, Peer::Capacity(this->subject));
  ExpectItems(this->subject, Items("ABC"));
  // The most negative change gives a capacity far below zero and must be refused, not wrapped to a
  // large unsigned size.
  EXPECT_EQ(0, Peer::Resize(this->subject, INT32_MIN));
  EXPECT_EQ(4u, Peer::Capacity(this->subject));
  ExpectItems(this->subject, Items("ABC"));
}

TYPED_TEST(PointerVectorTest, DisplayAndSetClassNameChangeNothingAndWriteNothing) {
  // Capturing starts before the first operation, so a message from the filling would be noticed as
  // well.
  orbotest::ChannelCapture capture;
  Fill(this->subject, Items("ABC"));
  ASSERT_EQ(1, this->subject.SetNext(1));
  // The address is kept to show that the array was not replaced, which equal items alone would not
  // prove.
  void** slots = this->subject.GetVector();
  const uint32_t capacity = Peer::Capacity(this->subject);
  this->subject.Display();
  this->subject.SetClassName(QV_T("CQVSrcList"));
  this->subject.SetClassName(nullptr);
  EXPECT_TRUE(capture.Lines().empty());
  ExpectItems(this->subject, Items("ABC"));
  EXPECT_EQ(slots, this->subject.GetVector());
  EXPECT_EQ(capacity, Peer::Capacity(this->subject));
  EXPECT_EQ(1u, this->subject.GetNext());
}

// ---- Exhausted heap ------------------------------------------------------------------

TYPED_TEST(PointerVectorTest, FailedGrowthLeavesTheVectorUnchanged) {
  // Twice: once at the first growth (off the inline slots, or the first
  // block of a plain vector) and once when a heap block must grow.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<void*> items;
    // The second round starts with what the first one left, including its last append, so the
    // expected list is read back from the vector.
    for (uint32_t i = 0; i < this->subject.GetObjectCount(); ++i) items.push_back(this->subject.GetObjectW(i));
    // Fills until one free slot is left, the terminator's. A plain vector in the first round has
    // capacity 0 and stays empty.
    while (this->subject.GetObjectCount() + 1 < Peer::Capacity(this->subject)) {
      // Repeating after 30 leaves Item(31) out of the list, so a half-done append would show.
      items.push_back(Item(static_cast<int>(items.size() % 30)));
      ASSERT_EQ(1, this->subject.AddObject(items.back()));
    }
    // Refused if the vector is empty, in which case the cursor stays at 0. The result is dropped
    // because both outcomes are fine here.
    static_cast<void>(this->subject.SetNext(1));
    const uint32_t capacity = Peer::Capacity(this->subject);
    void** slots = this->subject.GetVector();
    const uint32_t cursor = this->subject.GetNext();

    qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
    EXPECT_EQ(0, this->subject.AddObject(Item(31)));
    // The failed append used up the armed failure, so it is armed again for the insert.
    qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
    EXPECT_EQ(0, this->subject.InsertObject(items.empty() ? Item(0) : items.front(), Item(31)));
    // Disarms what may be left over. On an empty vector the insert fails for want of its anchor
    // before it reaches the heap, and the failure would otherwise hit the append that must succeed
    // below.
    qvp::testonly::FailNthCall(Fault::HeapBlock, 0);
    EXPECT_EQ(capacity, Peer::Capacity(this->subject));
    EXPECT_EQ(slots, this->subject.GetVector()) << "the old array stays in use";
    EXPECT_EQ(cursor, this->subject.GetNext());
    ExpectItems(this->subject, items);

    // Once the heap recovers, the same append succeeds.
    ASSERT_EQ(1, this->subject.AddObject(Item(31)));
    items.push_back(Item(31));
    ExpectItems(this->subject, items);
  }
}

TYPED_TEST(PointerVectorTest, FailedShrinkIsIgnoredAndTheRemovalStands) {
  std::vector<void*> items = Fillers(120);
  Fill(this->subject, items);
  // For a plain vector 120 items need 121 slots, so this is 128.
  const uint32_t capacity = Peer::Capacity(this->subject);
  // Remove until a removal asks for a shrink, with the heap failing.
  const uint32_t calls = qvp::testonly::CallCount(Fault::HeapBlock);
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  // Failed calls are counted too, so the loop ends at the first attempted shrink. With 128 slots
  // that is at 95 items, where 128 - 95 = 33 unused slots exceed the step of 32.
  while (qvp::testonly::CallCount(Fault::HeapBlock) == calls) {
    ASSERT_EQ(1, this->subject.CutObject(items.back()));
    items.pop_back();
  }
  // The removal itself has succeeded; only the attempt to save memory was dropped.
  EXPECT_EQ(capacity, Peer::Capacity(this->subject));
  ExpectItems(this->subject, items);
  // The next removal shrinks for real.
  ASSERT_EQ(1, this->subject.CutObject(items.back()));
  items.pop_back();
  // The test for shrinking is made anew after each removal, so nothing has to remember the failed
  // attempt. A removal takes off one step at most.
  EXPECT_EQ(capacity - 32, Peer::Capacity(this->subject));
  ExpectItems(this->subject, items);

  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  EXPECT_EQ(1, this->subject.DeleteAll());
  EXPECT_EQ(capacity - 32, Peer::Capacity(this->subject)) << "DeleteAll keeps the larger array";
  // The items are gone although the block could not shrink, and the terminator stands in slot 0.
  ExpectItems(this->subject, {});
  ASSERT_NE(nullptr, this->subject.GetVector());
}

// ---- Copy assignment ----------------------------------------------------------------

struct CopyCase {
  const char* name;
  int targetItems;
  int sourceItems;
  int32_t sourceStep;
  // Must be below sourceItems, or SetNext refuses it. For an empty source it is not used.
  uint32_t sourceCursor;
};

// The rows cover both ways of copying: into an array that is large enough, such as 100 items
// replaced by 2, and into one that must be replaced first, such as 40 replaced by 300.
const CopyCase kCopies[] = {
    {"EmptyFromEmpty", 0, 0, 32, 0},
    {"EmptyFromFew", 0, 2, 32, 1},
    {"EmptyFromMany", 0, 100, 64, 50},
    {"ManyFromFew", 100, 2, 32, 0},
    {"FewFromMany", 2, 100, 1024, 99},
    {"ManyFromEmpty", 100, 0, 32, 0},
    {"ManyFromMore", 40, 300, 16, 7},
};

TYPED_TEST(PointerVectorTest, CopyAssignmentGivesTheTargetItsOwnItems) {
  for (const CopyCase& c : kCopies) {
    SCOPED_TRACE(c.name);
    TypeParam source;
    TypeParam target;
    Fill(target, Fillers(c.targetItems));
    std::vector<void*> items;
    // Repeating after 40 puts duplicates into the longer lists and leaves items 50 and 51 free for
    // the appends at the end.
    for (int i = 0; i < c.sourceItems; ++i) items.push_back(Item(i % 40));
    // Set before filling, so the source has grown in its own steps and its capacity need not match
    // what the target would choose.
    source.SetNewMemSize(c.sourceStep);
    Fill(source, items);
    if (c.sourceItems != 0) {
      ASSERT_EQ(1, source.SetNext(c.sourceCursor));
    }
    void** targetSlots = target.GetVector();
    const uint32_t targetCapacity = Peer::Capacity(target);

    // The operator must return the target itself, so that assignments can be chained.
    EXPECT_EQ(&target, &(target = source));
    ExpectItems(target, items);
    EXPECT_EQ(c.sourceStep, Peer::Step(target));
    EXPECT_EQ(source.GetNext(), target.GetNext());
    // Two plain vectors may both have no array; otherwise a shared address would mean shared
    // storage.
    if (target.GetVector() != nullptr) {
      EXPECT_NE(source.GetVector(), target.GetVector());
    }
    // Fewer items than slots leaves room for the terminator, so no new block is needed and the
    // target keeps its larger capacity.
    if (static_cast<uint32_t>(c.sourceItems) < targetCapacity) {
      EXPECT_EQ(targetSlots, target.GetVector()) << "a large enough array is reused";
      EXPECT_EQ(targetCapacity, Peer::Capacity(target));
    }

    // The two are independent from here on.
    ASSERT_EQ(1, source.AddObject(Item(50)));
    ASSERT_EQ(1, target.AddObject(Item(51)));
    if (!items.empty()) {
      ASSERT_EQ(1, source.DelObject(items.front()));
    }
    std::vector<void*> expected = items;
    expected.push_back(Item(51));
    ExpectItems(target, expected);
  }
}

TYPED_TEST(PointerVectorTest, SelfAssignmentChangesNothing) {
  Fill(this->subject, Fillers(50));
  void** slots = this->subject.GetVector();
  // The reference makes both sides the same object without writing the same name twice.
  TypeParam& alias = this->subject;
  this->subject = alias;
  // An unchanged address shows that the array was not released and copied again, which could read
  // freed items.
  EXPECT_EQ(slots, this->subject.GetVector());
  ExpectItems(this->subject, Fillers(50));
}

TYPED_TEST(PointerVectorTest, FailedCopyAssignmentLeavesTheTargetAsItWas) {
  TypeParam source;
  Fill(source, Fillers(100));
  // None of the targets has room for 100 items: even 40 items in CQVPVector32 have only 64 slots.
  // The assignment must ask the heap and meets the failure.
  for (int targetItems : {0, 2, 40}) {
    SCOPED_TRACE(targetItems);
    TypeParam target;
    Fill(target, PoolItems(targetItems));
    // Differs from the source's step of 32, so a copy that took over the settings before it had
    // its memory would be noticed.
    target.SetNewMemSize(7);
    void** slots = target.GetVector();
    const uint32_t capacity = Peer::Capacity(target);
    qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
    target = source;
    qvp::testonly::FailNthCall(Fault::HeapBlock, 0);
    EXPECT_EQ(slots, target.GetVector());
    EXPECT_EQ(capacity, Peer::Capacity(target));
    EXPECT_EQ(7, Peer::Step(target));
    ExpectItems(target, PoolItems(targetItems));
  }
}

// ---- Seeded model -----------------------------------------------------------------

// What the vector must hold after each operation, the capacity included.
struct Model {
  // Holds the items alone; the vector's terminator appears only as the extra slot in the capacity
  // rules.
  std::vector<void*> items;
  uint32_t capacity = 0;
  uint32_t inlineSlots = 0;
  // Set by the first growth and never cleared, as the vector does not go back to its inline slots.
  bool onHeap = false;
  int32_t step = 32;
  uint32_t cursor = 0;

  uint32_t Count() const { return static_cast<uint32_t>(items.size()); }

  // One growth of a grow step, or of at least room for item and terminator.
  // failHeap: the heap call that a growth makes fails.
  bool MakeRoom(bool failHeap) {
    // Room means one slot for the new item and one for the terminator. No heap call is made here,
    // so a failing heap does not matter.
    if (Count() + 1 < capacity) return true;
    // Cannot wrap below zero, because the test above left Count() + 1 >= capacity. An empty plain
    // vector gives 0 + 2 - 0 = 2, a full 32-slot one 31 + 2 - 32 = 1.
    const uint32_t needed = Count() + 2 - capacity;
    const uint32_t delta = std::max(static_cast<uint32_t>(step), needed);
    if (failHeap) return false;
    capacity += delta;
    onHeap = true;
    return true;
  }
  // The shrink test after a removal; only a heap block shrinks.
  void AfterRemoval(bool failHeap) {
    const uint32_t s = static_cast<uint32_t>(step);
    // With 128 slots and a step of 32, the removal that leaves 95 items shrinks to 96. More than s
    // slots must be free, so at least one remains behind the items for the terminator.
    if (capacity - Count() > s && Count() >= s && onHeap && !failHeap) capacity -= s;
  }
  int32_t Add(void* item, bool failHeap) {
    // Null is tested first, so a refused item does not grow the array.
    if (item == nullptr || !MakeRoom(failHeap)) return 0;
    items.push_back(item);
    return 1;
  }
  int32_t Insert(void* anchor, void* item, bool failHeap) {
    // An absent anchor ends the call before any growth, so a full array keeps its capacity.
    if (anchor == nullptr || std::find(items.begin(), items.end(), anchor) == items.end()) return 0;
    const auto last = std::find(items.rbegin(), items.rend(), anchor).base() - 1;
    // The place is kept as an index and taken before the growth.
    const std::ptrdiff_t at = last - items.begin();
    if (item == nullptr || !MakeRoom(failHeap)) return 0;
    items.insert(items.begin() + at, item);
    return 1;
  }
  int32_t Remove(void* item, bool ordered, bool failHeap) {
    const auto it = std::find(items.begin(), items.end(), item);
    if (item == nullptr || it == items.end()) return 0;
    if (ordered) {
      items.erase(it);
    } else {
      *it = items.back();
      // If the item was the last one, the line above copies it onto itself and only this removal
      // has an effect.
      items.pop_back();
    }
    // The outcome of the shrink is not reported: the removal gives 1 whether or not the heap
    // fails.
    AfterRemoval(failHeap);
    return 1;
  }
  void DeleteAll(bool failHeap) {
    items.clear();
    // Strictly greater: a block of exactly one step stays, and a step larger than the block does
    // not make it grow.
    if (capacity > static_cast<uint32_t>(step) && onHeap && !failHeap) capacity = static_cast<uint32_t>(step);
  }
};

// Compares all the state that the model predicts. Its ASSERTs leave only this function, so the
// caller has to look for a fatal failure itself.
void ExpectMatches(CQVPVector& v, const Model& m) {
  ExpectItems(v, m.items);
  ASSERT_EQ(m.capacity, Peer::Capacity(v));
  ASSERT_EQ(m.onHeap, !Peer::OnInline(v));
  ASSERT_EQ(m.cursor, v.GetNext());
  ASSERT_EQ(m.step, Peer::Step(v));
}

template <typename V>
void RunModel(uint32_t seed, int operations) {
  std::mt19937 rng(seed);
  // The remainder is used instead of a library distribution, whose results may differ between
  // implementations; a seed thus replays the same run everywhere. n must not be 0.
  auto pick = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  // A small pool makes duplicates, absent items and repeated anchors common.
  auto anyItem = [&]() -> void* { return pick(25) == 0 ? nullptr : Item(static_cast<int>(pick(12))); };
  // The first two steps must be ignored, the small ones make growths and shrinks frequent, and 32
  // is listed three times to be picked more often.
  const int32_t steps[] = {-4, 0, 1, 2, 3, 5, 32, 32, 32, 64};

  V v;
  Model m;
  m.inlineSlots = InlineSlots<V>::value;
  m.capacity = m.inlineSlots;
  for (int op = 0; op < operations; ++op) {
    // One operation in ten runs with the heap failing at its next call.
    const bool failHeap = pick(10) == 0;
    if (failHeap) qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
    // The ranges below are percentages: 50 in 100 operations add an item and 24 remove one, so the
    // vector tends to grow, with a DeleteAll now and then to set it back.
    const uint32_t kind = pick(100);
    std::string what;
    if (kind < 40) {
      void* item = anyItem();
      what = "AddObject";
      // Model and vector share no state, so it does not matter which of the two arguments is
      // evaluated first.
      ASSERT_EQ(m.Add(item, failHeap), v.AddObject(item)) << what;
    } else if (kind < 50) {
      void* anchor = anyItem();
      void* item = anyItem();
      what = "InsertObject";
      ASSERT_EQ(m.Insert(anchor, item, failHeap), v.InsertObject(anchor, item)) << what;
    } else if (kind < 62) {
      void* item = anyItem();
      what = "DelObject";
      ASSERT_EQ(m.Remove(item, false, failHeap), v.DelObject(item)) << what;
    } else if (kind < 74) {
      void* item = anyItem();
      what = "CutObject";
      ASSERT_EQ(m.Remove(item, true, failHeap), v.CutObject(item)) << what;
    } else if (kind < 76) {
      what = "DeleteAll";
      m.DeleteAll(failHeap);
      ASSERT_EQ(1, v.DeleteAll());
    } else if (kind < 79) {
      what = "SetNewMemSize";
      const int32_t step = steps[pick(10)];
      // The model applies the same rule for zero and negative steps.
      if (step > 0) m.step = step;
      v.SetNewMemSize(step);
    } else if (kind < 81) {
      what = "Reset";
      m.cursor = 0;
      v.Reset();
    } else if (kind < 85) {
      what = "SetNext";
      // Reaches up to two past the last valid index plus one, so refused values come up often, and
      // with no items all picks are refused.
      const uint32_t index = pick(m.Count() + 3);
      const int32_t expected = index < m.Count() ? 1 : 0;
      if (expected) m.cursor = index;
      ASSERT_EQ(expected, v.SetNext(index)) << what;
    } else if (kind < 91) {
      what = "Next";
      // The model's cursor advances only if there is an item under it.
      void* expected = m.cursor < m.Count() ? m.items[m.cursor++] : nullptr;
      ASSERT_EQ(expected, v.Next()) << what;
    } else if (kind < 94) {
      what = "Skip";
      const int32_t expected = m.cursor < m.Count() ? 1 : 0;
      m.cursor += static_cast<uint32_t>(expected);
      ASSERT_EQ(expected, v.Skip()) << what;
    } else {
      what = "searches";
      void* item = anyItem();
      const auto it = std::find(m.items.begin(), m.items.end(), item);
      // Null is treated as not found, whatever std::find returned.
      const bool found = item != nullptr && it != m.items.end();
      ASSERT_EQ(found ? 1 : 0, v.FindObject(item));
      ASSERT_EQ(found ? static_cast<uint32_t>(it - m.items.begin()) : 0xFFFFFFFFu, v.GetIndex(item));
      const uint32_t index = pick(m.Count() + 2);
      ASSERT_EQ(index < m.Count() ? m.items[index] : nullptr, v.GetObjectW(index));
    }
    // Many operations make no heap call, so an armed failure may be left over. It must not hit the
    // next operation, for which the model expects a working heap.
    qvp::testonly::FailNthCall(Fault::HeapBlock, 0);
    SCOPED_TRACE("operation " + std::to_string(op) + ": " + what);
    ExpectMatches(v, m);
    // A mismatch ends the run here, because all later steps would differ too and bury the first
    // cause.
    if (::testing::Test::HasFatalFailure()) return;

    // Now and then a copy must hold the same items in storage of its own.
    if (op % 97 == 0) {
      V copy;
      // The target starts with 0 to 59 items, so the copy sometimes reuses its array and sometimes
      // has to replace it.
      Fill(copy, Fillers(static_cast<int>(pick(60))));
      copy = v;
      // The copy's capacity is not compared with the model, since it depends on what the target
      // had before.
      ExpectItems(copy, m.items);
      ASSERT_EQ(m.cursor, copy.GetNext());
      ASSERT_EQ(m.step, Peer::Step(copy));
      if (copy.GetVector() != nullptr) {
        ASSERT_NE(v.GetVector(), copy.GetVector());
      }
    }
  }
}

TYPED_TEST(PointerVectorTest, SeededModelAgreesOnItemsCapacityAndCursor) {
  for (uint32_t seed : {1u, 2u, 3u, 20240611u, 0xC0FFEEu}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RunModel<TypeParam>(seed, 4000);
    // A fatal failure inside RunModel returns only from there; without this test the next seeds
    // would still run.
    if (this->HasFatalFailure()) return;
  }
}

// ---- The capacity schedule of a plain vector ----------------------------------------

class CapacityScheduleTest : public ::testing::TestWithParam<bool> {};

TEST_P(CapacityScheduleTest, NinetyNineItemsShrinkTo96Then64ThenDeleteAllTo32) {
  const bool ordered = GetParam();
  CQVPVector v;
  std::vector<void*> items = Fillers(99);
  // 99 items and the terminator need 100 slots, which four steps of 32 cover.
  Fill(v, items);
  EXPECT_EQ(128u, Peer::Capacity(v));
  while (!items.empty()) {
    // Take the middle item each time.
    const std::size_t at = items.size() / 2;
    void* item = items[at];
    if (ordered) {
      ASSERT_EQ(1, v.CutObject(item));
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      ASSERT_EQ(1, v.DelObject(item));
      // DelObject fills the gap with the last item, so the expected list does the same.
      items[at] = items.back();
      items.pop_back();
    }
    const std::size_t count = items.size();
    // A shrink needs more than 32 unused slots: 128 falls to 96 at 95 items and 96 to 64 at 63.
    // From 64 it would need 31 items or fewer, but a removal shrinks only with at least 32 left,
    // so 64 stays to the end.
    const uint32_t expected = count >= 96 ? 128u : count >= 64 ? 96u : 64u;
    ASSERT_EQ(expected, Peer::Capacity(v)) << "count " << count;
    ExpectItems(v, items);
  }
  EXPECT_EQ(1, v.DeleteAll());
  // DeleteAll has no such lower bound on the items and cuts the 64 slots to one step.
  EXPECT_EQ(32u, Peer::Capacity(v));
}

// The parameter picks the removal: false runs DelObject, true runs CutObject, and the names below
// show which one failed.
INSTANTIATE_TEST_SUITE_P(Removal, CapacityScheduleTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("CutObject") : std::string("DelObject");
                         });

TEST(PlainVectorTest, NeverGrownVectorBehavesAsEmpty) {
  CQVPVector v;
  EXPECT_EQ(nullptr, v.GetVector());
  EXPECT_EQ(0u, Peer::Capacity(v));
  EXPECT_EQ(0, v.DelObject(Item(0)));
  EXPECT_EQ(0, v.CutObject(Item(0)));
  EXPECT_EQ(0, v.InsertObject(Item(0), Item(1)));
  EXPECT_EQ(0, v.FindObject(Item(0)));
  EXPECT_EQ(0xFFFFFFFFu, v.GetIndex(Item(0)));
  // Reports success although there is nothing to delete, and must not create an array to do so.
  EXPECT_EQ(1, v.DeleteAll());
  EXPECT_EQ(nullptr, v.GetVector());
  EXPECT_EQ(0u, v.GetObjectCount());
  CQVPVector other;
  v = other;
  EXPECT_EQ(nullptr, v.GetVector()) << "copying an empty vector takes no block";
}

TEST(PlainVectorTest, FirstAppendMakesAZeroFilledBlockOf32) {
  CQVPVector v;
  ASSERT_EQ(1, v.AddObject(Item(0)));
  EXPECT_EQ(32u, Peer::Capacity(v));
  for (uint32_t i = 1; i < 32; ++i) EXPECT_EQ(nullptr, v.GetVector()[i]) << i;
  // With the first item this makes 31, which together with the terminator fills the 32 slots
  // exactly.
  Fill(v, Fillers(30));
  EXPECT_EQ(32u, Peer::Capacity(v)) << "31 items fit";
  ASSERT_EQ(1, v.AddObject(Item(1)));
  EXPECT_EQ(64u, Peer::Capacity(v)) << "the 32nd grows it";
}

TEST(InlineVectorTest, Vector4MovesToABlockOf36AtTheFourthItem) {
  CQVPVector4 v;
  // Three items and the terminator use up the four inline slots.
  Fill(v, Items("ABC"));
  EXPECT_EQ(Peer::Inline(v), v.GetVector());
  ASSERT_EQ(1, v.AddObject(Item(3)));
  // The new size is the old capacity plus one step, 4 + 32.
  EXPECT_EQ(36u, Peer::Capacity(v));
  EXPECT_NE(Peer::Inline(v), v.GetVector());
  ExpectItems(v, Items("ABCD"));
}

// ---- Bad input ---------------------------------------------------------------

int g_items[100];

// A vector of each class with the same three items A B C.
template <typename Vector>
struct ThreeItems {
  Vector v;
  ThreeItems() {
    // The results are not checked, so no heap failure may be armed here: a plain vector takes its
    // first block at the first item.
    for (int i = 0; i < 3; ++i) v.AddObject(&g_items[i]);
  }
};

struct VectorSnapshot {
  std::vector<void*> items;
  // Compared as an address, so moving equal items into a new block also counts as a change.
  void** array;
  uint32_t capacity;
  uint32_t cursor;
  bool operator==(const VectorSnapshot& o) const {
    return items == o.items && array == o.array && capacity == o.capacity && cursor == o.cursor;
  }
};

VectorSnapshot SnapshotOf(CQVPVector& v) {
  // The initialisers follow the order of the members; the items are filled in afterwards by index.
  VectorSnapshot s{{}, v.GetVector(), CQVPVectorTestPeer::Capacity(v), v.GetNext()};
  for (uint32_t i = 0; i < v.GetObjectCount(); ++i) s.items.push_back(v.GetObjectW(i));
  return s;
}

// One refused call on a vector holding A B C, with its result as a number.
struct RefusedCall {
  const char* call;
  // A plain function pointer, so the lambdas in the table cannot capture anything and use only
  // names from this scope.
  int64_t (*make)(CQVPVector& v);
  // 64 bits hold both the 0 of a refused call and the unsigned 0xFFFFFFFF of GetIndex without a
  // change of sign.
  int64_t result;
};

// ThreeItems adds only items 0 to 2, so this address is never in the vector.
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
       // Puts the cursor on the last of the three items. The first Next moves it to 3, and the
       // second is the call under test.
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

// Runs the table on one class. A row gets a vector of its own, so the cursor moves of one row
// cannot affect another.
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
    // The rows that move the cursor are recognised by this text in their name, so the wording in
    // the table must be kept.
    if (std::string(c.call).find("at the end") != std::string::npos) {
      EXPECT_EQ(after.cursor, 3u) << "the cursor stays at the end";
      // Removes the one expected difference, so that the comparison below still covers items,
      // array and capacity.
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
  // Ends with one free slot for the terminator, 3 items in CQVPVector4 or 31 in CQVPVector32, so
  // the items used here stay well below number 90.
  while (CQVPVectorTestPeer::Capacity(v) != 0 && v.GetObjectCount() + 1 < CQVPVectorTestPeer::Capacity(v)) {
    v.AddObject(&g_items[n++]);
  }
  const VectorSnapshot before = SnapshotOf(v);
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  EXPECT_EQ(v.AddObject(&g_items[90]), 0) << "a failed growth";
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  // A plain vector is still empty here and has no anchor to offer. The failure armed above then
  // stays unused until it is disarmed below.
  if (v.GetObjectCount() > 0) {
    EXPECT_EQ(v.InsertObject(v.GetObjectW(0), &g_items[91]), 0);
  }
  qvp::testonly::FailNthCall(Fault::HeapBlock, 0);
  EXPECT_TRUE(SnapshotOf(v) == before) << "the old array still in use, unchanged";
}

// Starts and ends on a fresh library state: no failure armed.
class PointerVectorBadInput : public orbotest::FreshLibraryTest {};

// Refused input changes nothing (every class).
TEST_F(PointerVectorBadInput, RefusedInputChangesNothingInEveryClass) {
  // These tests name the classes one by one because their fixture is not a typed one; a new class
  // has to be added here by hand.
  CheckRefusedCalls<CQVPVector>();
  CheckRefusedCalls<CQVPVector4>();
  CheckRefusedCalls<CQVPVector8>();
  CheckRefusedCalls<CQVPVector16>();
  CheckRefusedCalls<CQVPVector32>();
}

// Exhausted heap: a failed growth gives 0 and changes nothing (every class).
TEST_F(PointerVectorBadInput, AFailedGrowthGivesZeroAndChangesNothingInEveryClass) {
  // The plain vector fails at its very first block, the others when they leave their inline slots.
  CheckExhaustedHeap<CQVPVector>();
  CheckExhaustedHeap<CQVPVector4>();
  CheckExhaustedHeap<CQVPVector8>();
  CheckExhaustedHeap<CQVPVector16>();
  CheckExhaustedHeap<CQVPVector32>();
}

// Exhausted heap: a failed shrink is ignored, the removal stands.
TEST_F(PointerVectorBadInput, AFailedShrinkIsIgnoredAndTheRemovalStands) {
  CQVPVector v;
  for (int i = 0; i < 64; ++i) v.AddObject(&g_items[i % 100]);  // 96 slots
  const uint32_t capacity = CQVPVectorTestPeer::Capacity(v);
  ASSERT_EQ(capacity, 96u);
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  // 63 items leave 96 - 63 = 33 slots unused, one more than the step, so this removal attempts a
  // shrink and meets the failure.
  EXPECT_EQ(v.CutObject(&g_items[0]), 1);
  EXPECT_EQ(v.GetObjectCount(), 63u);
  EXPECT_EQ(CQVPVectorTestPeer::Capacity(v), capacity) << "the array keeps its larger size";
  // DeleteAll would cut the 96 slots to 32 and makes a heap call of its own, so the failure is
  // armed again.
  qvp::testonly::FailNthCall(Fault::HeapBlock, 1);
  EXPECT_EQ(v.DeleteAll(), 1);
  EXPECT_EQ(v.GetObjectCount(), 0u);
  EXPECT_EQ(CQVPVectorTestPeer::Capacity(v), capacity);
  // The list must be terminated at slot 0 even if the block keeps its size.
  EXPECT_EQ(v.GetVector()[0], nullptr);
}

// A plain vector that never grew behaves as empty.
TEST_F(PointerVectorBadInput, APlainVectorThatNeverGrewBehavesAsEmpty) {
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
  // Has no result to test; it only has to return with no array to look at.
  v.Display();
}

// No operation writes a message.
TEST_F(PointerVectorBadInput, NoOperationWritesAMessage) {
  // Created before the calls, as it can only see what is written while it exists.
  orbotest::ChannelCapture capture;
  CheckRefusedCalls<CQVPVector8>();
  EXPECT_TRUE(capture.Texts().empty());
}

}  // namespace
