// The channel's entry points: activity query, wPrintf and the sink.
#include "OssirU.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ActiveList.h"
#include "ChannelSwitches.h"
#include "Platform.h"
#include "Text16.h"

namespace {

void DefaultSink(void*, uint32_t, uint32_t, const QVWCHAR* text) { qvp::WriteDebugText(text); }

struct SinkState {
  // Re-entrant: a sink may itself call wPrintf.
  std::recursive_mutex lock;
  OssirU_Sink sink = DefaultSink;
  void* context = nullptr;
};

SinkState& Sink() {
  static SinkState* state = new SinkState;  // outlives every static destructor
  return *state;
}

// Reads OSSIRU_ACTIVE once when the library loads.
struct ActiveFromEnvironment {
  ActiveFromEnvironment() {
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
} g_activeFromEnvironment;

}  // namespace

int32_t Is_wPrintf_User_Level_Active(uint32_t user, uint32_t level) {
  return ossiru::IsActive(user, level) ? 1 : 0;
}

void wPrintf(uint32_t user, uint32_t level, const QVWCHAR* format, ...) {
  if (format == nullptr) return;
  // On the stack up to 511 code units; a longer text moves to the heap whole.
  qvp::WideTextBuffer text;
  va_list args;
  va_start(args, format);
  try {
    qvp::WideFormatToV(text, format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  SinkState& state = Sink();
  std::lock_guard<std::recursive_mutex> hold(state.lock);
  state.sink(state.context, user, level, text.Terminated());
}

void OssirU_SetSink(OssirU_Sink sink, void* context) {
  SinkState& state = Sink();
  std::lock_guard<std::recursive_mutex> hold(state.lock);
  state.sink = sink != nullptr ? sink : DefaultSink;
  state.context = sink != nullptr ? context : nullptr;
}

void OssirU_SetActive(uint32_t user, uint32_t level, int32_t active) {
  ossiru::SetRange(ossiru::PairRange{user, user, level, level}, active != 0);
}

int32_t OssirU_SetActiveRange(uint32_t userFirst, uint32_t userLast, uint32_t levelFirst, uint32_t levelLast,
                              int32_t active) {
  if (userFirst > userLast || levelFirst > levelLast) return 0;
  ossiru::SetRange(ossiru::PairRange{userFirst, userLast, levelFirst, levelLast}, active != 0);
  return 1;
}
