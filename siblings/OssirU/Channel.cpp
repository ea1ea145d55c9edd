// The hand-over of texts to the sink (see Channel.h for the rules).
#include "siblings/OssirU/Channel.h"

#include <new>
#include <type_traits>

#include "platform/ForcedUnwind.h"
#include "platform/text16/Text16.h"

namespace ossiru {
namespace {

void DefaultSink(void*, uint32_t, uint32_t, const QVWCHAR* text) { qvp::WriteDebugText(text); }

double MillisecondsSince(uint64_t start) { return qvp::TicksToMilliseconds(qvp::MonotonicTicks() - start); }

}  // namespace

static_assert(std::is_trivially_destructible<Channel>::value, "the channel must outlive every caller");

// Holds the channel's wait point for one scope.
class Channel::Held {
 public:
  explicit Held(Channel& c) : m_rChannel(c) { qvp::WaitPointHold(m_rChannel.m_aPoint); }
  ~Held() { qvp::WaitPointRelease(m_rChannel.m_aPoint); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  Channel& m_rChannel;
};

// Lets go of the wait point for one scope (a sink call), and holds it again
// also when an exception leaves the scope.
class Channel::Unheld {
 public:
  explicit Unheld(Channel& c) : m_rChannel(c) { qvp::WaitPointRelease(m_rChannel.m_aPoint); }
  ~Unheld() { qvp::WaitPointHold(m_rChannel.m_aPoint); }
  Unheld(const Unheld&) = delete;
  Unheld& operator=(const Unheld&) = delete;

 private:
  Channel& m_rChannel;
};

// One sink call in progress on the holder's thread; its end is progress.
class Channel::SinkCall {
 public:
  explicit SinkCall(Channel& c) : m_rChannel(c) { ++m_rChannel.m_depth; }
  ~SinkCall() {
    --m_rChannel.m_depth;
    ++m_rChannel.m_progress;
  }
  SinkCall(const SinkCall&) = delete;
  SinkCall& operator=(const SinkCall&) = delete;

 private:
  Channel& m_rChannel;
};

// The outermost hold of the sink by one thread: when it ends, normally or
// by an exception (a forced unwind included), the sink passes to the next
// waiting thread, which also takes over the texts still queued.
class Channel::Holding {
 public:
  explicit Holding(Channel& c) : m_rChannel(c) {}
  ~Holding() { m_rChannel.HandOn(); }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;

