// Test support: the capturing sink and the time mask.
#include "tests/support/ChannelCapture.h"

#include <stdexcept>
#include <utility>

namespace orbotest {

// Records what the channel prints so that tests can compare it. The constructor registers Sink
// with this object as its context; each call then converts the text with Utf8, stores it under
// m_lock and may hand it to the hook, while the readers copy m_lines under the same lock.
// MaskTimes works on text already recorded, blotting out timings that differ from run to run.
ChannelCapture::ChannelCapture() { OssirU_SetSink(&ChannelCapture::Sink, this); }

ChannelCapture::~ChannelCapture() {
  OssirU_SetSink(nullptr, nullptr);
  // Pairs end up off whatever their state was before this capture.
  for (const auto& pair : m_activated) OssirU_SetActive(pair.first, pair.second, 0);
}

void ChannelCapture::Activate(uint32_t user, uint32_t level, bool on) {
  OssirU_SetActive(user, level, on ? 1 : 0);
  if (on) m_activated.emplace_back(user, level);
}

std::vector<ChannelLine> ChannelCapture::Lines() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_lines;
}

std::vector<std::string> ChannelCapture::Texts() const {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<std::string> texts;
  for (const auto& line : m_lines) texts.push_back(line.text);
  return texts;
}

std::string ChannelCapture::All() const {
  std::string all;
  // Texts() takes and releases m_lock itself; holding it here too would lock a non-recursive mutex
  // twice.
  for (const auto& text : Texts()) all += text;
  return all;
}

void ChannelCapture::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_lines.clear();
}

void ChannelCapture::ThrowOnCall(uint32_t n) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_throwCountdown = n;
}

void ChannelCapture::SetHook(std::function<void(const ChannelLine&)> hook) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_hook = std::move(hook);
}

void ChannelCapture::Sink(void* context, uint32_t user, uint32_t level, const QVWCHAR* text) {
  auto* self = static_cast<ChannelCapture*>(context);
  const ChannelLine line{user, level, Utf8(text)};
  std::function<void(const ChannelLine&)> hook;
  {
    std::lock_guard<std::mutex> hold(self->m_lock);
    // After ThrowOnCall(2) the next call counts 2 to 1 and is recorded; the one after reaches 0
    // and throws before it is stored. Zero then leaves the countdown off.
    if (self->m_throwCountdown != 0 && --self->m_throwCountdown == 0) {
      throw std::runtime_error("sink refuses this text");
    }
    self->m_lines.push_back(line);
    // Copied under the lock, so SetHook may replace m_hook while the copy runs. A nested call
    // leaves the copy empty, which stops recursion.
    if (!self->m_inHook) hook = self->m_hook;
  }
  // Without the capture's lock: the hook may print, and so re-enter here.
  if (!hook) return;
  self->m_inHook = true;
  try {
    hook(line);
  } catch (...) {
    // Left set, this flag would keep every later text from being hooked.
    self->m_inHook = false;
    throw;
  }
  self->m_inHook = false;
}

std::string MaskTimes(const std::string& text) {
  // A "%9.3lf" field: blanks, an optional sign, digits, a point and three
  // decimals, 9 columns in all. The whole field becomes 9 '#' (or as many as
  // the number is long, when it overflows the width), so columns stay put.
  auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  std::string out = text;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!digit(i) || (i > 0 && digit(i - 1))) {
      ++i;
      continue;
    }
    std::size_t point = i;
    while (digit(point)) ++point;
    // Exactly three decimals count: 1.234 matches, 1.2345 and 12 do not.
    if (point >= text.size() || text[point] != '.' || !digit(point + 1) || !digit(point + 2) ||
        !digit(point + 3) || digit(point + 4)) {
      i = point;
      continue;
    }
    const std::size_t stop = point + 4;
    // Widens leftwards to 9 columns: 1.234 takes up to four blanks, -1.234 up to three.
    std::size_t start = i;
    if (start > 0 && text[start - 1] == '-') --start;
    while (stop - start < 9 && start > 0 && text[start - 1] == ' ') --start;
    // Equal length keeps positions in text valid for out.
    out.replace(start, stop - start, std::string(stop - start, '#'));
    i = stop;
  }
  return out;
}

std::string Utf8(const QVWCHAR* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const QVWCHAR* p = text; *p != 0; ++p) {
    uint32_t c = static_cast<uint16_t>(*p);
    // Reading p[1] is within bounds, since at worst it is the terminator.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(p[1]) - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // An unpaired surrogate becomes the replacement character, and only that unit is consumed.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // 0xE9 becomes the bytes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace orbotest
