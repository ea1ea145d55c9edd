// orbo: a host of the library that shows its services at work.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>
#include <cstring>

namespace {

void Work(int rounds) {
  volatile unsigned sink = 0;
  for (int i = 0; i < rounds; ++i) sink = sink + static_cast<unsigned>(i) * 2654435761u;
}

// Times a few nested sections on user 1, level 1, and lets the report print
// when the outermost one stops.
void DemoAggregatedTimers() {
  std::fputs("== Aggregated timers ==\n", stderr);
  OssirU_SetActive(1, 1, 1);
  {
    CQVMess outer(1, 1, u"Render", u"frame");
    for (int i = 0; i < 3; ++i) {
      CQVMess decode(1, 1, u"Decode", u"video");
      Work(200000);
    }
    CQVMess* mix = StartCQVMess(1, 1, u"Mix", u"audio");
    Work(100000);
    StopCQVMess(mix);
  }
}

int Demo() {
  DemoAggregatedTimers();
  return 0;
}

void Usage() { std::fputs("usage: orbo demo\n", stderr); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "demo") == 0) return Demo();
  Usage();
  return 2;
}
