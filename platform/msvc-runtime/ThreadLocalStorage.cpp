// The module's TLS directory, which MSVC's static C runtime provides
// (tlssup.obj): the loader reads __tls_used (the linker points the PE header
// at it), copies the template between _tls_start and _tls_end for every
// thread and stores the module's slot in _tls_index. The compiler puts every
// __declspec(thread) / thread_local variable in .tls$ between the markers.
#include <stdint.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" {

#pragma section(".tls", long, read, write)
#pragma section(".tls$ZZZ", long, read, write)
#pragma section(".CRT$XLA", long, read)
#pragma section(".CRT$XLZ", long, read)

ULONG _tls_index = 0;
__declspec(allocate(".tls")) char _tls_start = 0;
__declspec(allocate(".tls$ZZZ")) char _tls_end = 0;

// No TLS callbacks: the list between the markers is empty and ends with null.
__declspec(allocate(".CRT$XLA")) PIMAGE_TLS_CALLBACK __xl_a = nullptr;
__declspec(allocate(".CRT$XLZ")) PIMAGE_TLS_CALLBACK __xl_z = nullptr;

extern const IMAGE_TLS_DIRECTORY _tls_used = {
    reinterpret_cast<uintptr_t>(&_tls_start),
    reinterpret_cast<uintptr_t>(&_tls_end),
    reinterpret_cast<uintptr_t>(&_tls_index),
    reinterpret_cast<uintptr_t>(&__xl_a + 1),
    0,
    0};
}
