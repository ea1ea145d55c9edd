// Force-included into every translation unit of the msvc lane (clang in its
// MSVC mode, mingw-w64's C headers, GCC's libstdc++ headers used header-only).
// Those headers were written for GCC: this tells them what GCC's driver would
// have defined, and nothing about the code's own behaviour.
#ifndef ORBO_MSVC_PRELUDE_H
#define ORBO_MSVC_PRELUDE_H

// Without __GNUC__ mingw's headers define __attribute__(x) away, which breaks
// clang's own intrinsics headers; libstdc++ keys its built-ins on it too.
#ifndef __GNUC__
#define __GNUC__ 12
#define __GNUC_MINOR__ 2
#define __GNUC_PATCHLEVEL__ 0
#endif

// GCC's i386 Windows targets predefine _X86_; winnt.h picks the x86 CONTEXT
// and the interlocked functions by it.
#ifndef _X86_
#define _X86_ 1
#endif

// libstdc++'s <atomic> reads GCC's names of the lock-free properties; clang's
// MSVC mode defines only its own.
#define __GCC_ATOMIC_BOOL_LOCK_FREE __CLANG_ATOMIC_BOOL_LOCK_FREE
#define __GCC_ATOMIC_CHAR_LOCK_FREE __CLANG_ATOMIC_CHAR_LOCK_FREE
#define __GCC_ATOMIC_CHAR8_T_LOCK_FREE __CLANG_ATOMIC_CHAR_LOCK_FREE
#define __GCC_ATOMIC_CHAR16_T_LOCK_FREE __CLANG_ATOMIC_CHAR16_T_LOCK_FREE
#define __GCC_ATOMIC_CHAR32_T_LOCK_FREE __CLANG_ATOMIC_CHAR32_T_LOCK_FREE
#define __GCC_ATOMIC_WCHAR_T_LOCK_FREE __CLANG_ATOMIC_WCHAR_T_LOCK_FREE
#define __GCC_ATOMIC_SHORT_LOCK_FREE __CLANG_ATOMIC_SHORT_LOCK_FREE
#define __GCC_ATOMIC_INT_LOCK_FREE __CLANG_ATOMIC_INT_LOCK_FREE
#define __GCC_ATOMIC_LONG_LOCK_FREE __CLANG_ATOMIC_LONG_LOCK_FREE
#define __GCC_ATOMIC_LLONG_LOCK_FREE __CLANG_ATOMIC_LLONG_LOCK_FREE
#define __GCC_ATOMIC_POINTER_LOCK_FREE __CLANG_ATOMIC_POINTER_LOCK_FREE
#define __GCC_ATOMIC_TEST_AND_SET_TRUEVAL 1

// The C runtime's own stdio (ucrtbase.dll), not mingw-w64's replacement
// functions, which live in a static library of GCC's toolchain.
#define __USE_MINGW_ANSI_STDIO 0

#endif
