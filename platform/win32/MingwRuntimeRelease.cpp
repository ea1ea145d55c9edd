// Linked into each DLL of the mingw lane. Those DLLs link libstdc++
// statically, so each holds its own emergency pool for exception objects
// (about 19 KB on 32-bit x86), which libstdc++ allocates when the DLL loads
// and gives back only when asked to (__gnu_cxx::__freeres, the hook that it
// provides for leak checkers): without this, every load and unload of the
// DLL by a host would lose the pool. It is given back as the DLL's very last
// act: the object below is built before every other static object of the
// DLL (init_priority 101, the first that a program may use), so its
// destructor runs after theirs, and no static destructor of the DLL can
// throw after it. (Destructor functions would run before them.)
#include <cstddef>  // defines __GLIBCXX__ for libstdc++

#if defined(__MINGW32__) && defined(__GLIBCXX__)

namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx

namespace {

struct EmergencyPoolRelease {
  EmergencyPoolRelease() = default;
  EmergencyPoolRelease(const EmergencyPoolRelease&) = delete;
  EmergencyPoolRelease& operator=(const EmergencyPoolRelease&) = delete;
  ~EmergencyPoolRelease() { __gnu_cxx::__freeres(); }
};

__attribute__((init_priority(101))) EmergencyPoolRelease g_emergencyPoolRelease;

}  // namespace

#endif
