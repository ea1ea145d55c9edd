// Export and calling-convention macros of OrboDaredi and its two siblings:
// the one file that tests _WIN32 for exports. Uses nothing.
#ifndef ORBODAREDI_EXPORT_H
#define ORBODAREDI_EXPORT_H

#if defined(_WIN32)
#if defined(ORBO_BUILDING_LIBRARY)
#define QV_EXPORT __declspec(dllexport)
#elif defined(ORBO_STATIC_CORE)
// Tests link the library's objects directly: nothing to import.
#define QV_EXPORT
#else
#define QV_EXPORT __declspec(dllimport)
#endif
#else
#define QV_EXPORT __attribute__((visibility("default")))
#endif

// The siblings' own exports, one macro per shared library.
#if defined(_WIN32)
#if defined(ZADAVUD_BUILDING)
#define ZADAVUD_API __declspec(dllexport)
#else
#define ZADAVUD_API __declspec(dllimport)
#endif
#if defined(OSSIRU_BUILDING)
#define OSSIRU_API __declspec(dllexport)
#else
#define OSSIRU_API __declspec(dllimport)
#endif
#else
#define ZADAVUD_API __attribute__((visibility("default")))
#define OSSIRU_API __attribute__((visibility("default")))
#endif

// The two plain-named functions, exported as _StartCQVMess@16 and
// _StopCQVMess@4. The platform's compiler (the msvc lane) exports a stdcall
// function under exactly that name when it is marked; mingw-w64's linker
// would drop the underscore, so there the library's module-definition file
// exports them and the library itself does not mark them.
#if defined(_WIN32)
#if defined(ORBO_BUILDING_LIBRARY) && defined(_MSC_VER)
#define QV_PLAIN_EXPORT __declspec(dllexport)
#elif defined(ORBO_BUILDING_LIBRARY) || defined(ORBO_STATIC_CORE)
#define QV_PLAIN_EXPORT
#else
#define QV_PLAIN_EXPORT __declspec(dllimport)
#endif
#else
#define QV_PLAIN_EXPORT QV_EXPORT
#endif

// The standard Windows calling convention (the callee pops its arguments) on
// 32-bit x86; other targets have only one convention.
#if defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#define QV_STDCALL __stdcall
#else
#define QV_STDCALL __attribute__((stdcall))
#endif
#else
#define QV_STDCALL
#endif

// The C calling convention, spelled on every free function and static member
// function of the three libraries and on the sink type, so that a Windows
// host built with another default (/Gz stdcall, /Gr fastcall) still asks
// for the exported names and calls them as they were compiled. Other
// targets have only one convention for these.
#if defined(_WIN32)
#define QV_CDECL __cdecl
#else
#define QV_CDECL
#endif

// Pointers that the product family's declarations do not mark constant,
// although the library only reads through them (the timers' names, the
// converters' sources, the multi-string and GUID text, the dump's caption,
// and in OssirU wPrintf's format).
// On Windows the decorated names follow those declarations, so these
// pointers are plain there; the ELF interface has carried const on them
// since its first release and keeps it. QV_HOST_ADAPTERS is 1 where they
// are plain: the headers then add inline overloads that take constant
// pointers (string literals, const buffers) and, where unsigned long is not
// uint32_t, uint32_t words (QVHostArgs.h). They are inline templates,
// which the classes' exports do not cover, so they add no export.
#if defined(_WIN32)
#define QV_ELF_CONST
#define QV_HOST_ADAPTERS 1
#else
#define QV_ELF_CONST const
#define QV_HOST_ADAPTERS 0
#endif

#endif
