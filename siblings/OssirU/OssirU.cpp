// The channel's entry points: activity query, wPrintf and the sink.
#include <OrboDaredi/OssirU.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/text16/Text16.h"
#include "siblings/OssirU/ActiveList.h"
#include "siblings/OssirU/Channel.h"
#include "siblings/OssirU/ChannelSwitches.h"

namespace {

// The module's lifetime as far as the channel is concerned. Constructed when
// the library loads, before any host code can print; destroyed when it
// unloads or the process exits, after the static objects of every module
// that was loaded after it (the host's included): then the texts still
// waiting are handed over, and the rules are freed so that a load and an
// unload leave nothing behind.
struct ModuleLifetime {
  ModuleLifetime() {
    ossiru::TheChannel();
    const char* value = std::getenv("OSSIRU_ACTIVE");
    if (value == nullptr) return;
    std::vector<ossiru::PairRange> ranges;
    std::vector<std::string> rejected;
    ossiru::ParseActiveList(value, ranges, rejected);
    for (const auto& range : ranges) ossiru::SetRange(range, true);
    for (const auto& item : rejected) {
      std::fprintf(stderr, "OssirU: ignoring malformed OSSIRU_ACTIVE item \"%s\"\n", item.c_str());
    }
  }
  ~ModuleLifetime() {
    ossiru::TheChannel().Close();
    ossiru::ReleaseRules();
  }
  ModuleLifetime(const ModuleLifetime&) = delete;
  ModuleLifetime& operator=(const ModuleLifetime&) = delete;
} g_moduleLifetime;

}  // namespace

int32_t Is_wPrintf_User_Level_Active(QVULONG user, QVULONG level) {
  return ossiru::IsActive(user, level) ? 1 : 0;
}

void wPrintf(QVULONG user, QVULONG level, QV_ELF_CONST QVWCHAR* format, ...) {
  if (format == nullptr) return;
  // On the stack up to 511 code units; a longer text moves to the heap whole.
  qvp::WideTextBuffer text;
  va_list args;
  va_start(args, format);
  try {
    qvp::WideFormatToV(text, format, args);
  } catch (const std::bad_alloc&) {
    // No exception of the channel's own reaches a host: the text is lost.
    va_end(args);
    ossiru::TheChannel().CountLost();
    return;
  }
  va_end(args);
  ossiru::TheChannel().Print(user, level, text.Terminated(), text.Count());
}

void OssirU_SetSink(OssirU_Sink sink, void* context) { ossiru::TheChannel().SetSink(sink, context); }

void OssirU_SetActive(uint32_t user, uint32_t level, int32_t active) {
  ossiru::SetRange(ossiru::PairRange{user, user, level, level}, active != 0);
}

int32_t OssirU_SetActiveRange(uint32_t userFirst, uint32_t userLast, uint32_t levelFirst, uint32_t levelLast,
                              int32_t active) {
  if (userFirst > userLast || levelFirst > levelLast) return 0;
  ossiru::SetRange(ossiru::PairRange{userFirst, userLast, levelFirst, levelLast}, active != 0);
  return 1;
}
