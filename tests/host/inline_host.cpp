// A host built on the library's header, where the pointer vector's
// constructors, cursor, indexing and AddObject are inline: the host's own
// copies of them, mixed with the library's exported members (ResizeVector
// for every growth, the removals, the destructor), must keep the layout's
// rules exactly as the library does.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>
#include <vector>

namespace {

int g_failures = 0;

void Check(bool ok, const char* what, unsigned detail) {
  if (!ok) {
    std::printf("inline host: %s is wrong (%u)\n", what, detail);
    ++g_failures;
  }
}

// Sees the protected fields that the header's inline members work on.
template <typename Vector>
struct Inspect : Vector {
  QVULONG Capacity() const { return this->m_ulMemSize; }
  bool OnInline() const { return this->m_ppVector == this->m_ppInline; }
};

int g_items[200];

// Fills a vector of inline size N (0 for the plain one) through the header's
// AddObject, across the move to the heap and several growths, and walks it
// with the header's cursor and indexing.
template <typename Vector>
void FillAndWalk(QVULONG ulInline, QVLONG lStep) {
  Inspect<Vector> v;
  Check(v.GetObjectCount() == 0 && v.GetNext() == 0 && v.Capacity() == ulInline && v.OnInline(), "a new vector",
        ulInline);
  for (QVULONG i = 0; i < ulInline; ++i) Check(v.GetVector()[i] == nullptr, "an inline slot", i);
  v.SetNewMemSize(lStep);
  Check(v.AddObject(nullptr) == 0 && v.GetObjectCount() == 0, "AddObject(null)", ulInline);
  const QVULONG step = static_cast<QVULONG>(lStep);
  for (QVULONG n = 1; n <= 150; ++n) {
    Check(v.AddObject(&g_items[n - 1]) == 1, "AddObject", n);
    // The growth trigger: count + 1 reaching the capacity grows by one step
    // (a step of 1 on a vector without an array takes two slots).
    QVULONG want = ulInline;
    if (n + 1 > ulInline) {
      const QVULONG first = ulInline == 0 && step < 2 ? 2 : step;
      want = ulInline + first;
      while (n + 1 > want) want += step;
    }
    Check(v.Capacity() == want, "the capacity after AddObject", n);
    Check(v.OnInline() == (n + 1 <= ulInline), "where the items stand", n);
    Check(v.GetVector()[n - 1] == &g_items[n - 1] && v.GetVector()[n] == nullptr, "the item and its terminator", n);
  }
  Check(v.GetObjectCount() == 150, "GetObjectCount", ulInline);
  bool indexed = v.GetObjectW(150) == nullptr;
  for (QVULONG i = 0; i < 150; ++i) indexed = indexed && v.GetObjectW(i) == &g_items[i];
  Check(indexed, "GetObjectW", ulInline);

  v.Reset();
  QVULONG seen = 0;
  while (void* item = v.Next()) {
    Check(item == &g_items[seen], "Next", seen);
    ++seen;
  }
  Check(seen == 150 && v.GetNext() == 150 && v.Skip() == 0, "the walk's end", seen);
  Check(v.SetNext(150) == 0 && v.SetNext(149) == 1 && v.Skip() == 1 && v.Next() == nullptr, "SetNext, Skip", 0);

  // The library's own members on the same object.
  Check(v.CutObject(&g_items[0]) == 1 && v.GetObjectW(0) == &g_items[1], "CutObject", 0);
  Check(v.DeleteAll() == 1 && v.GetObjectCount() == 0 && v.GetVector()[0] == nullptr, "DeleteAll", 0);
  Check(v.AddObject(&g_items[7]) == 1 && v.GetObjectW(0) == &g_items[7], "AddObject after DeleteAll", 0);
}

}  // namespace

int main() {
  for (QVLONG step : {32, 1, 5}) {
    FillAndWalk<CQVPVector>(0, step);
    FillAndWalk<CQVPVector4>(4, step);
    FillAndWalk<CQVPVector8>(8, step);
    FillAndWalk<CQVPVector16>(16, step);
    FillAndWalk<CQVPVector32>(32, step);
  }
  std::printf("inline host: %s\n", g_failures == 0 ? "the header's members agree with the library" : "FAILED");
  return g_failures == 0 ? 0 : 1;
}
