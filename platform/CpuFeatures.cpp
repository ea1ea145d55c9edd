// The instruction-set extensions that fast paths dispatch on, asked of the
// processor itself (CPUID, and XGETBV for the register state that the
// operating system saves): the same on every operating system and ABI, with
// no help from a compiler runtime. Clang for the MSVC ABI defines no
// __GNUC__ but has <cpuid.h> and GNU asm as well.
#include "platform/Platform.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#define ORBO_HAS_CPUID 1
#endif

namespace qvp {
namespace {

#if defined(ORBO_HAS_CPUID)

// CPUID bits: leaf 1 in ECX and EDX, leaf 7 (subleaf 0) in EBX and ECX.
constexpr uint32_t kLeaf1EdxSse2 = 1u << 26;
constexpr uint32_t kLeaf1EcxPclmulqdq = 1u << 1;
constexpr uint32_t kLeaf1EcxSsse3 = 1u << 9;
constexpr uint32_t kLeaf1EcxFma = 1u << 12;
constexpr uint32_t kLeaf1EcxSse41 = 1u << 19;
constexpr uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr uint32_t kLeaf1EcxAvx = 1u << 28;
constexpr uint32_t kLeaf7EbxAvx2 = 1u << 5;
constexpr uint32_t kLeaf7EbxAvx512F = 1u << 16;
constexpr uint32_t kLeaf7EbxAvx512BW = 1u << 30;
constexpr uint32_t kLeaf7EcxVpclmulqdq = 1u << 10;

// XCR0 bits: the OS saves XMM and YMM state (1, 2), and the opmask and
// both halves of the ZMM state (5, 6, 7).
constexpr uint32_t kXcr0Ymm = 0x6u;
constexpr uint32_t kXcr0Zmm = 0xE6u;

// XCR0's low half. Only called where CPUID reports OSXSAVE, so the
// instruction exists and the OS has enabled it. Written as asm so that no
// target attribute or intrinsic header of one compiler is needed.
uint32_t ReadXcr0() {
  uint32_t eax = 0, edx = 0;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0u));
  return eax;
}

struct CpuFeatureSet {
  bool sse2 = false;
  bool ssse3 = false;
  bool sse41 = false;
  bool avx2 = false;
  bool fma = false;
  bool pclmulqdq = false;
  bool vpclmulqdq = false;
  bool avx512bw = false;
  bool subnormalsAtFullSpeed = false;
};

// CPUID leaf 0 names the vendor in EBX, EDX, ECX: "AuthenticAMD".
constexpr uint32_t kAmdEbx = 0x68747541u, kAmdEdx = 0x69746E65u, kAmdEcx = 0x444D4163u;
constexpr uint32_t kZenFamily = 0x17u;

// The family of leaf 1's EAX: the base family, plus the extended one where
// the base is 0xF.
uint32_t Family(uint32_t leaf1Eax) {
  const uint32_t base = (leaf1Eax >> 8) & 0xFu;
  return base == 0xFu ? base + ((leaf1Eax >> 20) & 0xFFu) : base;
}

CpuFeatureSet AskProcessor() {
  CpuFeatureSet set;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid fails when the processor has no CPUID or no leaf 1.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return set;
  const uint32_t leaf1Eax = eax;
  const uint32_t leaf1Ecx = ecx;
  const uint32_t leaf1Edx = edx;
  set.sse2 = (leaf1Edx & kLeaf1EdxSse2) != 0;
  set.ssse3 = (leaf1Ecx & kLeaf1EcxSsse3) != 0;
  set.sse41 = (leaf1Ecx & kLeaf1EcxSse41) != 0;
  set.pclmulqdq = (leaf1Ecx & kLeaf1EcxPclmulqdq) != 0;

  // Every VEX-encoded instruction needs AVX and YMM state that the OS saves
  // on a context switch; without that, they fault or corrupt other threads.
  const bool osxsave = (leaf1Ecx & kLeaf1EcxOsxsave) != 0;
  const uint32_t xcr0 = osxsave ? ReadXcr0() : 0u;
  const bool avx = (leaf1Ecx & kLeaf1EcxAvx) != 0 && (xcr0 & kXcr0Ymm) == kXcr0Ymm;
  set.fma = avx && (leaf1Ecx & kLeaf1EcxFma) != 0;

  uint32_t leaf7Ebx = 0, leaf7Ecx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    leaf7Ebx = ebx;
    leaf7Ecx = ecx;
  }
  set.avx2 = avx && (leaf7Ebx & kLeaf7EbxAvx2) != 0;
  set.vpclmulqdq = avx && set.pclmulqdq && (leaf7Ecx & kLeaf7EcxVpclmulqdq) != 0;
  set.avx512bw = avx && (xcr0 & kXcr0Zmm) == kXcr0Zmm && (leaf7Ebx & kLeaf7EbxAvx512F) != 0 &&
                 (leaf7Ebx & kLeaf7EbxAvx512BW) != 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0) {
    set.subnormalsAtFullSpeed = ebx == kAmdEbx && edx == kAmdEdx && ecx == kAmdEcx && Family(leaf1Eax) >= kZenFamily;
  }
  return set;
}

#endif

}  // namespace

bool HasCpuFeature(CpuFeature feature) {
#if defined(ORBO_HAS_CPUID)
  static const CpuFeatureSet s_features = AskProcessor();
  switch (feature) {
    case CpuFeature::SSE2: return s_features.sse2;
    case CpuFeature::SSSE3: return s_features.ssse3;
    case CpuFeature::SSE41: return s_features.sse41;
    case CpuFeature::AVX2: return s_features.avx2;
    case CpuFeature::FMA: return s_features.fma;
    case CpuFeature::PCLMULQDQ: return s_features.pclmulqdq;
    case CpuFeature::VPCLMULQDQ: return s_features.vpclmulqdq;
    case CpuFeature::AVX512BW: return s_features.avx512bw;
    case CpuFeature::SubnormalsAtFullSpeed: return s_features.subnormalsAtFullSpeed;
  }
  return false;
#else
  // Off x86 no fast path is chosen.
  (void)feature;
  return false;
#endif
}

}  // namespace qvp
