// POSIX stand-ins for the process heap and the global allocation functions.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Platform.h"

namespace qvp {

void* HeapCreateZeroed(std::size_t bytes) {
  if (InjectedFailure(testonly::Fault::HeapBlock)) return nullptr;
  // calloc(0) may give null or a unique pointer; a block of 0 bytes is still a block.
  return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void* HeapResizeZeroed(void* block, std::size_t oldBytes, std::size_t newBytes) {
  if (InjectedFailure(testonly::Fault::HeapBlock)) return nullptr;
  if (block == nullptr) return HeapCreateZeroed(newBytes);
  void* moved = std::realloc(block, newBytes == 0 ? 1 : newBytes);
  if (moved == nullptr) return nullptr;
  // realloc leaves added bytes undefined; the Windows heap zero-fills them.
  if (newBytes > oldBytes) {
    std::memset(static_cast<unsigned char*>(moved) + oldBytes, 0, newBytes - oldBytes);
  }
  return moved;
}

void HeapFree(void* block) { std::free(block); }

void* GlobalAllocate(std::size_t bytes) {
  if (InjectedFailure(testonly::Fault::GlobalAllocate)) return nullptr;
  return ::operator new(bytes, std::nothrow);
}

void GlobalRelease(void* object) { ::operator delete(object); }

}  // namespace qvp
