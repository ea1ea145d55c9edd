// The small C++ runtime of every module of the msvc lane: what MSVC's static
// runtime (vcruntime.lib, msvcrt.lib) would link into each module and neither
// libc++ nor the runtime DLLs provide. The exception classes, terminate and
// the __throw_* helpers are libc++'s and the platform headers' (include/);
// exceptions themselves (throw, catch, unwinding, RTTI matching) are
// vcruntime140.dll's, as in every MSVC-built module, and memory comes from
// ucrtbase.dll's heap, the one that the hosts' own new and delete use.
#include <stdint.h>
#include <stdlib.h>

#include <new>
#include <typeinfo>

// Replaces: the CRT object that marks a module as using floating point.
extern "C" int _fltused = 0x9875;

// Replaces: the absolute symbol of the TLS array's offset in the thread
// information block, which the compiler's TLS accesses read from fs:.
asm(".globl __tls_array\n__tls_array = 44\n");

// Replaces: the vftable of type_info from vcruntime.lib's static part. Every
// type descriptor of RTTI and exception matching points at it; matching
// itself compares the decorated names (vcruntime140.dll), and no
// type_info object is ever deleted through it.
extern "C" void __cdecl OrboTypeInfoNoDelete() {}
asm(".section .rdata,\"dr\"\n"
    ".p2align 2\n"
    ".globl \"??_7type_info@@6B@\"\n"
    "\"??_7type_info@@6B@\":\n"
    ".long _OrboTypeInfoNoDelete\n"
    ".text\n");

// Replaces: the head of the module's list of undecorated type names that
// type_info::name() fills in (vcruntime140.dll allocates the entries).
extern "C" {
struct __type_info_node {
  void* _MemPtr;
  __type_info_node* _Next;
};
__type_info_node __type_info_root_node = {nullptr, nullptr};
__declspec(dllimport) void __cdecl __std_type_info_destroy_list(__type_info_node* root);
}

namespace {

// The names are freed when the module's exit list runs (at unload).
struct TypeNameList {
  ~TypeNameList() { __std_type_info_destroy_list(&__type_info_root_node); }
} g_typeNameList;

}  // namespace

// ucrtbase.dll's call of the process's new handler (new.h of the MSVC CRT):
// gives non-zero when a handler ran and allocation may be tried again.
extern "C" __declspec(dllimport) int __cdecl _callnewh(size_t size);

// ---- Replaces: the global allocation functions of MSVC's static runtime,
// which libc++ leaves to it in its vcruntime mode. Every form is on
// ucrtbase's malloc and free, so that a block allocated in a host and freed
// here (or the other way round) stays on one heap.
namespace {

void* AllocateOrNull(size_t size) {
  for (;;) {
    if (void* block = malloc(size == 0 ? 1 : size)) return block;
    if (_callnewh(size) == 0) return nullptr;
  }
}

void* AllocateAlignedOrNull(size_t size, size_t alignment) {
  for (;;) {
    if (void* block = _aligned_malloc(size == 0 ? 1 : size, alignment)) return block;
    if (_callnewh(size) == 0) return nullptr;
  }
}

}  // namespace

void* operator new(size_t size) {
  if (void* block = AllocateOrNull(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }

void* operator new(size_t size, std::align_val_t alignment) {
  if (void* block = AllocateAlignedOrNull(size, static_cast<size_t>(alignment))) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedOrNull(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedOrNull(size, static_cast<size_t>(alignment));
}
void operator delete(void* block, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(block); }
