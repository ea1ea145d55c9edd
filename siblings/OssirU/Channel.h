// The hand-over of texts to the sink: one thread in the sink at a time, in
// each thread's order, with bounded waits and bounded memory.
#ifndef OSSIRU_CHANNEL_H
#define OSSIRU_CHANNEL_H

#include <cstddef>
#include <cstdint>

#include <OrboDaredi/OssirU.h>
#include "platform/Platform.h"
#include "siblings/OssirU/PendingTexts.h"

namespace ossiru {

// A thread that finds the sink busy waits for its turn, as on a blocking
// channel, for as long as the sink makes progress (a sink call returns or
// the sink passes to the next thread). When a whole patience passes
// without progress, the thread in the sink may be waiting for the caller
// (a timer's report holds a lock that the sink wants, say): the text is
// then queued and the call returns, and the thread in the sink hands it
// over. The thread that takes the sink hands over its own queued texts
// first, then its text, then the texts that were waiting for it; a
// nested text (printed by a sink on its own thread) goes to the sink at
// once, behind its thread's queued texts. So every text of a thread
// reaches the sink after every text the thread printed before it. A
// waiting thread is overtaken a bounded number of times, so no call waits
// for more than a bounded number of other threads' texts.
//
// Lives in static storage that is never torn down (its destructor is
// trivial): a thread still in a sink during exit can come back to it.
// Close hands over what still waits when the process exits or the library
// unloads.
class Channel {
 public:
  // Without a text waiting, a thread waits this long for progress of the
  // sink before it queues its text.
  static constexpr uint32_t kPatienceMilliseconds = 20;
  // With this many bytes queued, a thread waits longer before it queues
  // one more: a sink stuck for long slows its producers down to a trickle.
  static constexpr std::size_t kQueueAtOnceBytes = PendingTexts::kMaxBytes / 2;
  static constexpr uint32_t kLongPatienceMilliseconds = 1000;
  // A thread that comes to a free sink takes it even when others wait for
  // it (the thread that just let go, printing again, needs no wake-up), but
  // the first of them only this often: then the sink passes to it.
  static constexpr uint32_t kMaxOvertaken = 16;

  Channel();

  // Hands one text of the calling thread to the sink, or queues it (see above).
  // An exception of the sink for this text reaches the caller when the
  // caller hands it over itself.
  void Print(uint32_t user, uint32_t level, const QVWCHAR* text, std::size_t units);
  // Replaces the sink once no other thread is in it; from a sink, at once.
  void SetSink(OssirU_Sink sink, void* context);
  // Counts a text that could not even be formatted.
  void CountLost();
  // At exit or unload: hands over every queued text (waiting for a sink in
  // use while it makes progress), then drops the rest with a count on the
  // debug output. Later texts are handed over or dropped, never queued.
  void Close();

 private:
  struct Waiter {
    uintptr_t thread;
    Waiter* next;
    bool granted;
    uint32_t overtaken;  // times another thread took the sink before it
  };
  class Held;
  class Unheld;
  class SinkCall;
  class Holding;

  bool TakeTurn(uintptr_t me, uint32_t patience, bool trustStuck);
  void Remove(Waiter* waiter);
  void HandOn();
  void CallSink(uint32_t user, uint32_t level, const QVWCHAR* text);
  void DeliverQueued(PendingText* text);
  void HandOverOwnQueued(uintptr_t me);
  void HandOverOwnText();
  void HandOverOthers();
  void ReportLost();

  alignas(qvp::kLockAlign) unsigned char m_aPoint[qvp::kWaitPointBytes];
  uintptr_t m_holder = 0;  // the thread in the sink (or about to be), 0 when free
  uint32_t m_depth = 0;    // sink calls in progress on the holder's thread
  uint64_t m_progress = 0;  // sink calls returned and turns passed on
  bool m_stuck = false;     // no progress was seen for a whole patience...
  uint64_t m_stuckAt = 0;   // ...while m_progress had this value
  bool m_closed = false;
  Waiter* m_pFirst = nullptr;
  Waiter* m_pLast = nullptr;
  PendingTexts m_queue;
  uint64_t m_lost = 0;
  uint64_t m_lostReported = 0;
  OssirU_Sink m_sink;
  void* m_context = nullptr;
  // The holder's own text while its queued texts go first: a text that a
  // sink prints meanwhile on that thread comes after it.
  const QVWCHAR* m_pOwnText = nullptr;
  uint32_t m_ownUser = 0;
  uint32_t m_ownLevel = 0;
};

// The one channel of the module.
Channel& TheChannel();

}  // namespace ossiru

#endif
