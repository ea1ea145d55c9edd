// The source list: the clip sources of a timeline, printed as a table.
#include <OrboDaredi/OrboDaredi.h>

int main() {
  CQVSrcList* list = CQVSrcList::Create();  // lists live on the heap only
  if (list == nullptr) return 1;
  list->SetType(eQVTypeVideo);

  tagQVSrc clip{};
  const QVWCHAR name[] = QV_T("C:\\Media\\intro.avi");
  for (int i = 0; name[i] != 0; ++i) clip.File[i] = name[i];
  clip.MarkOut = clip.ClipOut = clip.SliceDur = 250;
  list->AddSrc(&clip);  // the list stores its own copy
  clip.TLPos = 250;
  list->AddSrc(&clip);

  list->GetSrc(1)->MarkIn = 10;  // records are changed in place
  OssirU_SetActive(3, 1, 1);
  list->Display(3, 1);  // the table, on standard error by default
  const bool ok = list->GetSrc(2) == nullptr && list->DeleteSrc(0) && list->GetSrc(0)->MarkIn == 10;
  list->Destroy();  // frees every record and the list
  return ok ? 0 : 1;
}
