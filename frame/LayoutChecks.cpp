// The layouts of the records and classes that cross the library's interface,
// pinned per target: a host built with the same toolchain must see the same
// sizes and field offsets, so a change of field order or type fails the
// build here rather than in a host.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <OrboDaredi/ByteShuffleStuff.h>
#include <OrboDaredi/CQVGallog.h>
#include <OrboDaredi/CQVMess.h>
#include <OrboDaredi/CQVMessStep.h>
#include <OrboDaredi/CQVPVector.h>
#include <OrboDaredi/CQVSrcList.h>
#include <OrboDaredi/QVTypes.h>
#include "checksum/CQVDualCRC.h"

namespace {

// The targets whose layouts are pinned: 32-bit Windows (doubles 8-byte
// aligned in records), 32-bit System V x86 (doubles 4-byte aligned) and the
// 64-bit targets with 8-byte pointers and doubles (LP64).
enum class Target { Win32, SysVI386, LP64, Other };

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
constexpr Target kTarget = Target::Win32;
#elif !defined(_WIN32) && defined(__i386__)
constexpr Target kTarget = Target::SysVI386;
#elif !defined(_WIN32) && defined(__LP64__)
constexpr Target kTarget = Target::LP64;
#else
constexpr Target kTarget = Target::Other;
#endif

// The value pinned for this target; any value passes on other targets.
constexpr bool Is(std::size_t actual, std::size_t win32, std::size_t sysvI386, std::size_t lp64) {
  return kTarget == Target::Win32      ? actual == win32
         : kTarget == Target::SysVI386 ? actual == sysvI386
         : kTarget == Target::LP64     ? actual == lp64
                                       : true;
}

// The same on every target.
constexpr bool Is(std::size_t actual, std::size_t everywhere) { return actual == everywhere; }

// GUID: the platform's own record on Windows, the same 16 bytes elsewhere.
static_assert(Is(sizeof(GUID), 16), "GUID");
static_assert(Is(offsetof(GUID, Data1), 0) && Is(offsetof(GUID, Data2), 4) && Is(offsetof(GUID, Data3), 6) &&
                  Is(offsetof(GUID, Data4), 8),
              "GUID fields");
static_assert(Is(sizeof(QVWCHAR), 2), "QVWCHAR");

// The 32-bit fields keep the interface's types: long and unsigned long on
// Windows, whose hosts declare them so; int32_t and uint32_t elsewhere.
static_assert(sizeof(QVLONG) == 4 && sizeof(QVULONG) == 4 && sizeof(QVBOOL) == 4, "32-bit vocabulary");
#if defined(_WIN32)
static_assert(std::is_same<QVLONG, long>::value && std::is_same<QVULONG, unsigned long>::value &&
                  std::is_same<QVBOOL, int>::value,
              "the Windows types of the interface");
#else
static_assert(std::is_same<QVLONG, int32_t>::value && std::is_same<QVULONG, uint32_t>::value &&
                  std::is_same<QVBOOL, int32_t>::value,
              "the fixed-width types of the interface");
#endif

template <typename Field, typename Vocabulary>
constexpr bool kTyped = std::is_same<Field, Vocabulary>::value;

static_assert(kTyped<decltype(tagQVMessStruct::ulLevel), QVULONG> && kTyped<decltype(tagQVMessStruct::ulUser), QVULONG> &&
                  kTyped<decltype(tagQVMessStruct::ulCount), QVULONG>,
              "tagQVMessStruct field types");
static_assert(kTyped<decltype(CQVMessung::m_lDepth), QVLONG> && kTyped<decltype(CQVMessung::m_ulUsed), QVULONG>,
              "CQVMessung field types");
static_assert(kTyped<decltype(tagQVMessStep::ulLevel), QVULONG> && kTyped<decltype(tagQVMessStep::ulUser), QVULONG> &&
                  kTyped<decltype(tagQVMessStep::ulValue), QVULONG> &&
                  kTyped<decltype(tagQVMessStep::lDepth), QVLONG> && kTyped<decltype(tagQVMessStep::bValid), QVBOOL>,
              "tagQVMessStep field types");
static_assert(kTyped<decltype(CQVMessSteps::m_lDepth), QVLONG> && kTyped<decltype(CQVMessSteps::m_ulCount), QVULONG>,
              "CQVMessSteps field types");
static_assert(kTyped<decltype(tagQVSrc::TLPos), QVLONG> && kTyped<decltype(tagQVSrc::SlicePos), QVLONG> &&
                  kTyped<decltype(tagQVSrc::SliceDur), QVLONG> && kTyped<decltype(tagQVSrc::MarkIn), QVLONG> &&
                  kTyped<decltype(tagQVSrc::MarkOut), QVLONG> && kTyped<decltype(tagQVSrc::ClipIn), QVLONG> &&
                  kTyped<decltype(tagQVSrc::ClipOut), QVLONG> && kTyped<decltype(tagQVSrc::A), QVLONG>,
              "tagQVSrc field types");

// Aggregated timers: the record of a name pair and the table of a user.
static_assert(Is(offsetof(tagQVMessStruct, pName1), 0, 0, 0), "tagQVMessStruct::pName1");
static_assert(Is(offsetof(tagQVMessStruct, pName2), 4, 4, 8), "tagQVMessStruct::pName2");
static_assert(Is(offsetof(tagQVMessStruct, ulLevel), 8, 8, 16), "tagQVMessStruct::ulLevel");
static_assert(Is(offsetof(tagQVMessStruct, ulUser), 12, 12, 20), "tagQVMessStruct::ulUser");
static_assert(Is(offsetof(tagQVMessStruct, ulCount), 16, 16, 24), "tagQVMessStruct::ulCount");
static_assert(Is(offsetof(tagQVMessStruct, dSum), 24, 20, 32), "tagQVMessStruct::dSum");
static_assert(Is(offsetof(tagQVMessStruct, dMin), 32, 28, 40), "tagQVMessStruct::dMin");
static_assert(Is(offsetof(tagQVMessStruct, dMax), 40, 36, 48), "tagQVMessStruct::dMax");
static_assert(Is(sizeof(tagQVMessStruct), 48, 44, 56), "tagQVMessStruct");

static_assert(Is(offsetof(CQVMessung, m_lDepth), 0, 0, 0), "CQVMessung::m_lDepth");
static_assert(Is(offsetof(CQVMessung, m_aMess), 8, 4, 8), "CQVMessung::m_aMess");
static_assert(Is(offsetof(CQVMessung, m_ulUsed), 9608, 8804, 11208), "CQVMessung::m_ulUsed");
static_assert(Is(sizeof(CQVMessung), 9616, 8808, 11216), "CQVMessung");
static_assert(Is(sizeof(CQVMess), 32, 32, 48), "CQVMess");

// Step timers: the record of one run and the table of a user.
static_assert(Is(offsetof(tagQVMessStep, pName1), 0, 0, 0), "tagQVMessStep::pName1");
static_assert(Is(offsetof(tagQVMessStep, pName2), 4, 4, 8), "tagQVMessStep::pName2");
static_assert(Is(offsetof(tagQVMessStep, ulLevel), 8, 8, 16), "tagQVMessStep::ulLevel");
static_assert(Is(offsetof(tagQVMessStep, ulUser), 12, 12, 20), "tagQVMessStep::ulUser");
static_assert(Is(offsetof(tagQVMessStep, dTime), 16, 16, 24), "tagQVMessStep::dTime");
static_assert(Is(offsetof(tagQVMessStep, ulValue), 24, 24, 32), "tagQVMessStep::ulValue");
static_assert(Is(offsetof(tagQVMessStep, lDepth), 28, 28, 36), "tagQVMessStep::lDepth");
static_assert(Is(offsetof(tagQVMessStep, bValid), 32, 32, 40), "tagQVMessStep::bValid");
static_assert(Is(sizeof(tagQVMessStep), 40, 36, 48), "tagQVMessStep");

static_assert(Is(offsetof(CQVMessSteps, m_lDepth), 0, 0, 0), "CQVMessSteps::m_lDepth");
static_assert(Is(offsetof(CQVMessSteps, m_aMessStep), 8, 4, 8), "CQVMessSteps::m_aMessStep");
static_assert(Is(offsetof(CQVMessSteps, m_ulCount), 80008, 72004, 96008), "CQVMessSteps::m_ulCount");
static_assert(Is(sizeof(CQVMessSteps), 80016, 72008, 96016), "CQVMessSteps");
static_assert(Is(sizeof(CQVMessStep), 36, 36, 56), "CQVMessStep");

// The pointer vector: its protected fields, seen from a class of its own
// family, and the inline-storage variants right after them.
struct PointerVectorLayout : CQVPVector {
  // Never called: a member function's body sees the class complete.
  static void Check() {
    static_assert(Is(offsetof(PointerVectorLayout, m_lNewMemSize), 0, 0, 0), "CQVPVector::m_lNewMemSize");
    static_assert(Is(offsetof(PointerVectorLayout, m_ulMemSize), 4, 4, 4), "CQVPVector::m_ulMemSize");
    static_assert(Is(offsetof(PointerVectorLayout, m_ulCount), 8, 8, 8), "CQVPVector::m_ulCount");
    static_assert(Is(offsetof(PointerVectorLayout, m_ppVector), 12, 12, 16), "CQVPVector::m_ppVector");
    static_assert(Is(offsetof(PointerVectorLayout, m_ppInline), 16, 16, 24), "CQVPVector::m_ppInline");
    static_assert(Is(offsetof(PointerVectorLayout, m_ulInlineSize), 20, 20, 32), "CQVPVector::m_ulInlineSize");
    static_assert(Is(offsetof(PointerVectorLayout, m_ulNext), 24, 24, 36), "CQVPVector::m_ulNext");
    static_assert(kTyped<decltype(m_lNewMemSize), QVLONG> && kTyped<decltype(m_ulMemSize), QVULONG> &&
                      kTyped<decltype(m_ulCount), QVULONG> && kTyped<decltype(m_ulInlineSize), QVULONG> &&
                      kTyped<decltype(m_ulNext), QVULONG>,
                  "CQVPVector field types");
  }
};
static_assert(Is(sizeof(CQVPVector), 28, 28, 40), "CQVPVector");
static_assert(Is(sizeof(CQVPVector4), 44, 44, 72), "CQVPVector4");
static_assert(Is(sizeof(CQVPVector8), 60, 60, 104), "CQVPVector8");
static_assert(Is(sizeof(CQVPVector16), 92, 92, 168), "CQVPVector16");
static_assert(Is(sizeof(CQVPVector32), 156, 156, 296), "CQVPVector32");

// The source list and its record (whose field offsets its header pins).
static_assert(Is(sizeof(tagQVSrc), 556), "tagQVSrc");
static_assert(Is(sizeof(eQVType), 4), "eQVType");
static_assert(Is(sizeof(CQVSrcList), 8, 8, 16), "CQVSrcList");

// The dual CRC engine, the guard-page allocator, byte shuffling.
static_assert(Is(offsetof(CQVDualCRC, m_ulShift1), 0) && Is(offsetof(CQVDualCRC, m_ulShift2), 4) &&
                  Is(offsetof(CQVDualCRC, m_ulMask1), 8) && Is(offsetof(CQVDualCRC, m_ulMask2), 12) &&
                  Is(offsetof(CQVDualCRC, m_aulTable1), 16) && Is(offsetof(CQVDualCRC, m_aulTable2), 1040),
              "CQVDualCRC fields");
static_assert(Is(sizeof(CQVDualCRC), 2064), "CQVDualCRC");
static_assert(Is(sizeof(CQVGallog), 4), "CQVGallog");
static_assert(Is(sizeof(ByteShuffleStuff), 1), "ByteShuffleStuff");

}  // namespace
