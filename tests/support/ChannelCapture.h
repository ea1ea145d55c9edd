// Test support: captures what the channel receives, and switches pairs on
// for one test only.
#ifndef ORBO_TESTS_CHANNELCAPTURE_H
#define ORBO_TESTS_CHANNELCAPTURE_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <OrboDaredi/OssirU.h>

namespace orbotest {

// One wPrintf call as the sink saw it, the text as UTF-8.
struct ChannelLine {
  uint32_t user;
  uint32_t level;
  std::string text;
};

// Installs itself as the channel's sink for its lifetime and records every
// call; switches off again every pair it switched on.
class ChannelCapture {
 public:
  ChannelCapture();
  ~ChannelCapture();
  ChannelCapture(const ChannelCapture&) = delete;
  ChannelCapture& operator=(const ChannelCapture&) = delete;

  // Switches the pair on (or off) until this capture ends.
  void Activate(uint32_t user, uint32_t level, bool on = true);

  // Every call so far, in order.
  std::vector<ChannelLine> Lines() const;
  // The texts of every call so far, in order.
  std::vector<std::string> Texts() const;
  // All texts joined.
  std::string All() const;
  void Clear();

  // Makes the sink throw std::runtime_error on the n-th call from now (1 = next); 0 never.
  void ThrowOnCall(uint32_t n);

  // From inside the sink, after recording a text, runs hook on it: a host's
  // sink that calls back into the library. Texts that arrive while the hook
  // runs are recorded but not hooked. Null removes the hook.
  void SetHook(std::function<void(const ChannelLine&)> hook);

 private:
  static void Sink(void* context, uint32_t user, uint32_t level, const QVWCHAR* text);

  mutable std::mutex m_lock;
  std::vector<ChannelLine> m_lines;
  std::vector<std::pair<uint32_t, uint32_t>> m_activated;
  uint32_t m_throwCountdown = 0;
  std::function<void(const ChannelLine&)> m_hook;
  // Only the thread in the sink touches it: the channel calls one sink at a time.
  bool m_inHook = false;
};

// The text with every time field of "%9.3lf" replaced by as many '#' as it
// has columns (9 unless the number is wider), so that columns stay put.
std::string MaskTimes(const std::string& text);

// UTF-8 of a 16-bit string.
std::string Utf8(const QVWCHAR* text);

}  // namespace orbotest

#endif
