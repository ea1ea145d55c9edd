// Multi-strings: measuring, copying and searching packed string lists.
#include <OrboDaredi/QVMultiString.h>

#include <cstddef>
#include <cstring>

namespace {

const QVWCHAR kAnyOne = QVWCHAR('*');

// The list's final zero: the first empty string.
const QVWCHAR* FinalZero(const QVWCHAR* pList) {
  const QVWCHAR* p = pList;
  while (*p != 0) {
    while (*p != 0) ++p;
    ++p;  // past the entry's zero, to the next entry or the final zero
  }
  return p;
}

}  // namespace

QVULONG QV_MStrlen(QV_ELF_CONST QVWCHAR* pList) {
  if (pList == nullptr) return 0xFFFFFFFFu;
  // Code units before the final zero, minus one: the empty list wraps to all ones.
  return static_cast<uint32_t>(FinalZero(pList) - pList) - 1u;
}

QVWCHAR* QV_MStrcpy(QVWCHAR* pDst, QV_ELF_CONST QVWCHAR* pSrc) {
  // Nothing to read from or to write to: the destination comes back as given.
  if (pDst == nullptr || pSrc == nullptr) return pDst;
  const std::size_t units = static_cast<std::size_t>(FinalZero(pSrc) - pSrc) + 1;
  // One pass to measure, then one block move: also sound when the buffers overlap.
  std::memmove(pDst, pSrc, units * sizeof(QVWCHAR));
  return pDst + units;
}

QV_ELF_CONST QVWCHAR* QV_MStrFind(QV_ELF_CONST QVWCHAR* pList, QV_ELF_CONST QVWCHAR* pPattern) {
  if (pList == nullptr || pPattern == nullptr) return nullptr;
  const QVWCHAR* pEntry = pList;
  while (*pEntry != 0) {
    const QVWCHAR* e = pEntry;
    const QVWCHAR* p = pPattern;
    for (; *e != 0; ++e) {
      const QVWCHAR wanted = *p;
      // The pattern's zero meets the entry like any other code unit; only an
      // entry '*' matches it. The pattern never moves past its zero, so an
      // entry longer than that is compared with the zero to its end.
      if (*e != kAnyOne && wanted != kAnyOne && *e != wanted) break;
      if (wanted != 0) ++p;
    }
    // The entry as a pointer of the list's own type: plain on Windows, where
    // the list's pointer is plain too.
    if (*e == 0) return pList + (pEntry - pList);
    while (*e != 0) ++e;
    pEntry = e + 1;
  }
  return nullptr;
}
