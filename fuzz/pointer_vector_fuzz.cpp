// Fuzz target: a sequence of pointer-vector operations, on one of the five
// classes, against a model built on std::vector that also tracks the
// capacity (growth by the step, shrinking, the inline slots), the cursor and
// the grow step. Some operations run with their heap call made to fail
// through the platform seam: a failed growth must leave everything as it
// was, a failed shrink must leave the removal standing. Copy assignment
// from a second vector is part of the sequence.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <OrboDaredi/CQVPVector.h>
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "platform/Platform.h"
#include "tests/support/TestPeers.h"

namespace {

using orbofuzz::FuzzInput;
using Peer = CQVPVectorTestPeer;
using qvp::testonly::Fault;

// Items are addresses in this pool, so that repeats are common.
char g_pool[12];

// What the vector must hold, and how its array must look.
struct Model {
  // Held in order and without the closing null, so the object count is items.size().
  std::vector<void*> items;
  // Counts slots, one of them for the null terminator: once it is non-zero it stays above
  // items.size().
  uint32_t capacity = 0;
  int32_t step = 32;
  // Removals leave the cursor alone, so it can stand beyond the count; Next and Skip then find
  // nothing to move over.
  uint32_t next = 0;
  bool onInline = true;  // the inline slots, or no array at all in a plain vector
  uint32_t inlineSize = 0;

