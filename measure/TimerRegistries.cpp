// The step-timer registry.
#include <cstring>

#include <OrboDaredi/CQVMessStep.h>
#include "measure/MeasureLocks.h"
#include "measure/TimerRegistry.h"

static_assert(CQVMessSteps::kRegistrySlots == qvmeasure::kRegistrySlots, "one registry size for both timers");

CQVMessSteps::CQVMessSteps() : m_lDepth(0), m_ulCount(0) { std::memset(m_aMessStep, 0, sizeof m_aMessStep); }

CQVMessSteps::~CQVMessSteps() {}

CQVMessSteps& CQVMessSteps::operator=(const CQVMessSteps& other) {
  m_lDepth = other.m_lDepth;
  std::memmove(m_aMessStep, other.m_aMessStep, sizeof m_aMessStep);
  m_ulCount = other.m_ulCount;
  return *this;
}

void CQVMessSteps::Init() { qvmeasure::ClearSlots(m_pMessObj); }

void CQVMessSteps::Term() { qvmeasure::ReleaseSlots(m_pMessObj); }

CQVMessSteps* CQVMessSteps::GetMessObject(QVULONG ulUser) {
  return qvmeasure::TableOf(m_pMessObj, qvframe::g_csMessSteps, ulUser);
}

void CQVMessSteps::DeleteMessObject(QVULONG ulUser) {
  qvmeasure::ReleaseTableOf(m_pMessObj, qvframe::g_csMessSteps, ulUser);
}
