// Step timers: every run of every step as a line of an indented tree.
#include <OrboDaredi/OrboDaredi.h>

#include <string>
#include <vector>

static std::vector<std::basic_string<QVWCHAR>> g_lines;

static void Collect(void*, uint32_t, uint32_t, const QVWCHAR* text) { g_lines.emplace_back(text); }

int main() {
  OssirU_SetSink(Collect, nullptr);  // keep the channel's text instead of printing it
  OssirU_SetActive(2, 1, 1);
  {
    CQVMessStep project(2, 1, QV_T("Export::project"), QV_T(" demo"));
    for (uint32_t clip = 1; clip <= 2; ++clip) {
      // "left::right": left and right column; the number shows as [1], [2].
      CQVMessStep decode(2, 1, QV_T("Clip::decode"), QV_T(" video"), clip);
    }
  }
  OssirU_SetSink(nullptr, nullptr);
  // The outermost step first, then its children in the order they ran.
  return g_lines.size() == 3 && g_lines[0].find(QV_T("Export")) != std::basic_string<QVWCHAR>::npos ? 0 : 1;
}
