// The demo's container sections: a pointer vector with inline storage and
// the clip source list with its table on the channel.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>
#include <string>

#include "ChannelToStdout.h"
#include "Demo.h"
#include "Utf16.h"

namespace orbo {
namespace {

// The items of the vector: the vector keeps their pointers, not the names.
char g_aTracks[][3] = {"V1", "V2", "A1", "A2", "T1", "FX"};

// Walks the vector with its own cursor: Reset rewinds it, and Next advances it until it gives
// null, so a null item would end the line early. Every item must point to zero-terminated text,
// because the void pointer is cast without a check.
void PrintVector(const char* label, CQVPVector& vector) {
  std::printf("%-28s", label);
  vector.Reset();
  while (void* item = vector.Next()) std::printf(" %s", static_cast<const char*>(item));
  std::printf("   (%u items)\n", vector.GetObjectCount());
}

// The slice length follows from the marks: 1200 and 4100 give a SliceDur of 2900. The clip range
// is set equal to the marked range.
tagQVSrc Clip(const QVWCHAR* file, int32_t tlPos, int32_t markIn, int32_t markOut) {
  tagQVSrc clip{};
  // Copies at most 259 code units and not the terminator, which comes from the zeros that clip{}
  // put there.
  for (int i = 0; file[i] != 0 && i < 259; ++i) clip.File[i] = file[i];
  clip.TLPos = tlPos;
  clip.SlicePos = 0;
  clip.SliceDur = markOut - markIn;
  clip.MarkIn = markIn;
  clip.MarkOut = markOut;
  clip.ClipIn = markIn;
  clip.ClipOut = markOut;
  clip.RenderFile = 0;
  clip.A = 1;
  return clip;
}

}  // namespace

bool DemoPointerVector() {
  DemoHeading("Pointer vector");
  std::printf("A CQVPVector8 keeps up to 7 items inside the object; it owns the array, not the items:\n");
  CQVPVector8 tracks;
  for (int i = 0; i < 5; ++i) tracks.AddObject(g_aTracks[i]);
  PrintVector("AddObject x5:", tracks);
  // Items are found by pointer, not by text. The order is now V1 V2 FX A1 A2 T1, six items, still
  // within the inline seven.
  tracks.InsertObject(g_aTracks[2], g_aTracks[5]);
  PrintVector("InsertObject(FX before A1):", tracks);
  tracks.CutObject(g_aTracks[1]);
  PrintVector("CutObject(V2):", tracks);
  tracks.DelObject(g_aTracks[0]);
  PrintVector("DelObject(V1):", tracks);
  const uint32_t index = tracks.GetIndex(g_aTracks[3]);
  std::printf("GetIndex(A2) = %u, FindObject(V2) = %d\n", index, tracks.FindObject(g_aTracks[1]));
  // Five added, one inserted and two removed leave FX A1 A2 T1. The index is checked by fetching
  // the item back through it.
  return tracks.GetObjectCount() == 4 && tracks.GetObjectW(index) == g_aTracks[3] &&
         tracks.FindObject(g_aTracks[1]) == 0;
}

bool DemoSourceList() {
  DemoHeading("Source list");
  std::printf("A CQVSrcList of three video clips, printed by Display on user 3, level 1:\n");
  CQVSrcList* list = CQVSrcList::Create();
  if (list == nullptr) return false;
  list->SetType(eQVTypeVideo);
  // The clips lie end to end: 0 + 250 = 250, and 250 + (4100 - 1200) = 3150.
  const tagQVSrc clips[] = {
      Clip(u"C:\\Media\\intro.avi", 0, 0, 250),
      Clip(u"C:\\Media\\interview.avi", 250, 1200, 4100),
      Clip(u"C:\\Media\\credits.avi", 3150, 0, 500),
  };
  bool ok = true;
  // AddSrc stands before && so that every clip is added even after one has failed.
  for (const tagQVSrc& clip : clips) ok = list->AddSrc(&clip) && ok;
  const uint32_t before = ChannelToStdout::TextsWritten();
  list->Display(3, 1);
  // Title, border, header, border, a row per clip and the closing border.
  ok = ok && ChannelToStdout::TextsWritten() - before == 5 + 3;
  const tagQVSrc* second = list->GetSrc(1);
  // Indexes start at 0, so 1 is the clip placed at 250 and 3 is one past the last, which must give
  // null.
  ok = ok && second != nullptr && second->TLPos == 250 && list->GetSrc(3) == nullptr;
  list->Destroy();
  return ok;
}

}  // namespace orbo
