// The floating-point environment that the library's arithmetic is written
// for, set for the span of one call and the caller's own put back after it.
//
// A host's thread may run with any environment: flush-to-zero and
// denormals-are-zero (common in audio hosts), another rounding mode,
// unmasked exceptions, or on 32-bit x86 an x87 precision of 24 bits (as some
// graphics runtimes leave a thread). For as long as a
// DefaultFloatEnvironment lives, the calling thread computes in the IEEE
// default instead:
// - SSE (MXCSR): round to nearest, no flush-to-zero, no denormals-are-zero,
//   every exception masked;
// - the x87 on 32-bit x86: round to nearest, every exception masked, and the
//   precision of a double or more (64 bits is kept as it is: every value that
//   the library forms there is exact or rounded once before it is stored).
// When it ends, the caller's control words come back, and so do its sticky
// status flags, exactly: none raised inside is left raised, none that the
// caller had is lost. MXCSR is read once and written back once (reading it
// costs several times what writing does); its control is changed at the
// start only where the caller's differs from the default. Off x86 it does
// nothing.
#ifndef ORBODAREDI_FLOATENVIRONMENT_H
#define ORBODAREDI_FLOATENVIRONMENT_H

#include <stdint.h>

#include "platform/Platform.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
#define ORBO_FLOAT_ENVIRONMENT_X86 1
#if defined(__i386__)
#define ORBO_FLOAT_ENVIRONMENT_X87 1
#endif
#endif

namespace qvp {

class DefaultFloatEnvironment {
 public:
  DefaultFloatEnvironment();
  ~DefaultFloatEnvironment();
  DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
  DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

 private:
#if defined(ORBO_FLOAT_ENVIRONMENT_X86)
  // MXCSR: bits 0-5 the sticky flags, 6 DAZ, 7-12 the masks, 13-14 the
  // rounding, 15 FTZ. The default control is every mask and nothing else.
  static constexpr uint32_t kCsrControl = 0xFFC0u;
  static constexpr uint32_t kCsrDefault = 0x1F80u;

  // Whether this processor has MXCSR at all: always on x86-64; on 32-bit x86
  // only the SSE2 paths use it, so it is left alone where they cannot run.
  static bool HasCsr() {
#if defined(__x86_64__) || defined(__SSE2__)
    return true;
#else
    return HasCpuFeature(CpuFeature::SSE2);
#endif
  }
  static uint32_t ReadCsr() {
    uint32_t ulCsr;
    __asm__ volatile("stmxcsr %0" : "=m"(ulCsr));
    return ulCsr;
  }
  // The memory clobber keeps the caller's loads and stores (of floats too)
  // on their side of the change.
  static void WriteCsr(uint32_t ulCsr) { __asm__ volatile("ldmxcsr %0" : : "m"(ulCsr) : "memory"); }

  uint32_t m_ulCallerCsr = 0;
  bool m_bCsr = false;
#endif

#if defined(ORBO_FLOAT_ENVIRONMENT_X87)
  // x87 control word: bits 0-5 the masks, 8-9 the precision (00 24 bits,
  // 10 53 bits, 11 64 bits), 10-11 the rounding. Status word: bits 0-5 the
  // sticky flags, 6 the stack fault, 7 the error summary. Only the no-wait
  // forms are used, so that an exception the caller left pending is never
  // raised here.
  static constexpr uint16_t kCwMasks = 0x003Fu;
  static constexpr uint16_t kCwRounding = 0x0C00u;
  static constexpr uint16_t kCwAtLeastDouble = 0x0200u;
  static constexpr uint16_t kSwFlags = 0x00FFu;

  static uint16_t ReadCw() {
    uint16_t usCw;
    __asm__ volatile("fnstcw %0" : "=m"(usCw));
    return usCw;
  }
  static void WriteCw(uint16_t usCw) { __asm__ volatile("fldcw %0" : : "m"(usCw) : "memory"); }
  static uint16_t ReadSw() {
    uint16_t usSw;
    __asm__ volatile("fnstsw %0" : "=m"(usSw));
    return usSw;
  }
  // The flags of the status word as given; the rest of the environment as it is now.
  static void RestoreSwFlags(uint16_t usSw) {
    if ((usSw & kSwFlags) == 0) {
      __asm__ volatile("fnclex" : : : "memory");
      return;
    }
    // The 32-bit protected-mode environment: control, status and tag words
    // at bytes 0, 4 and 8, then the last instruction and operand.
    uint16_t ausEnvironment[14];
    __asm__ volatile("fnstenv %0" : "=m"(ausEnvironment));
    ausEnvironment[2] = static_cast<uint16_t>((ausEnvironment[2] & ~kSwFlags) | (usSw & kSwFlags));
    __asm__ volatile("fldenv %0" : : "m"(ausEnvironment) : "memory");
  }

  uint16_t m_usCallerCw = 0;
  uint16_t m_usCallerSw = 0;
  bool m_bCwChanged = false;
#endif
};

inline DefaultFloatEnvironment::DefaultFloatEnvironment() {
#if defined(ORBO_FLOAT_ENVIRONMENT_X86)
  m_bCsr = HasCsr();
  if (m_bCsr) {
    m_ulCallerCsr = ReadCsr();
    if ((m_ulCallerCsr & kCsrControl) != kCsrDefault) WriteCsr(kCsrDefault);
  }
#endif
#if defined(ORBO_FLOAT_ENVIRONMENT_X87)
  m_usCallerCw = ReadCw();
  m_usCallerSw = ReadSw();
  const bool bDefault = (m_usCallerCw & kCwMasks) == kCwMasks && (m_usCallerCw & kCwRounding) == 0 &&
                        (m_usCallerCw & kCwAtLeastDouble) != 0;
  if (!bDefault) {
    WriteCw(static_cast<uint16_t>((m_usCallerCw | kCwMasks | kCwAtLeastDouble) & ~kCwRounding));
    m_bCwChanged = true;
  }
#endif
}

inline DefaultFloatEnvironment::~DefaultFloatEnvironment() {
#if defined(ORBO_FLOAT_ENVIRONMENT_X87)
  if (m_bCwChanged) WriteCw(m_usCallerCw);
  if (((ReadSw() ^ m_usCallerSw) & kSwFlags) != 0) RestoreSwFlags(m_usCallerSw);
#endif
#if defined(ORBO_FLOAT_ENVIRONMENT_X86)
  if (m_bCsr) WriteCsr(m_ulCallerCsr);
#endif
}

// For a call that does no floating-point arithmetic but takes a float: where
// float arguments travel through the x87 (32-bit x86 without SSE
// arithmetic), copying one is an x87 load of its own, which raises the
// denormal flag for a subnormal and the invalid one for a signalling NaN,
// and traps where the caller unmasked them; there this is a
// DefaultFloatEnvironment, elsewhere nothing.
#if defined(ORBO_FLOAT_ENVIRONMENT_X87) && !defined(__SSE_MATH__)
using FloatArgumentEnvironment = DefaultFloatEnvironment;
#else
class FloatArgumentEnvironment {
 public:
  FloatArgumentEnvironment() {}
  FloatArgumentEnvironment(const FloatArgumentEnvironment&) = delete;
  FloatArgumentEnvironment& operator=(const FloatArgumentEnvironment&) = delete;
};
#endif

}  // namespace qvp

#endif
