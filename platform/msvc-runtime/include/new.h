// The global allocation functions and their tags as the platform declares
// them for every module: the replaceable forms are defined once per module
// (CxxRuntime.cpp), placement forms inline. libc++'s <new> in its vcruntime
// mode takes these declarations, and bad_alloc, from here.
#ifndef ORBO_NEW_H
#define ORBO_NEW_H

#include <vcruntime_exception.h>

#pragma pack(push, 8)

namespace std {

// The explicit constructor stops an empty brace list from turning into this tag, so the
// non-throwing overloads are chosen only when the tag is named.
struct nothrow_t {
  explicit nothrow_t() = default;
};
extern const nothrow_t nothrow;

#ifdef __cpp_aligned_new
// A scoped enum, so an alignment never converts silently to a size: operator delete(block, size)
// and operator delete(block, alignment) stay distinct overloads.
enum class align_val_t : decltype(sizeof(0)) {};
#endif

}  // namespace std

[[nodiscard]] void* __cdecl operator new(decltype(sizeof(0)) size);
// Being noexcept, this form reports failure as null, and the new-expression then skips the
// constructor; the plain form must throw instead, since its callers do not test for null.
[[nodiscard]] void* __cdecl operator new(decltype(sizeof(0)) size, const std::nothrow_t&) noexcept;
[[nodiscard]] void* __cdecl operator new[](decltype(sizeof(0)) size);
[[nodiscard]] void* __cdecl operator new[](decltype(sizeof(0)) size, const std::nothrow_t&) noexcept;
void __cdecl operator delete(void* block) noexcept;
// A delete-expression does not pick this form; the compiler calls it when a constructor throws
// inside new (std::nothrow) T.
void __cdecl operator delete(void* block, const std::nothrow_t&) noexcept;
void __cdecl operator delete[](void* block) noexcept;
void __cdecl operator delete[](void* block, const std::nothrow_t&) noexcept;
// The size must be the one the block was requested with.
void __cdecl operator delete(void* block, decltype(sizeof(0)) size) noexcept;
void __cdecl operator delete[](void* block, decltype(sizeof(0)) size) noexcept;

#ifdef __cpp_aligned_new
// Chosen for over-aligned types: an alignas(64) struct arrives with alignment 64. Such a block
// must go back through a delete that takes the same alignment.
[[nodiscard]] void* __cdecl operator new(decltype(sizeof(0)) size, std::align_val_t alignment);
[[nodiscard]] void* __cdecl operator new(decltype(sizeof(0)) size, std::align_val_t alignment,
                                         const std::nothrow_t&) noexcept;
[[nodiscard]] void* __cdecl operator new[](decltype(sizeof(0)) size, std::align_val_t alignment);
[[nodiscard]] void* __cdecl operator new[](decltype(sizeof(0)) size, std::align_val_t alignment,
                                           const std::nothrow_t&) noexcept;
void __cdecl operator delete(void* block, std::align_val_t alignment) noexcept;
void __cdecl operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept;
void __cdecl operator delete[](void* block, std::align_val_t alignment) noexcept;
void __cdecl operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept;
void __cdecl operator delete(void* block, decltype(sizeof(0)) size, std::align_val_t alignment) noexcept;
void __cdecl operator delete[](void* block, decltype(sizeof(0)) size, std::align_val_t alignment) noexcept;
#endif

[[nodiscard]] inline void* __cdecl operator new(decltype(sizeof(0)), void* where) noexcept { return where; }
[[nodiscard]] inline void* __cdecl operator new[](decltype(sizeof(0)), void* where) noexcept { return where; }
// Runs when a constructor throws during placement new; it frees nothing because the storage still
// belongs to the caller.
inline void __cdecl operator delete(void*, void*) noexcept {}
inline void __cdecl operator delete[](void*, void*) noexcept {}

#pragma pack(pop)

#endif
