// Test support: the one definition of each test peer, the friend through
// which tests, fuzz targets, benchmarks and the MSVC-ABI host reach a
// class's internals.
#ifndef ORBO_TESTS_TESTPEERS_H
#define ORBO_TESTS_TESTPEERS_H

#include <cstddef>
#include <cstdint>
#include <new>

#include <OrboDaredi/ByteShuffleStuff.h>
#include <OrboDaredi/CQVMess.h>
#include <OrboDaredi/CQVMessStep.h>
#include <OrboDaredi/CQVPVector.h>
#include <OrboDaredi/CQVSrcList.h>

// The aggregated-timer registry's slots.
struct CQVMessungTestPeer {
  static CQVMessung* Slot(uint32_t index) { return CQVMessung::m_pMessObj[index]; }
};

// The step-timer registry's slots.
struct CQVMessStepsTestPeer {
  static CQVMessSteps* Slot(uint32_t index) { return CQVMessSteps::m_pMessObj[index]; }
};

// A step's report walk and line, run on records of the caller's own, and
// the state of a step.
struct CQVMessStepTestPeer {
  // A pair that no test switches on: the steps below stay inert.
  static constexpr uint32_t kSilentUser = 499;
  static constexpr uint32_t kSilentLevel = 31;

  static void Recurse(tagQVMessStep* records, int32_t depth, int32_t first, int32_t last) {
    CQVMessStep step(kSilentUser, kSilentLevel, nullptr, nullptr);
    step.m_pStep = records;
    step.Recurse(depth, first, last);
    step.m_pStep = nullptr;
  }
  static void PrintResDebug(tagQVMessStep* record) {
    CQVMessStep step(kSilentUser, kSilentLevel, nullptr, nullptr);
    step.PrintResDebug(record);
  }
  // The same on a step of the caller's, through its own entries.
  static void Recurse(CQVMessStep& step, QVLONG depth, QVLONG first, QVLONG last) {
    step.Recurse(depth, first, last);
  }
  static void PrintResDebug(CQVMessStep& step, tagQVMessStep* record) { step.PrintResDebug(record); }
  static CQVMessSteps* Table(const CQVMessStep& step) { return step.m_pMessSteps; }
  static int32_t Active(const CQVMessStep& step) { return step.m_bActive; }
};

// The pointer vector's storage and growth.
struct CQVPVectorTestPeer {
  static uint32_t Capacity(const CQVPVector& v) { return v.m_ulMemSize; }
  static int32_t Step(const CQVPVector& v) { return v.m_lNewMemSize; }
  static void** Inline(const CQVPVector& v) { return v.m_ppInline; }
  static uint32_t InlineSize(const CQVPVector& v) { return v.m_ulInlineSize; }
  static bool OnInline(const CQVPVector& v) { return v.m_ppVector == v.m_ppInline; }
  static int32_t Resize(CQVPVector& v, int32_t delta) { return v.ResizeVector(delta); }

  // Hosts and subclasses see the fields in this order.
  static_assert(offsetof(CQVPVector, m_lNewMemSize) == 0, "field order");
  static_assert(offsetof(CQVPVector, m_ulMemSize) > offsetof(CQVPVector, m_lNewMemSize), "field order");
  static_assert(offsetof(CQVPVector, m_ulCount) > offsetof(CQVPVector, m_ulMemSize), "field order");
  static_assert(offsetof(CQVPVector, m_ppVector) > offsetof(CQVPVector, m_ulCount), "field order");
  static_assert(offsetof(CQVPVector, m_ppInline) > offsetof(CQVPVector, m_ppVector), "field order");
  static_assert(offsetof(CQVPVector, m_ulInlineSize) > offsetof(CQVPVector, m_ppInline), "field order");
  static_assert(offsetof(CQVPVector, m_ulNext) > offsetof(CQVPVector, m_ulInlineSize), "field order");
};

// The source list's store.
struct CQVSrcListTestPeer {
  static CQVPVector32& Store(const CQVSrcList& list) { return *list.m_pVector; }
  // A list built and ended in the caller's memory, past Create and Destroy.
  static CQVSrcList* Construct(void* memory) { return new (memory) CQVSrcList(); }
  static void Destruct(CQVSrcList* list) { list->~CQVSrcList(); }
};

// The byte shuffle's cached MMX answer, which picks its path.
struct ByteShuffleStuffTestPeer {
  static QVULONG& Cache() { return ByteShuffleStuff::dw_mmxsupport_already_tested; }
  static bool HasMMXSupport() { return ByteShuffleStuff::HasMMXSupport(); }
};

#endif
