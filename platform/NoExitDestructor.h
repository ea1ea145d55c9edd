// A static object built in place whose destructor no exit sequence runs.
// Internal.
//
// Static destructors run in the reverse order of construction across the
// whole process: a host's global object built before this module's objects
// (the module loaded later, or an object built on first use after the
// host's) is destroyed after them, and its destructor may still call the
// module. What such calls use is held here: it stays valid through the whole
// exit sequence. The holder itself is trivially destructible, so no
// exit-time destructor is registered for it; only a module entry that knows
// no caller can come any more ends the object, with Destroy. An object kept
// here should own no memory while idle, so that unloading the module loses
// nothing.
#ifndef ORBODAREDI_NOEXITDESTRUCTOR_H
#define ORBODAREDI_NOEXITDESTRUCTOR_H

#include <new>
#include <type_traits>
#include <utility>

namespace qvp {

template <typename T>
class NoExitDestructor {
 public:
  template <typename... Args>
  explicit NoExitDestructor(Args&&... args) {
    ::new (static_cast<void*>(m_aStorage)) T(std::forward<Args>(args)...);
  }
  NoExitDestructor(const NoExitDestructor&) = delete;
  NoExitDestructor& operator=(const NoExitDestructor&) = delete;

  T& operator*() { return *Get(); }
  T* operator->() { return Get(); }

  // Ends the object; nothing may use it afterwards.
  void Destroy() { Get()->~T(); }

 private:
  T* Get() { return std::launder(reinterpret_cast<T*>(m_aStorage)); }

  alignas(T) unsigned char m_aStorage[sizeof(T)];
};

static_assert(std::is_trivially_destructible<NoExitDestructor<std::pair<int, int>>>::value,
              "a holder whose destructor would run at exit");

}  // namespace qvp

#endif
