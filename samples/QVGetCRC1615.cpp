// QV_GetCRC1615 on the library's engine, and the choice of the path that computes it.
#include "QVGetCRC1615.h"

#include <atomic>

#include "DualCrcFast.h"
#include "ModuleObjects.h"
#include "Platform.h"

namespace qvcrc {
namespace {

// -1: no path forced; otherwise a CrcPath that tests asked for.
std::atomic<int32_t> g_forcedPath{-1};

bool FoldingOffered() {
#if defined(ORBO_CRC_FOLDING)
  static const bool offered = qvp::HasCpuFeature(qvp::CpuFeature::PCLMULQDQ) &&
                              qvp::HasCpuFeature(qvp::CpuFeature::SSSE3);
  return offered;
#else
  return false;
#endif
}

}  // namespace

bool PathOffered(CrcPath path) {
  switch (path) {
    case CrcPath::Bytewise:
    case CrcPath::Sliced: return true;
    case CrcPath::Folded: return FoldingOffered();
  }
  return false;
}

CrcPath BestPath() { return FoldingOffered() ? CrcPath::Folded : CrcPath::Sliced; }

uint32_t GetCRCWith(CrcPath path, const CQVDualCRC& engine, const DualCrcFastTables& tables,
                    const void* pData, uint32_t ulLength) {
  if (!tables.built) return engine.GetCRC(pData, ulLength);
#if defined(ORBO_CRC_FOLDING)
  if (path == CrcPath::Folded && FoldingOffered()) return GetCRCFolded(tables, pData, ulLength);
#endif
  if (path == CrcPath::Bytewise) return engine.GetCRC(pData, ulLength);
  return GetCRCSliced(tables, pData, ulLength);
}

#if !defined(ORBO_CRC_FOLDING)
// Never called: PathOffered(CrcPath::Folded) is false in this build.
uint32_t GetCRCFolded(const DualCrcFastTables& tables, const void* pData, uint32_t ulLength) {
  return GetCRCSliced(tables, pData, ulLength);
}
#endif

namespace testonly {

void ForcePath(CrcPath path) { g_forcedPath.store(static_cast<int32_t>(path), std::memory_order_relaxed); }

void ClearForcedPath() { g_forcedPath.store(-1, std::memory_order_relaxed); }

}  // namespace testonly
}  // namespace qvcrc

QVULONG QV_GetCRC1615(const void* pData, QVULONG ulLength) {
  // Only a call made before the library's static objects are constructed
  // finds the engine unbuilt; its own answer, 0xFFFFFFFF, is the right one
  // then, and nothing is derived from it.
  if (g_CRC1615.m_ulMask1 == 0 || g_CRC1615.m_ulMask2 == 0) return g_CRC1615.GetCRC(pData, ulLength);
  using Path = uint32_t (*)(const qvcrc::DualCrcFastTables&, const void*, uint32_t);
  struct Choice {
    qvcrc::DualCrcFastTables tables{g_CRC1615};
    Path best = qvcrc::BestPath() == qvcrc::CrcPath::Folded ? qvcrc::GetCRCFolded : qvcrc::GetCRCSliced;
  };
  static const Choice choice;
  const int32_t forced = qvcrc::g_forcedPath.load(std::memory_order_relaxed);
  if (forced >= 0) {
    return qvcrc::GetCRCWith(static_cast<qvcrc::CrcPath>(forced), g_CRC1615, choice.tables, pData, ulLength);
  }
  return choice.best(choice.tables, pData, ulLength);
}
