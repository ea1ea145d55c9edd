// The demo's timing sections: aggregated timers and step timers, each on a
// channel pair of its own that the host switches on first.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>

#include "ChannelToStdout.h"
#include "Demo.h"

namespace orbo {

bool DemoAggregatedTimers() {
  DemoHeading("Aggregated timers");
  std::printf("Nested CQVMess timers on user 1, level 1; the report prints when the outermost stops:\n");
  OssirU_SetActive(1, 1, 1);
  const uint32_t before = ChannelToStdout::TextsWritten();
  {
    CQVMess outer(1, 1, u"Render", u"frame");
    for (int i = 0; i < 3; ++i) {
      CQVMess decode(1, 1, u"Decode", u"video");
      DemoWork(200000);
    }
    CQVMess* mix = StartCQVMess(1, 1, u"Mix", u"audio");
    DemoWork(100000);
    StopCQVMess(mix);
  }
  // A header, the outermost pair and the two inner pairs.
  return ChannelToStdout::TextsWritten() - before == 4;
}

bool DemoStepTimers() {
  DemoHeading("Step timers");
  std::printf("Nested CQVMessStep timers on user 2, level 1; every run is a line of the tree, and a\n"
              "name \"left::right\" fills both columns, the step's number in brackets:\n");
  OssirU_SetActive(2, 1, 1);
  const uint32_t before = ChannelToStdout::TextsWritten();
  {
    CQVMessStep project(2, 1, u"Export::project", u" demo.prj");
    for (uint32_t clip = 1; clip <= 2; ++clip) {
      CQVMessStep decode(2, 1, u"Clip::decode", u" video", clip);
      DemoWork(100000);
      CQVMessStep* mix = CQVMessStep::Start(2, 1, u"Clip::mix", u" audio", clip);
      DemoWork(50000);
      CQVMessStep::Stop(mix);
    }
  }
  // One line per step: the project, two decodes and two mixes.
  return ChannelToStdout::TextsWritten() - before == 5;
}

}  // namespace orbo
