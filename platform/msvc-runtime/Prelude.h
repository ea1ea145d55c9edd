// Force-included into every translation unit of the msvc lane (clang in its
// MSVC mode, mingw-w64's C headers, libc++), libc++'s own included. The C
// headers were written for GCC: this tells them what GCC's driver would have
// defined, and nothing about the code's own behaviour.
#ifndef ORBO_MSVC_PRELUDE_H
#define ORBO_MSVC_PRELUDE_H

// Without __GNUC__ mingw's headers define __attribute__(x) away, which breaks
// clang's own intrinsics headers.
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

// The C runtime's own stdio (ucrtbase.dll), not mingw-w64's replacement
// functions, which live in a static library of GCC's toolchain.
#define __USE_MINGW_ANSI_STDIO 0

#endif
