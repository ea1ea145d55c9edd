// The waiting texts: one allocation per text, node and text together.
#include "siblings/OssirU/PendingTexts.h"

#include <cstring>
#include <new>

#include "platform/Platform.h"

namespace ossiru {
namespace {

// The extra unit is the terminating zero: a text of 3 units takes the node plus 4 units. Append
// adds this size and Unlink subtracts it, so both must compute it alike.
std::size_t NodeBytes(std::size_t units) { return sizeof(PendingText) + (units + 1) * sizeof(QVWCHAR); }

}  // namespace

void ReleasePendingText(PendingText* text) {
  if (text == nullptr) return;
  // The node was built by placement new, so its destructor is run by hand before the memory goes
  // back.
  text->~PendingText();
  qvp::GlobalRelease(text);
}

bool PendingTexts::Append(uintptr_t thread, uint32_t user, uint32_t level, const QVWCHAR* text,
                          std::size_t units) {
  // Bounds units first, so that the size computed from it cannot wrap around.
  if (units >= kMaxBytes / sizeof(QVWCHAR)) return false;
  const std::size_t bytes = NodeBytes(units);
  // Subtracting keeps the test free of overflow, as m_bytes never exceeds kMaxBytes.
  if (bytes > kMaxBytes - m_bytes) return false;
  void* memory = qvp::GlobalAllocate(bytes);
  if (memory == nullptr) return false;
  PendingText* node = new (memory) PendingText{nullptr, thread, user, level, units};
  QVWCHAR* copy = reinterpret_cast<QVWCHAR*>(node + 1);
  if (units > 0) std::memcpy(copy, text, units * sizeof(QVWCHAR));
  copy[units] = QVWCHAR(0);
  if (m_pTail != nullptr) {
    m_pTail->next = node;
  } else {
    m_pHead = node;
  }
  m_pTail = node;
  ++m_count;
  m_bytes += bytes;
  return true;
}

// previous must be the node just before text, or null for the head; the caller then owns text.
PendingText* PendingTexts::Unlink(PendingText* previous, PendingText* text) {
  if (previous != nullptr) {
    previous->next = text->next;
  } else {
    m_pHead = text->next;
  }
  if (m_pTail == text) m_pTail = previous;
  text->next = nullptr;
  --m_count;
  m_bytes -= NodeBytes(text->units);
  return text;
}

PendingText* PendingTexts::TakeFirst() { return m_pHead != nullptr ? Unlink(nullptr, m_pHead) : nullptr; }

PendingText* PendingTexts::TakeFirstOf(uintptr_t thread) {
  PendingText* previous = nullptr;
  for (PendingText* text = m_pHead; text != nullptr; previous = text, text = text->next) {
    if (text->thread == thread) return Unlink(previous, text);
  }
  return nullptr;
}

std::size_t PendingTexts::Clear() {
  // Read before the loop, because each TakeFirst lowers m_count.
  const std::size_t dropped = m_count;
  while (PendingText* text = TakeFirst()) ReleasePendingText(text);
  return dropped;
}

}  // namespace ossiru
