// The guard-page allocator on the platform's page reservations.
#include <OrboDaredi/CQVGallog.h>

#include "memory/LibraryGallog.h"
#include "platform/Platform.h"

CQVGallog::CQVGallog() : m_ulPageSize(qvp::PageSize()) {}

CQVGallog::~CQVGallog() {}

CQVGallog& CQVGallog::operator=(const CQVGallog& other) {
  m_ulPageSize = other.m_ulPageSize;
  return *this;
}

void* CQVGallog::GAllog(QVULONG ulSize) {
  if (ulSize == 0) return nullptr;
  // The whole reservation must fit 32 bits on every target, so that a size
  // near 4 GiB never wraps into a small reservation.
  const uint64_t total = uint64_t{ulSize} + 2 * uint64_t{m_ulPageSize};
  if (total > UINT32_MAX) return nullptr;
  unsigned char* start = static_cast<unsigned char*>(qvp::ReservePages(static_cast<std::size_t>(total)));
  if (start == nullptr) return nullptr;
  unsigned char* block = start + m_ulPageSize;
  // An uncommitted block would fault at its first byte: give it up instead.
  if (!qvp::CommitPages(block, ulSize)) {
    qvp::ReleasePages(start);
    return nullptr;
  }
  return block;
}

void CQVGallog::GFreeg(void* pBlock) {
  if (pBlock == nullptr) return;
  // The outcome is not examined: a pointer that starts no live block is left alone.
  // Computed as an address, not pointer arithmetic: pBlock may be no block at all.
  qvp::ReleasePages(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(pBlock) - m_ulPageSize));
}

void* GAllog(QVULONG ulSize) {
  CLock hold(*qvframe::g_csGallog);
  return qvframe::g_Gallog->GAllog(ulSize);
}

void GFreeg(void* pBlock) {
  CLock hold(*qvframe::g_csGallog);
  qvframe::g_Gallog->GFreeg(pBlock);
}
