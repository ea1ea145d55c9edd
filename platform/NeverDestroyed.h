// A static object that is built in place and never destroyed. Internal.
//
// Static destructors run in the reverse order of construction across the
// whole process: a host's global object built before this module's objects
// (the module loaded later, or an object built on first use after the
// host's) is destroyed after them, and its destructor may still call the
// module. What such calls use is held here: it stays valid through the whole
// exit sequence, since nothing ever ends its lifetime. The holder itself is
// trivially destructible, so no exit-time destructor is registered for it.
// An object kept here should own no memory while idle, so that unloading
// the module loses nothing.
#ifndef ORBODAREDI_NEVERDESTROYED_H
#define ORBODAREDI_NEVERDESTROYED_H

#include <new>
#include <type_traits>
#include <utility>

namespace qvp {

template <typename T>
class NeverDestroyed {
 public:
  template <typename... Args>
  explicit NeverDestroyed(Args&&... args) {
    ::new (static_cast<void*>(m_aStorage)) T(std::forward<Args>(args)...);
  }
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  T& operator*() { return *Get(); }
  T* operator->() { return Get(); }

 private:
  T* Get() { return std::launder(reinterpret_cast<T*>(m_aStorage)); }

  alignas(T) unsigned char m_aStorage[sizeof(T)];
};

static_assert(std::is_trivially_destructible<NeverDestroyed<std::pair<int, int>>>::value,
              "a holder whose destructor would run at exit");

}  // namespace qvp

#endif
