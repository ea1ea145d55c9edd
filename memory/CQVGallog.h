// The guard-page allocator: every block sits between two inaccessible pages.
#ifndef ORBODAREDI_CQVGALLOG_H
#define ORBODAREDI_CQVGALLOG_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVTypes.h>

// The library's layouts whatever #pragma pack a host has in effect (8: the
// Windows compilers' default; no field here is aligned to more).
#pragma pack(push, 8)

// An allocator object needs no lock: it only reads its page size. Blocks are
// not tied to the object that made them; any object, or the free GFreeg,
// may free them.
class QV_EXPORT CQVGallog {
 public:
  // Reads the system page size.
  CQVGallog();
  // Frees nothing: blocks still allocated stay allocated.
  ~CQVGallog();
  // Copies the page size.
  CQVGallog& operator=(const CQVGallog& other);

  // A zero-filled block of ulSize bytes at the start of its own committed
  // pages, with an inaccessible page on each side; null for a size of 0, a
  // size whose pages do not fit 32 bits, or when the platform refuses.
  void* GAllog(QVULONG ulSize);
  // Releases the block's whole reservation; null does nothing.
  void GFreeg(void* pBlock);

 private:
  QVULONG m_ulPageSize;
};

// GAllog of the library-wide allocator, under the library-wide lock.
QV_EXPORT void* QV_CDECL GAllog(QVULONG ulSize);
// GFreeg of the library-wide allocator, under the library-wide lock.
QV_EXPORT void QV_CDECL GFreeg(void* pBlock);

#pragma pack(pop)

#endif
