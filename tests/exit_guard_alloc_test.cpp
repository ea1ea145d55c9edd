// A host whose static object allocates and frees guarded blocks from its
// destructor, after main has returned. Built twice: linked to the shared
// library (whose objects are then built before the host's), and loading it
// (dlopen, LoadLibrary) after the host's object was built. On POSIX the
// loaded library's own static destructors then run before the host's. On
// Windows a DLL detaches only after the program's exit list has run, so in
// both builds the host's destructor runs while the library is still
// attached. In all of them, the exit-time blocks must work and every freed
// block must really be unmapped; under ASan and valgrind nothing may be
// used after its destruction or leak.
// Exit status 0 when all held, 1 with a message otherwise.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <OrboDaredi/CQVGallog.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#ifdef ORBO_SHARED_LIBRARY_PATH
#include <dlfcn.h>
#endif
#endif

namespace {

typedef void* (*AllocateFn)(QVULONG);
typedef void (*FreeFn)(void*);

AllocateFn g_allocate = nullptr;
FreeFn g_release = nullptr;
void* g_keptFromMain = nullptr;
const QVULONG kKeptSize = 5000;

[[noreturn]] void Fail(const char* what, QVULONG size) {
  std::fprintf(stderr, "exit_guard_alloc: %s (block of %lu bytes)\n", what, static_cast<unsigned long>(size));
  std::fflush(stderr);
  std::_Exit(1);
}

#if defined(_WIN32)
uintptr_t PageBytes() {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwPageSize;
}

// True when no page of [start, start + bytes) is reserved or committed: the
// system describes the range as free regions only.
bool NothingMapped(uintptr_t start, uintptr_t bytes) {
  for (uintptr_t at = start; at < start + bytes;) {
    MEMORY_BASIC_INFORMATION region = {};
    if (::VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) != sizeof region) return false;
    if (region.State != MEM_FREE || region.RegionSize == 0) return false;
    at = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
  }
  return true;
}
#else
uintptr_t PageBytes() { return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)); }

// True when no page of [start, start + bytes) is mapped: mincore refuses a
// range with an unmapped page (ENOMEM), so each page is asked alone.
bool NothingMapped(uintptr_t start, uintptr_t bytes) {
  unsigned char resident = 0;
  for (uintptr_t at = start; at < start + bytes; at += PageBytes()) {
    if (mincore(reinterpret_cast<void*>(at), PageBytes(), &resident) == 0 || errno != ENOMEM) return false;
  }
  return true;
}
#endif

// Frees a block and checks that its whole reservation, both guard pages
// included, is gone.
void FreeAndCheckUnmapped(void* block, QVULONG size) {
  const uintptr_t page = PageBytes();
  const uintptr_t pages = (size + page - 1) / page;
  g_release(block);
  if (!NothingMapped(reinterpret_cast<uintptr_t>(block) - page, (pages + 2) * page)) {
    Fail("a freed block is still mapped", size);
  }
}

struct AllocatesAtExit {
  AllocatesAtExit() = default;
  AllocatesAtExit(const AllocatesAtExit&) = delete;
  AllocatesAtExit& operator=(const AllocatesAtExit&) = delete;

  ~AllocatesAtExit() {
    if (g_allocate == nullptr) Fail("main did not run", 0);
    const QVULONG page = static_cast<QVULONG>(PageBytes());
    const QVULONG sizes[] = {1, page, page + 1, 3 * page};
    for (QVULONG size : sizes) {
      unsigned char* block = static_cast<unsigned char*>(g_allocate(size));
      if (block == nullptr) Fail("GAllog gave null at exit", size);
      if (block[0] != 0 || block[size - 1] != 0) Fail("a new block is not zero-filled", size);
      block[0] = 0x5A;
      block[size - 1] = 0xA5;
      FreeAndCheckUnmapped(block, size);
    }
    // A block of main's, freed only now: the library must still know it.
    FreeAndCheckUnmapped(g_keptFromMain, kKeptSize);
    std::puts("exit_guard_alloc: blocks allocated and freed at exit, every one unmapped");
    std::fflush(stdout);
  }
};

// Built before main, so destroyed after everything that main's calls built.
AllocatesAtExit g_allocatesAtExit;

}  // namespace

int main() {
#if defined(ORBO_SHARED_LIBRARY_PATH) && defined(_WIN32)
  // Loaded after g_allocatesAtExit was built, and never unloaded: the DLL
  // detaches after the program's exit list has destroyed the host's object.
  HMODULE library = ::LoadLibraryW(L"" ORBO_SHARED_LIBRARY_PATH);
  if (library == nullptr) {
    std::fprintf(stderr, "exit_guard_alloc: LoadLibrary failed (%lu)\n", static_cast<unsigned long>(::GetLastError()));
    return 1;
  }
  // The exported free functions by their decorated names (QVULONG is
  // unsigned long).
#if defined(_MSC_VER)
  const char* const allocateName = "?GAllog@@YAPAXK@Z";
  const char* const releaseName = "?GFreeg@@YAXPAX@Z";
#else
  const char* const allocateName = "_Z6GAllogm";
  const char* const releaseName = "_Z6GFreegPv";
#endif
  g_allocate = reinterpret_cast<AllocateFn>(reinterpret_cast<void*>(::GetProcAddress(library, allocateName)));
  g_release = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(::GetProcAddress(library, releaseName)));
  if (g_allocate == nullptr || g_release == nullptr) {
    std::fputs("exit_guard_alloc: the library does not export GAllog and GFreeg\n", stderr);
    return 1;
  }
#elif defined(ORBO_SHARED_LIBRARY_PATH)
  // Loaded after g_allocatesAtExit was built, and never unloaded: the exit
  // sequence destroys the library's static objects before the host's.
  void* library = dlopen(ORBO_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "exit_guard_alloc: %s\n", dlerror());
    return 1;
  }
  // The exported free functions by their C++ names (QVULONG is unsigned int).
  g_allocate = reinterpret_cast<AllocateFn>(dlsym(library, "_Z6GAllogj"));
  g_release = reinterpret_cast<FreeFn>(dlsym(library, "_Z6GFreegPv"));
  if (g_allocate == nullptr || g_release == nullptr) {
    std::fputs("exit_guard_alloc: the library does not export GAllog and GFreeg\n", stderr);
    return 1;
  }
#else
  g_allocate = ::GAllog;
  g_release = ::GFreeg;
#endif
  // The first blocks of the process: whatever the library builds for them
  // on first use is built after g_allocatesAtExit.
  void* first = g_allocate(100);
  g_keptFromMain = g_allocate(kKeptSize);
  if (first == nullptr || g_keptFromMain == nullptr) {
    std::fputs("exit_guard_alloc: GAllog gave null in main\n", stderr);
    return 1;
  }
  g_release(first);
  return 0;
}
