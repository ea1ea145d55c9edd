// Compiled once per packing, ORBO_HOST_PACK 0 (none), 1, 2 or 4: a host that
// includes the public headers while its own #pragma pack is in effect.
#include "LayoutRows.h"

#include <cstddef>

#if ORBO_HOST_PACK == 1
#pragma pack(1)
#elif ORBO_HOST_PACK == 2
#pragma pack(2)
#elif ORBO_HOST_PACK == 4
#pragma pack(4)
#endif
#include <OrboDaredi/OrboDaredi.h>

// Pastes the type's name into two row labels, so ORBO_SIZE(GUID) becomes "GUID size" and "GUID
// alignment". The alignment needs its own row: under pack(1) a struct of two 4-byte integers keeps
// its size of 8 while its alignment drops from 4 to 1.
#define ORBO_SIZE(T) {#T " size", sizeof(T)}, {#T " alignment", alignof(T)}
#define ORBO_FIELD(T, f) {#T "::" #f, offsetof(T, f)}

namespace {

// Two tables are compared index by index, so the order here has to be the same under each packing.
// An ORBO_SIZE line adds two rows, an ORBO_FIELD line one.
const LayoutRow kRows[] = {
    ORBO_SIZE(GUID),
    ORBO_FIELD(GUID, Data1),
    ORBO_FIELD(GUID, Data2),
    ORBO_FIELD(GUID, Data3),
    ORBO_FIELD(GUID, Data4),
    ORBO_SIZE(tagQVMessStruct),
    ORBO_FIELD(tagQVMessStruct, pName1),
    ORBO_FIELD(tagQVMessStruct, pName2),
    ORBO_FIELD(tagQVMessStruct, ulLevel),
    ORBO_FIELD(tagQVMessStruct, ulUser),
    ORBO_FIELD(tagQVMessStruct, ulCount),
    ORBO_FIELD(tagQVMessStruct, dSum),
    ORBO_FIELD(tagQVMessStruct, dMin),
    ORBO_FIELD(tagQVMessStruct, dMax),
    ORBO_SIZE(CQVMessung),
    ORBO_FIELD(CQVMessung, m_lDepth),
    ORBO_FIELD(CQVMessung, m_aMess),
    ORBO_FIELD(CQVMessung, m_ulUsed),
    ORBO_SIZE(CQVMess),
    ORBO_SIZE(tagQVMessStep),
    ORBO_FIELD(tagQVMessStep, pName1),
    ORBO_FIELD(tagQVMessStep, pName2),
    ORBO_FIELD(tagQVMessStep, ulLevel),
    ORBO_FIELD(tagQVMessStep, ulUser),
    ORBO_FIELD(tagQVMessStep, dTime),
    ORBO_FIELD(tagQVMessStep, ulValue),
    ORBO_FIELD(tagQVMessStep, lDepth),
    ORBO_FIELD(tagQVMessStep, bValid),
    ORBO_SIZE(CQVMessSteps),
    ORBO_FIELD(CQVMessSteps, m_lDepth),
    ORBO_FIELD(CQVMessSteps, m_aMessStep),
    ORBO_FIELD(CQVMessSteps, m_ulCount),
    ORBO_SIZE(CQVMessStep),
    ORBO_SIZE(CQVPVector),
    ORBO_SIZE(CQVPVector4),
    ORBO_SIZE(CQVPVector8),
    ORBO_SIZE(CQVPVector16),
    ORBO_SIZE(CQVPVector32),
    ORBO_SIZE(tagQVSrc),
    ORBO_FIELD(tagQVSrc, File),
    ORBO_FIELD(tagQVSrc, TLPos),
    ORBO_FIELD(tagQVSrc, ClipOut),
    ORBO_FIELD(tagQVSrc, RenderFile),
    ORBO_FIELD(tagQVSrc, A),
    ORBO_SIZE(CQVSrcList),
    ORBO_SIZE(ByteShuffleStuff),
    ORBO_SIZE(CQVGallog),
    ORBO_SIZE(CCritSec),
    ORBO_SIZE(CLock),
};

}  // namespace

template <>
LayoutTable HostLayouts<ORBO_HOST_PACK>() {
  // kRows has static storage, so the returned pointer stays valid after the call.
  return {kRows, sizeof kRows / sizeof kRows[0]};
}
