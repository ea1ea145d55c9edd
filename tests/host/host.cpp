// A host of the installed library: switches a channel on, times nested
// sections and checks the report that reaches its sink.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> g_lines;

void Collect(void*, uint32_t, uint32_t, const QVWCHAR* text) { g_lines.emplace_back(text); }

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

int main() {
  OssirU_SetSink(Collect, nullptr);
  OssirU_SetActive(5, 2, 1);
  {
    CQVMess outer(5, 2, u"Host", u"outer");
    for (int i = 0; i < 2; ++i) CQVMess inner(5, 2, u"Host", u"inner");
    StopCQVMess(StartCQVMess(5, 2, u"Plain", u"named"));
  }
  OssirU_SetSink(nullptr, nullptr);
  const bool ok = g_lines.size() == 4 && StartsWith(g_lines[0], u"CQVMess----") &&
                  StartsWith(g_lines[1], u"Host                                       - outer ") &&
                  StartsWith(g_lines[2], u"                                     Plain - named ") &&
                  StartsWith(g_lines[3], u"                                      Host - inner ") &&
                  g_lines[1].size() == 127;
  std::printf("host saw %zu report lines: %s\n", g_lines.size(), ok ? "as expected" : "WRONG");
  return ok ? 0 : 1;
}
