// Public platform types shared by OrboDaredi and its siblings: the 16-bit
// code unit of all text and the 16-byte GUID record.
#ifndef ORBODAREDI_QVTYPES_H
#define ORBODAREDI_QVTYPES_H

#include <stdint.h>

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

static_assert(sizeof(QVWCHAR) == 2, "text is made of 16-bit code units");
static_assert(sizeof(GUID) == 16, "GUID is a 16-byte record");

#endif
