// The texts that wait for the sink: a bounded first-in, first-out list that
// never throws, its nodes on the seam's global allocation.
#ifndef OSSIRU_PENDINGTEXTS_H
#define OSSIRU_PENDINGTEXTS_H

#include <cstddef>
#include <cstdint>

#include <OrboDaredi/QVTypes.h>

namespace ossiru {

// One text and the pair and thread that printed it; the text follows the node.
struct PendingText {
  PendingText* next;
  uintptr_t thread;
  uint32_t user;
  uint32_t level;
  std::size_t units;
  const QVWCHAR* Text() const { return reinterpret_cast<const QVWCHAR*>(this + 1); }
};

// Frees a text taken from the list (null does nothing).
void ReleasePendingText(PendingText* text);

// The list. Trivially destructible, so that it can live in static storage
// that is never torn down; Clear gives the memory back. Not thread-safe:
// its owner guards it.
class PendingTexts {
 public:
  // The texts waiting at once take at most this many bytes, nodes included.
  static constexpr std::size_t kMaxBytes = std::size_t(8) << 20;

  // Appends a copy of text (units code units, without its zero). False, with
  // nothing added, when the list is full or the memory cannot be had.
  bool Append(uintptr_t thread, uint32_t user, uint32_t level, const QVWCHAR* text, std::size_t units);
  // Takes the oldest text, or null.
  PendingText* TakeFirst();
  // Takes the oldest text of this thread, or null.
  PendingText* TakeFirstOf(uintptr_t thread);
  // Frees every text and gives their number.
  std::size_t Clear();

  std::size_t Count() const { return m_count; }
  std::size_t Bytes() const { return m_bytes; }
  bool Empty() const { return m_count == 0; }

 private:
  PendingText* Unlink(PendingText* previous, PendingText* text);

  PendingText* m_pHead = nullptr;
  PendingText* m_pTail = nullptr;
  std::size_t m_count = 0;
  std::size_t m_bytes = 0;
};

}  // namespace ossiru

#endif
