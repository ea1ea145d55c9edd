// Multi-strings: wide strings packed back to back into one buffer, ended by
// an empty string.
#ifndef ORBODAREDI_QVMULTISTRING_H
#define ORBODAREDI_QVMULTISTRING_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVTypes.h>

// The list's size in code units minus 2; 0xFFFFFFFF for null and for the empty list.
QV_EXPORT QVULONG QV_MStrlen(const QVWCHAR* pList);

// Copies the list with its final zero; gives the destination just past it.
QV_EXPORT QVWCHAR* QV_MStrcpy(QVWCHAR* pDst, const QVWCHAR* pSrc);

// The first entry that matches the pattern position by position, '*' on
// either side standing for any one character; null when none does.
QV_EXPORT const QVWCHAR* QV_MStrFind(const QVWCHAR* pList, const QVWCHAR* pPattern);

#endif
