// The small C++ runtime of every module of the msvc lane. libstdc++'s headers
// are used header-only: what they declare but leave to a compiled library,
// and what MSVC's static runtime would provide, is defined here. Exceptions
// themselves (throw, catch, unwinding, RTTI matching) are vcruntime140.dll's,
// as in every MSVC-built module, and memory comes from ucrtbase.dll's heap,
// the one that the hosts' own new and delete use.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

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

// ucrtbase.dll's terminate (corecrt_terminate.h): calls the handler that
// set_terminate installed, for the whole process, then aborts.
extern "C" __declspec(dllimport) __declspec(noreturn) void __cdecl terminate();

// ucrtbase.dll's call of the process's new handler (new.h of the MSVC CRT):
// gives non-zero when a handler ran and allocation may be tried again.
extern "C" __declspec(dllimport) int __cdecl _callnewh(size_t size);

// ---- Global allocation functions, every form: ucrtbase's malloc and free,
// so that a block allocated in a host and freed here (or the other way
// round) stays on one heap.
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

namespace std {

const nothrow_t nothrow{};

// ---- The exception classes that libstdc++ declares and its compiled
// library defines. Their layout and vftables come from the headers, so
// they are this module's own classes: hosts catch them by their decorated
// names, as they would catch the MSVC library's classes of the same name.
exception::~exception() noexcept {}
const char* exception::what() const noexcept { return "std::exception"; }
bad_alloc::~bad_alloc() noexcept {}
const char* bad_alloc::what() const noexcept { return "std::bad_alloc"; }
bad_array_new_length::~bad_array_new_length() noexcept {}
const char* bad_array_new_length::what() const noexcept { return "std::bad_array_new_length"; }

// libstdc++'s message holder of logic_error and runtime_error: here a
// zero-terminated copy on the heap (null when the copy could not be made).
namespace {

const char* CopyMessage(const char* text, size_t length) noexcept {
  char* copy = static_cast<char*>(malloc(length + 1));
  if (copy == nullptr) return nullptr;
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

const char* CopyMessage(const char* text) noexcept {
  return text == nullptr ? nullptr : CopyMessage(text, strlen(text));
}

}  // namespace

__cow_string::__cow_string() : _M_p(nullptr) {}
__cow_string::__cow_string(const std::string& text) : _M_p(CopyMessage(text.data(), text.size())) {}
__cow_string::__cow_string(const char* text, size_t length) : _M_p(CopyMessage(text, length)) {}
__cow_string::__cow_string(const __cow_string& other) noexcept : _M_p(CopyMessage(other._M_p)) {}
__cow_string& __cow_string::operator=(const __cow_string& other) noexcept {
  if (this != &other) {
    free(const_cast<char*>(_M_p));
    _M_p = CopyMessage(other._M_p);
  }
  return *this;
}
__cow_string::~__cow_string() { free(const_cast<char*>(_M_p)); }
__cow_string::__cow_string(__cow_string&& other) noexcept : _M_p(other._M_p) { other._M_p = nullptr; }
__cow_string& __cow_string::operator=(__cow_string&& other) noexcept {
  if (this != &other) {
    free(const_cast<char*>(_M_p));
    _M_p = other._M_p;
    other._M_p = nullptr;
  }
  return *this;
}

logic_error::logic_error(const char* what) : _M_msg(what, strlen(what)) {}
logic_error::logic_error(const std::string& what) : _M_msg(what) {}
logic_error::logic_error(const logic_error& other) noexcept = default;
logic_error& logic_error::operator=(const logic_error& other) noexcept = default;
logic_error::~logic_error() noexcept {}
const char* logic_error::what() const noexcept { return _M_msg._M_p != nullptr ? _M_msg._M_p : "std::logic_error"; }
length_error::length_error(const char* what) : logic_error(what) {}
length_error::~length_error() noexcept {}
out_of_range::out_of_range(const char* what) : logic_error(what) {}
out_of_range::~out_of_range() noexcept {}
invalid_argument::invalid_argument(const char* what) : logic_error(what) {}
invalid_argument::~invalid_argument() noexcept {}

// ---- What libstdc++'s inline code calls when a precondition fails.
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_length_error(const char* what) { throw length_error(what); }
void __throw_logic_error(const char* what) { throw logic_error(what); }
void __throw_out_of_range(const char* what) { throw out_of_range(what); }
void __throw_invalid_argument(const char* what) { throw invalid_argument(what); }
// The format's arguments are not formatted: the text says what failed.
void __throw_out_of_range_fmt(const char* what, ...) { throw out_of_range(what); }

// A failed _GLIBCXX_ASSERTIONS check (an index out of range, say): the
// process ends at once, as with MSVC's checked iterators.
void __glibcxx_assert_fail(const char*, int, const char*, const char*) noexcept { abort(); }

// The process's terminate handler, which a host may have set, then abort.
void terminate() noexcept { ::terminate(); }

// Out-of-line members of these specialisations, which the headers declare
// as instantiated in the compiled library.
template class allocator<char>;
template class allocator<wchar_t>;

}  // namespace std
