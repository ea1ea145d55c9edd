// The process heap and the global allocation functions on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <new>

#include "platform/Platform.h"

namespace qvp {

void* HeapCreateZeroed(std::size_t bytes) {
  if (InjectedFailure(testonly::Fault::HeapBlock)) return nullptr;
  return ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}

void* HeapResizeZeroed(void* block, std::size_t oldBytes, std::size_t newBytes) {
  (void)oldBytes;  // the heap knows the old size and zero-fills what is added
  if (InjectedFailure(testonly::Fault::HeapBlock)) return nullptr;
  if (block == nullptr) return ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, newBytes);
  // On failure HeapReAlloc gives null and leaves the old block as it was.
  return ::HeapReAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, block, newBytes);
}

void HeapFree(void* block) {
  if (block != nullptr) ::HeapFree(::GetProcessHeap(), 0, block);
}

void* GlobalAllocate(std::size_t bytes) {
  if (InjectedFailure(testonly::Fault::GlobalAllocate)) return nullptr;
  return ::operator new(bytes, std::nothrow);
}

void GlobalRelease(void* object) { ::operator delete(object); }

}  // namespace qvp
