// Public platform types shared by OrboDaredi and its siblings: the 16-bit
// code unit of all text, the 16-byte GUID record and the 32-bit integers of
// the exported interface.
#ifndef ORBODAREDI_QVTYPES_H
#define ORBODAREDI_QVTYPES_H

#include <stdint.h>

// The library's layouts whatever #pragma pack a host has in effect (8: the
// Windows compilers' default; no field here is aligned to more).
#pragma pack(push, 8)

#if defined(_WIN32)
// On Windows text is wchar_t (16 bits there) and GUID is the platform's own.
typedef wchar_t QVWCHAR;
#include <guiddef.h>
#else
// Elsewhere wchar_t is 32 bits: text is char16_t, so hosts write u"...".
typedef char16_t QVWCHAR;
#ifndef GUID_DEFINED
#define GUID_DEFINED
// The same 16-byte layout as the Windows GUID.
typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
#endif
#endif

// A text or code-unit literal of type QVWCHAR on every platform:
// QV_T("name") is L"name" on Windows and u"name" elsewhere.
#if defined(_WIN32)
#define QV_T_LITERAL(s) L##s
#else
#define QV_T_LITERAL(s) u##s
#endif
#define QV_T(s) QV_T_LITERAL(s)

// The 32-bit integers of the exported interface. On Windows they are the
// types that the product family's own headers use (LONG, ULONG/DWORD, BOOL),
// so that the decorated names match what its hosts ask for; elsewhere they
// are the fixed-width types, since long has 64 bits on LP64 targets.
//   QVLONG   signed 32-bit (the m_l... and l... names)
//   QVULONG  unsigned 32-bit (the m_ul..., ul... and dw... names)
//   QVBOOL   a 1-or-0 result or a 32-bit flag (the m_b... and b... names)
#if defined(_WIN32)
typedef long QVLONG;
typedef unsigned long QVULONG;
typedef int QVBOOL;
#else
typedef int32_t QVLONG;
typedef uint32_t QVULONG;
typedef int32_t QVBOOL;
#endif

static_assert(sizeof(QVLONG) == 4 && sizeof(QVULONG) == 4 && sizeof(QVBOOL) == 4,
              "the interface's integers have 32 bits on every target");
static_assert(sizeof(QVWCHAR) == 2, "text is made of 16-bit code units");
static_assert(sizeof(GUID) == 16, "GUID is a 16-byte record");

#pragma pack(pop)

#endif
