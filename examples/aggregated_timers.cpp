// Aggregated timers: how often a section ran, and its shortest, longest,
// average and total time, reported when the outermost timer stops.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>

int main() {
  OssirU_SetActive(1, 1, 1);  // every channel pair starts off
  {
    CQVMess frame(1, 1, QV_T("Render"), QV_T("frame"));
    for (int i = 0; i < 3; ++i) {
      CQVMess decode(1, 1, QV_T("Decode"), QV_T("video"));  // one record, count 3
    }
    CQVMess* mix = StartCQVMess(1, 1, QV_T("Mix"), QV_T("audio"));  // for callers without C++
    StopCQVMess(mix);
  }  // here the report goes to the channel: standard error by default
  std::puts("aggregated timers: report printed");
  return 0;
}
