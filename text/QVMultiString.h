// Multi-strings: wide strings packed back to back into one buffer, ended by
// an empty string.
#ifndef ORBODAREDI_QVMULTISTRING_H
#define ORBODAREDI_QVMULTISTRING_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVHostArgs.h>
#include <OrboDaredi/QVTypes.h>

// The list's size in code units minus 2; 0xFFFFFFFF for null and for the empty list.
QV_EXPORT QVULONG QV_CDECL QV_MStrlen(QV_ELF_CONST QVWCHAR* pList);

// Copies the list with its final zero; gives the destination just past it.
QV_EXPORT QVWCHAR* QV_CDECL QV_MStrcpy(QVWCHAR* pDst, QV_ELF_CONST QVWCHAR* pSrc);

// The first entry that matches the pattern position by position, '*' on
// either side standing for any one character; null when none does.
QV_EXPORT QV_ELF_CONST QVWCHAR* QV_CDECL QV_MStrFind(QV_ELF_CONST QVWCHAR* pList, QV_ELF_CONST QVWCHAR* pPattern);

#if QV_HOST_ADAPTERS
// Constant lists and patterns (see QV_HOST_ADAPTERS); they give a constant
// entry, as every call does on Linux.
template <typename List, qvhost::IfReads<List, QVWCHAR> = 0>
inline QVULONG QV_CDECL QV_MStrlen(List pList) {
  return QV_MStrlen(qvhost::Plain<QVWCHAR>(pList));
}
template <typename Src, qvhost::IfReads<Src, QVWCHAR> = 0>
inline QVWCHAR* QV_CDECL QV_MStrcpy(QVWCHAR* pDst, Src pSrc) {
  return QV_MStrcpy(pDst, qvhost::Plain<QVWCHAR>(pSrc));
}
template <typename List, typename Pattern, qvhost::IfReads<List, QVWCHAR> = 0,
          qvhost::IfReads<Pattern, QVWCHAR> = 0>
inline const QVWCHAR* QV_CDECL QV_MStrFind(List pList, Pattern pPattern) {
  return QV_MStrFind(qvhost::Plain<QVWCHAR>(pList), qvhost::Plain<QVWCHAR>(pPattern));
}
#endif

#endif
