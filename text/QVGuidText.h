// GUID text: written as 36 hexadecimal characters with hyphens, read from a
// 42-character layout whose fields stand at fixed positions.
#ifndef ORBODAREDI_QVGUIDTEXT_H
#define ORBODAREDI_QVGUIDTEXT_H

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVHostArgs.h>
#include <OrboDaredi/QVTypes.h>

// Writes "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" and a zero: 37 code units.
QV_EXPORT void QV_CDECL QV_GUIDToA(const GUID& guid, QVWCHAR* pText);

// Reads the eleven fields from their fixed positions; assigns every field.
QV_EXPORT void QV_CDECL QV_AToGUID(GUID& guid, QV_ELF_CONST QVWCHAR* pText);

#if QV_HOST_ADAPTERS
// Constant text (see QV_HOST_ADAPTERS).
template <typename Text, qvhost::IfReads<Text, QVWCHAR> = 0>
inline void QV_CDECL QV_AToGUID(GUID& guid, Text pText) {
  QV_AToGUID(guid, qvhost::Plain<QVWCHAR>(pText));
}
#endif

#endif
