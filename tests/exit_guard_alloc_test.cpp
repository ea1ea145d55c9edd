// A host whose static object allocates and frees guarded blocks from its
// destructor, after main has returned. Built twice: linked to the shared
// library (whose objects are then built before the host's), and loading it
// with dlopen after the host's object was built, so that the library's own
// static destructors run before the host's. In both, the exit-time blocks
// must work and every freed block must really be unmapped; under ASan and
// valgrind nothing may be used after its destruction or leak.
// Exit status 0 when all held, 1 with a message otherwise.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <OrboDaredi/CQVGallog.h>

#ifdef ORBO_SHARED_LIBRARY_PATH
#include <dlfcn.h>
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
  _exit(1);
}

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
#ifdef ORBO_SHARED_LIBRARY_PATH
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