  // The vector's ResizeVector; heapFails tells whether its heap call fails.
  bool Resize(int64_t delta, bool heapFails) {
    if (delta == 0) return true;
    const int64_t wanted = static_cast<int64_t>(capacity) + delta;
    if (wanted == 0) return true;
    if (wanted <= static_cast<int64_t>(items.size())) return false;
    // A four-slot vector with step 2 asks DeleteAll for capacity 2, is refused here and keeps 4.
    if (onInline && delta < 0) return false;  // inline slots never shrink
    // Returns before any field is touched, which is how the model says that a failed heap call
    // changes neither capacity nor storage.
    if (heapFails) return false;
    capacity = static_cast<uint32_t>(wanted);
    // Holds for shrinking too: a vector that has left its inline slots does not go back to them.
    onInline = false;
    return true;
  }
  bool Add(void* item, bool heapFails) {
    if (item == nullptr) return false;
    // The new item and the terminator need size + 2 slots. Four inline slots therefore take three
    // items, and the fourth add grows (3 + 1 >= 4).
    if (items.size() + 1 >= capacity) {
      int64_t delta = step;
      // Matters for the first growth of a plain vector with step 1: needed is 0 + 2 - 0 = 2, so
      // the capacity becomes 2, room for one item and its null.
      const int64_t needed = static_cast<int64_t>(items.size()) + 2 - static_cast<int64_t>(capacity);
      if (delta < needed) delta = needed;
      if (!Resize(delta, heapFails)) return false;
    }
    items.push_back(item);
    return true;
  }
  void ShrinkAfterRemoval(bool heapFails) {
    const uint32_t count = static_cast<uint32_t>(items.size());
    const uint32_t s = static_cast<uint32_t>(step);
    // With step 2, capacity 6 and 3 items left, 6 - 3 > 2 and 3 >= 2, so the capacity drops to 4,
    // which still fits the terminator. With step 32, capacity 64 and 31 items, the second test
    // fails and nothing shrinks. The result is ignored because the removal stands either way.
    if (capacity - count > s && count >= s) Resize(-static_cast<int64_t>(step), heapFails);
  }
  // Finds the first occurrence, which is the one removal and lookup work on; insertion looks for
  // the last one instead.
  std::ptrdiff_t IndexOf(void* item) const {
    const auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : it - items.begin();
  }
};

std::string Describe(const Model& m) {
  return "count " + std::to_string(m.items.size()) + " capacity " + std::to_string(m.capacity) + " step " +
         std::to_string(m.step) + " cursor " + std::to_string(m.next) + (m.onInline ? " inline" : " heap");
}

void CheckState(CQVPVector& v, const Model& m, const std::string& after) {
  const std::string where = " after " + after + " (model: " + Describe(m) + ")";
  FUZZ_CHECK(v.GetObjectCount() == m.items.size(), "count " + std::to_string(v.GetObjectCount()) + where);
  FUZZ_CHECK(Peer::Capacity(v) == m.capacity, "capacity " + std::to_string(Peer::Capacity(v)) + where);
  FUZZ_CHECK(Peer::Step(v) == m.step, "grow step " + std::to_string(Peer::Step(v)) + where);
  FUZZ_CHECK(v.GetNext() == m.next, "cursor " + std::to_string(v.GetNext()) + where);
  FUZZ_CHECK(Peer::InlineSize(v) == m.inlineSize, "inline size" + where);
  void** array = v.GetVector();
  // A plain vector starts with no array, so the element and terminator checks below must not run
  // on it.
  if (m.capacity == 0) {
    FUZZ_CHECK(array == nullptr, "an array before the first growth" + where);
    return;
  }
  FUZZ_CHECK(array != nullptr, "no array" + where);
  // Compares addresses, so it catches both a vector that left its inline slots too early and one
  // that still points at them after growing.
  FUZZ_CHECK((array == Peer::Inline(v)) == m.onInline, "inline slots in use or not" + where);
  for (std::size_t i = 0; i < m.items.size(); ++i) {
    FUZZ_CHECK(array[i] == m.items[i], "item " + std::to_string(i) + where);
    FUZZ_CHECK(v.GetObjectW(static_cast<uint32_t>(i)) == m.items[i], "GetObjectW " + std::to_string(i) + where);
  }
  // Reading one slot past the last item stays inside the array because the count is below the
  // capacity.
  FUZZ_CHECK(array[m.items.size()] == nullptr, "no terminator" + where);
}

void* Item(FuzzInput& in) {
  // Draws one of 13 values; the one past the pool's 12 addresses stands for null, which adding
  // must refuse.
  const uint32_t k = in.Below(sizeof g_pool + 1);
  return k == sizeof g_pool ? nullptr : &g_pool[k];
}

// An item that stands in the vector more often than not.
void* Present(FuzzInput& in, const Model& m) {
  // The emptiness test comes first so that no index is drawn from an empty range. The fallback may
  // yield a null, an absent item or, by chance, a present one.
  if (!m.items.empty() && in.Below(4) != 0) return m.items[in.Below(static_cast<uint32_t>(m.items.size()))];
  return Item(in);
}

// Arms the seam so that the operation's heap call fails, or not.
bool ArmHeapFailure(FuzzInput& in) {
  const bool fail = in.Below(5) == 0;
  // Passing 1 fails the first heap call made after arming; 0 leaves the seam disarmed.
  qvp::testonly::FailNthCall(Fault::HeapBlock, fail ? 1 : 0);
  return fail;
}

// Runs straight after the vector's call. An operation that needed no heap call would otherwise
// leave the fault armed for a later one.
void Disarm() { qvp::testonly::FailNthCall(Fault::HeapBlock, 0); }

// Drives a vector and its model in lockstep: each round draws an operation, applies it to both,
// compares the results where there is one, then compares the whole state. Both vectors start
// empty, so both models start equal. Rounds end after 300 or when the input runs out.
template <typename Vector>
void Run(FuzzInput& in, Model m, Model otherModel) {
  Vector v;
  Vector other;
  CheckState(v, m, "construction");
  // Zero and the negative steps must be ignored by SetNewMemSize. The model's step thus stays
  // positive, which its unsigned casts and its negation rely on.
  const int32_t kSteps[] = {1, 2, 3, 4, 5, 7, 8, 16, 31, 32, 33, 64, 1024, 0, -1, -32, INT32_MIN};
  for (int op = 0; op < 300 && in.More(); ++op) {
    const uint32_t code = in.Below(16);
    std::string name;
    switch (code) {
      case 0:
      case 1:
      case 2: {
        void* item = Item(in);
        const bool fails = ArmHeapFailure(in);
        const int32_t got = v.AddObject(item);
        Disarm();
        // The fault counts only if this add has to grow; with a slot to spare, the add succeeds
        // even when armed.
        const bool want = m.Add(item, fails);
        name = std::string("AddObject") + (fails ? " with a failing heap" : "");
        FUZZ_CHECK(got == (want ? 1 : 0), name + " gave " + std::to_string(got));
        break;
      }
      case 3: {
        void* anchor = Present(in, m);
        void* item = Item(in);
        const bool fails = ArmHeapFailure(in);
        const int32_t got = v.InsertObject(anchor, item);
        Disarm();
        bool want = false;
        // Before the anchor's last occurrence among the items as they were.
        const auto last = std::find(m.items.rbegin(), m.items.rend(), anchor);
        if (anchor != nullptr && last != m.items.rend()) {
          // Turns the reverse iterator into a forward index: for A B A and anchor A it is 3 - 0 -
          // 1 = 2. It is kept as a number because Add may reallocate the items and invalidate the
          // iterator.
          const std::ptrdiff_t at = m.items.rend() - last - 1;
          if (m.Add(item, fails)) {
            // Add supplied the null check and the growth rule but appended the item, so it is
            // taken off the end and put in at the anchor's old index.
            m.items.pop_back();
            m.items.insert(m.items.begin() + at, item);
            want = true;
          }
        }
        name = std::string("InsertObject") + (fails ? " with a failing heap" : "");
        FUZZ_CHECK(got == (want ? 1 : 0), name + " gave " + std::to_string(got));
        break;
      }
      case 4:
      case 5: {
        void* item = Present(in, m);
        const bool cut = code == 5;
        const bool fails = ArmHeapFailure(in);
        const int32_t got = cut ? v.CutObject(item) : v.DelObject(item);
        Disarm();
        const std::ptrdiff_t at = item == nullptr ? -1 : m.IndexOf(item);
        if (at >= 0) {
          if (cut) {
            m.items.erase(m.items.begin() + at);
          } else {
            // DelObject fills the gap with the last item and so gives up the order: A B C D
            // without B becomes A D C. CutObject closes the gap and keeps it.
            m.items[static_cast<std::size_t>(at)] = m.items.back();
            m.items.pop_back();
          }
          // Runs after the item has gone, since the shrink rule looks at the new count.
          m.ShrinkAfterRemoval(fails);
        }
        name = std::string(cut ? "CutObject" : "DelObject") + (fails ? " with a failing heap" : "");
        FUZZ_CHECK(got == (at >= 0 ? 1 : 0), name + " gave " + std::to_string(got));
        break;
      }
      case 6: {
        const bool fails = ArmHeapFailure(in);
        const int32_t got = v.DeleteAll();
        Disarm();
        m.items.clear();
        // Goes down to exactly one step, whatever the count was: capacity 96 with step 32 gives a
        // delta of -64. The call must return 1 even if this shrink fails, and the cursor is not
        // reset.
        if (m.capacity > static_cast<uint32_t>(m.step)) {
          m.Resize(static_cast<int64_t>(m.step) - static_cast<int64_t>(m.capacity), fails);
        }
        name = std::string("DeleteAll") + (fails ? " with a failing heap" : "");
        FUZZ_CHECK(got == 1, name + " gave " + std::to_string(got));
        break;
      }
      case 7: {
        void* item = Present(in, m);
        const std::ptrdiff_t at = item == nullptr ? -1 : m.IndexOf(item);
        name = "FindObject and GetIndex";
        FUZZ_CHECK(v.FindObject(item) == (at >= 0 ? 1 : 0), "FindObject");
        FUZZ_CHECK(v.GetIndex(item) == (at >= 0 ? static_cast<uint32_t>(at) : 0xFFFFFFFFu), "GetIndex");
        break;
      }
      case 8: {
        // Reaches up to two places past the end; an index equal to the count is the terminator's
        // slot and must give null.
        const uint32_t index = in.Below(static_cast<uint32_t>(m.items.size()) + 3);
        name = "GetObjectW(" + std::to_string(index) + ")";
        FUZZ_CHECK(v.GetObjectW(index) == (index < m.items.size() ? m.items[index] : nullptr), name);
        FUZZ_CHECK(v.GetObjectW(0xFFFFFFFFu) == nullptr, "GetObjectW(0xFFFFFFFF)");
        break;
      }
      case 9: {
        const uint32_t index = in.Bool() ? in.Below(static_cast<uint32_t>(m.items.size()) + 3) : in.U32();
        const bool inRange = index < m.items.size();
        // An index out of range, the count itself included, is refused and leaves the cursor where
        // it was.
        if (inRange) m.next = index;
        name = "SetNext(" + std::to_string(index) + ")";
        FUZZ_CHECK(v.SetNext(index) == (inRange ? 1 : 0), name);
        break;
      }
      case 10: {
        void* want = nullptr;
        // At the end the cursor stays put and null comes back, so repeated calls do not run it
        // further.
        if (m.next < m.items.size()) want = m.items[m.next++];
        name = "Next";
        FUZZ_CHECK(v.Next() == want, name);
        break;
      }
      case 11: {
        const bool moves = m.next < m.items.size();
        if (moves) ++m.next;
        name = "Skip";
        FUZZ_CHECK(v.Skip() == (moves ? 1 : 0), name);
        break;
      }
      case 12:
        v.Reset();
        m.next = 0;
        name = "Reset";
        break;
      case 13: {
        const int32_t step = in.Pick(kSteps);
        v.SetNewMemSize(step);
        if (step > 0) m.step = step;
        name = "SetNewMemSize(" + std::to_string(step) + ")";
        break;
      }
      case 14: {
        // Builds up the second vector, the source of assignments.
        void* item = Item(in);
        other.AddObject(item);
        otherModel.Add(item, false);
        if (in.Bool()) {
          const int32_t step = in.Pick(kSteps);
          other.SetNewMemSize(step);
          if (step > 0) otherModel.step = step;
        }
        // Leaves the source's cursor at 1 when it has an item, so that a later assignment has a
        // non-zero cursor to carry over.
        if (in.Bool()) {
          other.Reset();
          otherModel.next = 0;
          if (other.Skip() != 0) ++otherModel.next;
        }
        name = "a change of the source";
        // The check that closes the round looks at v alone, so the source needs its own.
        CheckState(other, otherModel, name);
        break;
      }
      case 15: {
        const bool fails = ArmHeapFailure(in);
        Vector& result = (v = other);
        Disarm();
        name = std::string("copy assignment") + (fails ? " with a failing heap" : "");
        FUZZ_CHECK(&result == &v, "copy assignment's result");
        const uint32_t count = static_cast<uint32_t>(otherModel.items.size());
        bool done = true;
        // An empty source assigned to a vector without an array needs no block; step and cursor
        // are still copied.
        if (count != 0 || m.capacity != 0) {
          // An existing array is reused if the items and the terminator fit, and then an armed
          // fault has no effect. Otherwise, a four-slot vector given five items from a source
          // grown 4 + 32 = 36 takes a heap block of 36.
          if (m.capacity == 0 || count >= m.capacity) {
            // A block of the source's capacity, taken before anything changes.
            if (fails) {
              done = false;
            } else {
              m.capacity = otherModel.capacity > count ? otherModel.capacity : count + 1;
              m.onInline = false;
            }
          }
        }
        // A failed block leaves items, step and cursor all as they were, not just the array.
        if (done) {
          m.items = otherModel.items;
          m.step = otherModel.step;
          m.next = otherModel.next;
        }
        CheckState(other, otherModel, "being the source of a copy");
        break;
      }
      default:
        break;
    }
    CheckState(v, m, name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  // The seam's state is global and one process runs many inputs, so it is reset before and after
  // to keep runs independent.
  qvp::testonly::Reset();
  Model model;
  switch (in.Below(5)) {
    case 0: Run<CQVPVector>(in, model, model); break;
    // Inline classes begin with their slots as capacity, whereas the plain vector begins at 0 and
    // allocates on its first add.
    case 1: model.capacity = model.inlineSize = 4; Run<CQVPVector4>(in, model, model); break;
    case 2: model.capacity = model.inlineSize = 8; Run<CQVPVector8>(in, model, model); break;
    case 3: model.capacity = model.inlineSize = 16; Run<CQVPVector16>(in, model, model); break;
    default: model.capacity = model.inlineSize = 32; Run<CQVPVector32>(in, model, model); break;
  }
  qvp::testonly::Reset();
  return 0;
}