 private:
  Channel& m_rChannel;
};

Channel::Channel() : m_sink(DefaultSink) { qvp::WaitPointCreate(m_aPoint); }

Channel& TheChannel() {
  // Constructed at the first use; being trivially destructible, it is never
  // torn down, so a call during exit still finds it.
  static Channel channel;
  return channel;
}

// Waits (holding the wait point) until the sink is this thread's, or until a
// whole patience passes without progress; then gives false.
bool Channel::TakeTurn(uintptr_t me, uint32_t patience, bool trustStuck) {
  if (m_holder == 0 && (m_pFirst == nullptr || m_pFirst->overtaken < kMaxOvertaken)) {
    if (m_pFirst != nullptr) ++m_pFirst->overtaken;
    m_holder = me;
    return true;
  }
  // The holder made no progress since another thread gave up on it: no
  // point in waiting again while the queue has room to spare.
  if (trustStuck && m_stuck && m_stuckAt == m_progress && m_queue.Bytes() < kQueueAtOnceBytes) return false;
  Waiter waiter{me, nullptr, false, 0};
  if (m_pLast != nullptr) {
    m_pLast->next = &waiter;
  } else {
    m_pFirst = &waiter;
  }
  m_pLast = &waiter;
  uint64_t seen = m_progress;
  uint64_t since = qvp::MonotonicTicks();
  for (;;) {
    const double waited = MillisecondsSince(since);
    if (waited < patience) qvp::WaitPointWait(m_aPoint, patience - static_cast<uint32_t>(waited));
    if (waiter.granted) return true;  // HandOn made this thread the holder
    if (m_holder == 0 && m_pFirst == &waiter) {
      Remove(&waiter);
      m_holder = me;
      return true;
    }
    if (m_progress != seen) {
      seen = m_progress;
      since = qvp::MonotonicTicks();
    } else if (MillisecondsSince(since) >= patience) {
      Remove(&waiter);
      m_stuck = true;
      m_stuckAt = m_progress;
      return false;
    }
  }
}

void Channel::Remove(Waiter* waiter) {
  Waiter* previous = nullptr;
  for (Waiter* w = m_pFirst; w != nullptr; previous = w, w = w->next) {
    if (w != waiter) continue;
    if (previous != nullptr) {
      previous->next = w->next;
    } else {
      m_pFirst = w->next;
    }
    if (m_pLast == w) m_pLast = previous;
    return;
  }
}

void Channel::HandOn() {
  ++m_progress;
  if (m_pFirst == nullptr || m_pFirst->overtaken < kMaxOvertaken) {
    // Free for whoever comes first; the first waiter is woken to try.
    m_holder = 0;
    if (m_pFirst != nullptr) {
      qvp::WaitPointWakeAll(m_aPoint);
    } else {
      ReportLost();
    }
    return;
  }
  Waiter* next = m_pFirst;
  m_pFirst = next->next;
  if (m_pFirst == nullptr) m_pLast = nullptr;
  next->granted = true;
  m_holder = next->thread;
  qvp::WaitPointWakeAll(m_aPoint);
}

void Channel::CallSink(uint32_t user, uint32_t level, const QVWCHAR* text) {
  const OssirU_Sink sink = m_sink;
  void* const context = m_context;
  SinkCall call(*this);
  Unheld unheld(*this);
  sink(context, user, level, text);
}

// A queued text's caller has returned: an exception of the sink for it has
// no one to go to and is dropped. A forced unwind passes on, and Holding
// hands the rest of the queue on.
void Channel::DeliverQueued(PendingText* text) {
  struct Release {
    ~Release() { ReleasePendingText(text); }
    PendingText* text;
  } release{text};
  qvp::CallDroppingExceptions([&] { CallSink(text->user, text->level, text->Text()); });
}

void Channel::HandOverOwnQueued(uintptr_t me) {
  if (m_queue.Empty()) return;
  while (PendingText* text = m_queue.TakeFirstOf(me)) DeliverQueued(text);
}

// The holder's own text, when a sink prints on its thread before it went:
// handed over first, nested; its caller is up this thread's stack, inside
// a sink call for an older text, so an exception for it is dropped.
void Channel::HandOverOwnText() {
  const QVWCHAR* text = m_pOwnText;
  if (text == nullptr) return;
  m_pOwnText = nullptr;
  qvp::CallDroppingExceptions([&] { CallSink(m_ownUser, m_ownLevel, text); });
}

// The texts of other threads that wait now, oldest first; more rounds only
// while no thread waits for the sink (the next holder takes over the rest),
// so a holder hands over a bounded number of texts that are not its own.
void Channel::HandOverOthers() {
  while (!m_queue.Empty()) {
    for (std::size_t n = m_queue.Count(); n > 0; --n) {
      PendingText* text = m_queue.TakeFirst();
      if (text == nullptr) break;
      DeliverQueued(text);
    }
    if (m_pFirst != nullptr) return;
  }
}

void Channel::ReportLost() {
  if (m_lost == m_lostReported) return;
  QVWCHAR note[160];
  qvp::WideFormat(note, sizeof note / sizeof note[0],
                  QV_T("OssirU: %llu texts could not be delivered and were dropped (%llu in all)\n"),
                  static_cast<unsigned long long>(m_lost - m_lostReported), static_cast<unsigned long long>(m_lost));
  m_lostReported = m_lost;
  qvp::WriteDebugText(note);
}

void Channel::CountLost() {
  Held held(*this);
  ++m_lost;
  if (m_holder == 0) ReportLost();
}

void Channel::Print(uint32_t user, uint32_t level, const QVWCHAR* text, std::size_t units) {
  const uintptr_t me = qvp::CurrentThreadIdentity();
  Held held(*this);
  if (m_holder == me) {
    // A sink of this thread prints: at once, as a nested call, behind this
    // thread's queued texts; its exception goes to its caller in the sink.
    HandOverOwnQueued(me);
    HandOverOwnText();
    CallSink(user, level, text);
    return;
  }
  const uint32_t patience = m_queue.Bytes() < kQueueAtOnceBytes ? kPatienceMilliseconds : kLongPatienceMilliseconds;
  if (!TakeTurn(me, patience, true)) {
    if (!m_closed && m_queue.Append(me, user, level, text, units)) return;
    // No room, no memory, or no one left to hand it over: it is delivered
    // if the sink comes free after a long patience, else it is lost.
    if (!TakeTurn(me, kLongPatienceMilliseconds, false)) {
      ++m_lost;
      if (m_closed) ReportLost();
      return;
    }
  }
  // Whatever leaves this scope (the sink's exception for this text, a
  // forced unwind), Holding passes the sink on with the rest of the queue.
  Holding holding(*this);
  if (!m_queue.Empty()) {
    m_pOwnText = text;
    m_ownUser = user;
    m_ownLevel = level;
    struct Forget {
      ~Forget() { c.m_pOwnText = nullptr; }
      Channel& c;
    } forget{*this};
    HandOverOwnQueued(me);
    if (m_pOwnText == nullptr) {
      // Handed over already, nested in a sink call for an older text.
      HandOverOthers();
      return;
    }
    m_pOwnText = nullptr;
  }
  CallSink(user, level, text);
  HandOverOthers();
}

void Channel::SetSink(OssirU_Sink sink, void* context) {
  const uintptr_t me = qvp::CurrentThreadIdentity();
  Held held(*this);
  if (m_holder != me) {
    // Waits for as long as another thread is in the sink.
    while (!TakeTurn(me, kLongPatienceMilliseconds, false)) {
    }
    Holding holding(*this);
    m_sink = sink != nullptr ? sink : DefaultSink;
    m_context = sink != nullptr ? context : nullptr;
    // Texts still waiting go to the new sink.
    HandOverOwnQueued(me);
    HandOverOthers();
    return;
  }
  m_sink = sink != nullptr ? sink : DefaultSink;
  m_context = sink != nullptr ? context : nullptr;
}

void Channel::Close() {
  const uintptr_t me = qvp::CurrentThreadIdentity();
  // The wait point is held only for a few loads and stores, unless a thread
  // ended inside them (on Windows, the process's other threads are gone
  // before the library detaches): then give up after a while.
  const uint64_t start = qvp::MonotonicTicks();
  while (!qvp::WaitPointTryHold(m_aPoint)) {
    if (MillisecondsSince(start) >= kLongPatienceMilliseconds) return;
  }
  struct Release {
    ~Release() { qvp::WaitPointRelease(c.m_aPoint); }
    Channel& c;
  } release{*this};
  if (m_holder != me) {
    while (!m_queue.Empty() && TakeTurn(me, kLongPatienceMilliseconds, false)) {
      Holding holding(*this);
      HandOverOwnQueued(me);
      HandOverOthers();
    }
  }
  m_lost += m_queue.Clear();
  m_closed = true;
  ReportLost();
}

}  // namespace ossiru
