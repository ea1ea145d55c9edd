// The channel's entry points: activity query, wPrintf and the sink.
#include <OrboDaredi/OssirU.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/Platform.h"
#include "platform/text16/Text16.h"
#include "siblings/OssirU/ActiveList.h"
#include "siblings/OssirU/ChannelSwitches.h"

namespace {

void DefaultSink(void*, uint32_t, uint32_t, const QVWCHAR* text) { qvp::WriteDebugText(text); }

// A text that waits for the thread that is handing texts to the sink.
struct Pending {
  uint32_t user;
  uint32_t level;
  qvp::WideString text;
  Pending* next;
};

// The sink is called by one thread at a time, the holder of `delivery`.
// No thread ever waits for the holder inside wPrintf: a caller that finds
// the sink busy on another thread leaves its text in the queue, and the
// holder hands it over before it lets go. So a sink may call anything that
// prints (a timer whose report waits for a lock that a printing thread
// holds, say) in any interleaving without a cycle of waits. Only
// OssirU_SetSink waits for the holder, and the library never calls it.
struct Channel {
  qvp::ReentrantLock delivery;
  // Sink calls in progress on the holder's thread; only the holder touches it.
  uint32_t depth = 0;
  OssirU_Sink sink = DefaultSink;  // read and written by the holder
  void* context = nullptr;
  // Guards the queue only; held for a few loads and stores, never across a call.
  qvp::ReentrantLock queueLock;
  Pending* head = nullptr;
  Pending* tail = nullptr;
  // Texts in the queue, changed under queueLock: an empty queue, the usual
  // case, is seen without taking the lock.
  std::atomic<uint32_t> queued{0};
};

Channel& TheChannel() {
  static Channel* channel = new Channel;  // outlives every static destructor
  return *channel;
}

void Enqueue(Channel& c, Pending* item) {
  c.queueLock.Acquire();
  item->next = nullptr;
  if (c.tail != nullptr) {
    c.tail->next = item;
  } else {
    c.head = item;
  }
  c.tail = item;
  c.queued.fetch_add(1);
  c.queueLock.Release();
}

Pending* Dequeue(Channel& c) {
  if (c.queued.load() == 0) return nullptr;
  c.queueLock.Acquire();
  Pending* item = c.head;
  if (item != nullptr) {
    c.head = item->next;
    if (c.head == nullptr) c.tail = nullptr;
    c.queued.fetch_sub(1);
  }
  c.queueLock.Release();
  return item;
}

// One sink call by the holder; depth tells a nested wPrintf that it runs
// inside a sink of this thread.
void CallSink(Channel& c, uint32_t user, uint32_t level, const QVWCHAR* text) {
  struct Depth {
    explicit Depth(Channel& channel) : c(channel) { ++c.depth; }
    ~Depth() { --c.depth; }
    Channel& c;
  } inSink(c);
  c.sink(c.context, user, level, text);
}

// Hands every queued text to the sink. Their callers have returned, so an
// exception of the sink has no one to go to and is dropped.
void DrainQueue(Channel& c) {
  while (Pending* item = Dequeue(c)) {
    try {
      CallSink(c, item->user, item->level, item->text.c_str());
    } catch (...) {
    }
    delete item;
  }
}

// Lets go of the outermost hold. A text queued while this thread held the
// sink was left for it (its caller's attempt to take over failed), so look
// at the queue after the release, and take the sink back to drain it unless
// another thread has taken it meanwhile (then that one drains it).
void ReleaseAndDrain(Channel& c) {
  for (;;) {
    c.delivery.Release();
    // A read-modify-write, like the enqueueing's increment that comes before
    // its caller's attempt to take the sink: of the two, the later one sees
    // the earlier (this one the text, or that caller this release).
    if (c.queued.fetch_add(0) == 0 || !c.delivery.TryAcquire()) return;
    DrainQueue(c);
  }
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
  Channel& c = TheChannel();
  if (c.delivery.TryAcquire()) {
    if (c.depth != 0) {
      // A sink of this thread prints: its text goes to the sink at once, as
      // a nested call, and the outer call goes on with the queue afterwards.
      struct Hold {
        ~Hold() { c.delivery.Release(); }
        Channel& c;
      } hold{c};
      CallSink(c, user, level, text.Terminated());
      return;
    }
    // Texts queued before this one go first; the sink's exception for this
    // text reaches this caller once the queue is empty and the sink free.
    DrainQueue(c);
    try {
      CallSink(c, user, level, text.Terminated());
    } catch (...) {
      ReleaseAndDrain(c);
      throw;
    }
    ReleaseAndDrain(c);
    return;
  }
  // Another thread is in the sink: leave the text to it.
  Enqueue(c, new Pending{user, level, qvp::WideString(text.Terminated(), text.Count()), nullptr});
  // Unless it let go in the meantime: then nobody else may see the text.
  if (c.delivery.TryAcquire()) {
    DrainQueue(c);
    ReleaseAndDrain(c);
  }
}

void OssirU_SetSink(OssirU_Sink sink, void* context) {
  Channel& c = TheChannel();
  c.delivery.Acquire();
  c.sink = sink != nullptr ? sink : DefaultSink;
  c.context = sink != nullptr ? context : nullptr;
  if (c.depth != 0) {
    // Called from a sink: the outer call drains the queue.
    c.delivery.Release();
    return;
  }
  // Texts left here while this thread held the sink are handed over now.
  ReleaseAndDrain(c);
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
