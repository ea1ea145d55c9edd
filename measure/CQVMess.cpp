// Aggregated timers.
#include <OrboDaredi/CQVMess.h>

#include <new>

#include <OrboDaredi/OssirU.h>
#include <OrboDaredi/zadavud.h>
#include "measure/MeasureLocks.h"
#include "measure/TimerRegistry.h"
#include "platform/Platform.h"

namespace {

const QVWCHAR kInvalidStopWatch[] = QV_T("CQVMess::~CQVMess() -> Invalid StopWatch-Handle (== 0) !!!\r\n");
const QVWCHAR kHeader[] =
    QV_T("CQVMess-------------------------------------------------------------------- Count ------ Min ")
    QV_T("------ Max ------ Avg ------ Sum\r\n");
const QVWCHAR kSummary[] = QV_T("%-42s - %-30s %5d                                   %9.3lf\r\n");
const QVWCHAR kDetail[] = QV_T("  %40s - %-30s %5d  %9.3lf  %9.3lf  %9.3lf  %9.3lf\r\n");

}  // namespace

// The destructor and operator= of an inactive timer look at its flag first.
CQVMess::CQVMess(QVULONG ulUser, QVULONG ulLevel, QV_ELF_CONST QVWCHAR* pName1, QV_ELF_CONST QVWCHAR* pName2)
    : m_ulLevel(ulLevel), m_ulUser(ulUser), m_bActive(0) {
  struct Active {
    [[gnu::noinline]] static void Start(CQVMess& timer, const QVWCHAR* name1, const QVWCHAR* name2) {
      timer.m_pMessung = nullptr;
      timer.m_pMessStruct = nullptr;
      timer.m_pName1 = name1;
      timer.m_pName2 = name2;
      timer.m_ulStopWatch = 0;
      timer.m_bActive = 1;
      {
        CLock hold(qvframe::g_csMess);
        timer.m_pMessung = qvmeasure::EnterTable<CQVMessung>(timer.m_ulUser);
        if (timer.m_pMessung == nullptr) {
          // No table to count in: the timer stays as inert as on a silent channel.
          timer.m_bActive = 0;
          return;
        }
        timer.m_pMessStruct = timer.m_pMessung->m_aMess;
      }
      timer.m_ulStopWatch = qvmeasure::StartedStopWatch();
    }
  };
  qvmeasure::StartWhenActive<Active>(*this, ulUser, ulLevel, pName1, pName2);
}

CQVMess::~CQVMess() {
  if (m_bActive == 0) return;
  if (m_ulStopWatch == 0) {
    try {
      wPrintf(0, 6, kInvalidStopWatch);
    } catch (...) {
      // A stop never throws into its caller.
    }
    return;
  }
  // Read before the lock: waiting for it is not part of the section.
  const double t = StopWatch(m_ulStopWatch, 2);
  CLock hold(qvframe::g_csMess);
  m_pMessung->m_lDepth = qvmeasure::Raised(m_pMessung->m_lDepth, -1);
  QVULONG index = 0;
  switch (FindMessStruct(&index)) {
    case eFindStuctAdded: {
      tagQVMessStruct& r = m_pMessung->m_aMess[index];
      r.pName1 = m_pName1;
      r.pName2 = m_pName2;
      r.ulLevel = m_ulLevel;
      r.ulUser = m_ulUser;
      r.ulCount = 1;
      r.dSum = t;
      r.dMin = t;
      r.dMax = t;
      break;
    }
    case eFindStuctFound: {
      tagQVMessStruct& r = m_pMessung->m_aMess[index];
      ++r.ulCount;
      r.dSum += t;
      if (t < r.dMin) {
        r.dMin = t;
      } else if (t > r.dMax) {
        r.dMax = t;
      }
      break;
    }
    case eFindStuctFull:
      break;
  }
  CloseStopWatch(m_ulStopWatch);
  Print();
}

