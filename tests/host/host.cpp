// A host of the installed library: switches a channel on, times nested
// sections and checks the report that reaches its sink.
#include <OrboDaredi/OrboDaredi.h>

// The package's include root is the only way in: no header of the library
// or its siblings is reachable by its bare name.
#if __has_include(<QVTypes.h>) || __has_include(<zadavud.h>) || __has_include(<OssirU.h>) || \
    __has_include(<CQVMess.h>) || __has_include(<OrboDarediExport.h>)
#error "a header of the package is reachable outside <OrboDaredi/...>"
#endif

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::basic_string<QVWCHAR>> g_lines;

void Collect(void*, uint32_t, uint32_t, const QVWCHAR* text) { g_lines.emplace_back(text); }

bool StartsWith(const std::basic_string<QVWCHAR>& text, const std::basic_string<QVWCHAR>& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

int main() {
  OssirU_SetSink(Collect, nullptr);
  OssirU_SetActive(5, 2, 1);
  {
    CQVMess outer(5, 2, QV_T("Host"), QV_T("outer"));
    for (int i = 0; i < 2; ++i) CQVMess inner(5, 2, QV_T("Host"), QV_T("inner"));
    StopCQVMess(StartCQVMess(5, 2, QV_T("Plain"), QV_T("named")));
  }
  OssirU_SetSink(nullptr, nullptr);
  const bool ok = g_lines.size() == 4 && StartsWith(g_lines[0], QV_T("CQVMess----")) &&
                  StartsWith(g_lines[1], QV_T("Host                                       - outer ")) &&
                  StartsWith(g_lines[2], QV_T("                                     Plain - named ")) &&
                  StartsWith(g_lines[3], QV_T("                                      Host - inner ")) &&
                  g_lines[1].size() == 127;
  std::printf("host saw %zu report lines: %s\n", g_lines.size(), ok ? "as expected" : "WRONG");
  return ok ? 0 : 1;
}
