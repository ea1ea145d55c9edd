// QV_GetCRC1615 on the library's engine, and the table of the paths that
// compute it, chosen once, with a test-only override.
#include <OrboDaredi/QVGetCRC1615.h>

#include <atomic>

#include "checksum/Crc1615Engine.h"
#include "checksum/DualCrcFast.h"
#include "platform/Platform.h"

namespace qvcrc {
namespace {

uint32_t BytewiseKernel(const CQVDualCRC& engine, const DualCrcFastTables& /*tables*/, const void* pData,
                        uint32_t ulLength) {
  return engine.GetCRC(pData, ulLength);
}

uint32_t SlicedKernel(const CQVDualCRC& /*engine*/, const DualCrcFastTables& tables, const void* pData,
                      uint32_t ulLength) {
  return GetCRCSliced(tables, pData, ulLength);
}

// The kernel of a path, or null where this build or processor lacks it.
CrcKernel PathKernel(CrcPath path) {
  switch (path) {
    case CrcPath::Bytewise: return BytewiseKernel;
    case CrcPath::Sliced: return SlicedKernel;
#if defined(ORBO_HAVE_X86_SIMD)
    case CrcPath::Folded: {
      static const bool s_offered =
          qvp::HasCpuFeature(qvp::CpuFeature::PCLMULQDQ) && qvp::HasCpuFeature(qvp::CpuFeature::SSSE3);
      return s_offered ? g_FoldedCrc : nullptr;
    }
    case CrcPath::Folded256: {
      // The byte reversal of 256-bit blocks takes AVX2.
      static const bool s_offered =
          qvp::HasCpuFeature(qvp::CpuFeature::VPCLMULQDQ) && qvp::HasCpuFeature(qvp::CpuFeature::AVX2);
      return s_offered ? g_Folded256Crc : nullptr;
    }
#else
    case CrcPath::Folded:
    case CrcPath::Folded256: return nullptr;
#endif
  }
  return nullptr;
}

// The given path, or the fastest offered below it.
CrcKernel KernelAtMost(CrcPath path) {
  for (int32_t p = static_cast<int32_t>(path); p > 0; --p) {
    if (const CrcKernel kernel = PathKernel(static_cast<CrcPath>(p))) return kernel;
  }
  return BytewiseKernel;
}

// Null until a test forces a path.
std::atomic<CrcKernel> g_forcedKernel{nullptr};

}  // namespace

bool PathOffered(CrcPath path) { return PathKernel(path) != nullptr; }

CrcPath BestPath() {
  if (PathOffered(CrcPath::Folded256)) return CrcPath::Folded256;
  if (PathOffered(CrcPath::Folded)) return CrcPath::Folded;
  return CrcPath::Sliced;
}

uint32_t GetCRCWith(CrcPath path, const CQVDualCRC& engine, const DualCrcFastTables& tables,
                    const void* pData, uint32_t ulLength) {
  if (!tables.built) return engine.GetCRC(pData, ulLength);
  return KernelAtMost(path)(engine, tables, pData, ulLength);
}

namespace testonly {

void ForcePath(CrcPath path) { g_forcedKernel.store(KernelAtMost(path), std::memory_order_relaxed); }

void ClearForcedPath() { g_forcedKernel.store(nullptr, std::memory_order_relaxed); }

}  // namespace testonly
}  // namespace qvcrc

QVULONG QV_GetCRC1615(const void* pData, QVULONG ulLength) {
  // Only a call made before the library's static objects are constructed
  // finds the engine unbuilt; its own answer, 0xFFFFFFFF, is the right one
  // then, and nothing is derived from it. This is the call's one check.
  if (g_CRC1615.m_ulMask1 == 0 || g_CRC1615.m_ulMask2 == 0) return g_CRC1615.GetCRC(pData, ulLength);
  struct Choice {
    qvcrc::DualCrcFastTables tables{g_CRC1615};
    qvcrc::CrcKernel best = qvcrc::KernelAtMost(qvcrc::BestPath());
  };
  static const Choice s_choice;
  const qvcrc::CrcKernel forced = qvcrc::g_forcedKernel.load(std::memory_order_relaxed);
  return (forced != nullptr ? forced : s_choice.best)(g_CRC1615, s_choice.tables, pData, ulLength);
}