CQVMess& CQVMess::operator=(const CQVMess& other) {
  if (this == &other) return *this;
  // Read the source first: stopping this timer may release a table. An
  // inactive source has set no names to read.
  const uint32_t user = other.m_ulUser;
  const uint32_t level = other.m_ulLevel;
  const QVWCHAR* name1 = other.m_bActive != 0 ? other.m_pName1 : nullptr;
  const QVWCHAR* name2 = other.m_bActive != 0 ? other.m_pName2 : nullptr;
  this->~CQVMess();
  new (this) CQVMess(user, level, name1, name2);
  return *this;
}

CQVMess* CQVMess::Start(QVULONG ulUser, QVULONG ulLevel, QV_ELF_CONST QVWCHAR* pName1,
                        QV_ELF_CONST QVWCHAR* pName2) {
  void* memory = qvp::GlobalAllocate(sizeof(CQVMess));
  if (memory == nullptr) return nullptr;
  return new (memory) CQVMess(ulUser, ulLevel, pName1, pName2);
}

CQVMess* CQVMess::Stop(CQVMess* pMess) {
  if (pMess != nullptr) {
    pMess->~CQVMess();
    qvp::GlobalRelease(pMess);
  }
  return nullptr;
}

eFindStuctRet CQVMess::FindMessStruct(QVULONG* pulIndex) {
  CQVMessung& table = *m_pMessung;
  for (uint32_t i = 0; i < table.m_ulUsed; ++i) {
    if (table.m_aMess[i].pName1 == m_pName1 && table.m_aMess[i].pName2 == m_pName2) {
      *pulIndex = i;
      return eFindStuctFound;
    }
  }
  if (table.m_ulUsed >= CQVMessung::kMaxUsed) return eFindStuctFull;
  *pulIndex = table.m_ulUsed++;
  return eFindStuctAdded;
}

void CQVMess::Analyse() {
  const CQVMessung& table = *m_pMessung;
  // Only a table whose depth was forced to 0 can be printed with no record.
  if (table.m_ulUsed == 0) return;
  const tagQVMessStruct& last = table.m_aMess[table.m_ulUsed - 1];
  wPrintf(last.ulUser, last.ulLevel, kHeader);
  wPrintf(last.ulUser, last.ulLevel, kSummary, last.pName1, last.pName2,
          static_cast<int32_t>(last.ulCount), last.dSum);
  for (uint32_t i = table.m_ulUsed - 1; i-- > 0;) {
    const tagQVMessStruct& r = table.m_aMess[i];
    const double average = r.dSum / static_cast<double>(r.ulCount);
    wPrintf(r.ulUser, r.ulLevel, kDetail, r.pName1, r.pName2, static_cast<int32_t>(r.ulCount), r.dMin,
            r.dMax, average, r.dSum);
  }
}

void CQVMess::Print() {
  if (m_pMessung->m_lDepth < 0) m_pMessung->m_lDepth = 0;
  if (m_pMessung->m_lDepth != 0) return;
  // Under the registry lock, which the stop holds: see DetachTable.
  qvmeasure::DetachTable(CQVMessung::m_pMessObj, qvframe::g_csMess, m_ulUser, m_pMessung);
  try {
    Analyse();
  } catch (...) {
    // A report that fails half-way still ends the table.
  }
  qvmeasure::DeleteTable(m_pMessung);
  m_pMessung = nullptr;
  m_pMessStruct = nullptr;
}

CQVMess* QV_STDCALL StartCQVMess(QVULONG ulUser, QVULONG ulLevel, QV_ELF_CONST QVWCHAR* pName1,
                                 QV_ELF_CONST QVWCHAR* pName2) {
  return CQVMess::Start(ulUser, ulLevel, pName1, pName2);
}

QVLONG QV_STDCALL StopCQVMess(CQVMess* pMess) {
  CQVMess::Stop(pMess);
  return 0;
}
