// The registries of both timers: their tables and the slots that hold them.
#include <cstring>

#include <OrboDaredi/CQVMess.h>
#include <OrboDaredi/CQVMessStep.h>
#include "measure/MeasureLocks.h"
#include "measure/TimerRegistry.h"

// Binds both timer classes to the shared registry templates, each with its own slot array and
// lock. Init empties the slots before first use, GetMessObject creates tables on demand, and
// DeleteMessObject and Term free them.
static_assert(CQVMessung::kRegistrySlots == qvmeasure::kRegistrySlots, "one registry size for both timers");
static_assert(CQVMessSteps::kRegistrySlots == qvmeasure::kRegistrySlots, "one registry size for both timers");

// ---- CQVMessung -------------------------------------------------------------

CQVMessung::CQVMessung() : m_lDepth(0), m_ulUsed(0) { std::memset(m_aMess, 0, sizeof m_aMess); }

CQVMessung::~CQVMessung() {}

// Self-assignment makes source and target overlap, which memmove allows and memcpy does not.
CQVMessung& CQVMessung::operator=(const CQVMessung& other) {
  m_lDepth = other.m_lDepth;
  std::memmove(m_aMess, other.m_aMess, sizeof m_aMess);
  m_ulUsed = other.m_ulUsed;
  return *this;
}

// Overwrites the pointers without freeing, so calling it while tables exist would leak them.
void CQVMessung::Init() { qvmeasure::ClearSlots(m_pMessObj); }

void CQVMessung::Term() { qvmeasure::ReleaseSlots(m_pMessObj); }

CQVMessung* CQVMessung::GetMessObject(QVULONG ulUser) {
  return qvmeasure::TableOf(m_pMessObj, qvframe::g_csMess, ulUser);
}

void CQVMessung::DeleteMessObject(QVULONG ulUser) {
  qvmeasure::ReleaseTableOf(m_pMessObj, qvframe::g_csMess, ulUser);
}

// ---- CQVMessSteps -----------------------------------------------------------

CQVMessSteps::CQVMessSteps() : m_lDepth(0), m_ulCount(0) { std::memset(m_aMessStep, 0, sizeof m_aMessStep); }

CQVMessSteps::~CQVMessSteps() {}

CQVMessSteps& CQVMessSteps::operator=(const CQVMessSteps& other) {
  m_lDepth = other.m_lDepth;
  std::memmove(m_aMessStep, other.m_aMessStep, sizeof m_aMessStep);
  m_ulCount = other.m_ulCount;
  return *this;
}

void CQVMessSteps::Init() { qvmeasure::ClearSlots(m_pMessObj); }

// Takes no lock, so no other thread may still be using the registry.
void CQVMessSteps::Term() { qvmeasure::ReleaseSlots(m_pMessObj); }

// EnterTable calls this with the lock already held, so the lock must be re-entrant.
CQVMessSteps* CQVMessSteps::GetMessObject(QVULONG ulUser) {
  return qvmeasure::TableOf(m_pMessObj, qvframe::g_csMessSteps, ulUser);
}

// Users from 500 up share slot 0: deleting user 700 also removes user 0's table.
void CQVMessSteps::DeleteMessObject(QVULONG ulUser) {
  qvmeasure::ReleaseTableOf(m_pMessObj, qvframe::g_csMessSteps, ulUser);
}
