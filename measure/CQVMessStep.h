// Step timers: every run of a named step, reported as an indented tree when
// the outermost running step of the user stops.
#ifndef ORBODAREDI_CQVMESSSTEP_H
#define ORBODAREDI_CQVMESSSTEP_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVHostArgs.h>
#include <OrboDaredi/QVTypes.h>

// The library's layouts whatever #pragma pack a host has in effect (8: the
// Windows compilers' default; no field here is aligned to more).
#pragma pack(push, 8)

// One record per finished step, written when the step stops.
struct tagQVMessStep {
  const QVWCHAR* pName1;
  const QVWCHAR* pName2;
  QVULONG ulLevel;
  QVULONG ulUser;
  double dTime;
  QVULONG ulValue;  // 0xFFFFFFFF: no number
  QVLONG lDepth;    // the table's depth just after this step stopped
  QVBOOL bValid;
};

// The step table of one user, held in a registry of 500 slots.
class QV_EXPORT CQVMessSteps {
 public:
  // An enumeration, not static data: nothing beyond the listed members is exported.
  enum : uint32_t { kRegistrySlots = 500, kRecords = 2000 };

  // Depth 0, every record zero, count 0.
  CQVMessSteps();
  // Nothing to release.
  ~CQVMessSteps();
  // Copies depth, all records and count.
  CQVMessSteps& operator=(const CQVMessSteps& other);

  // Sets all slots to null without releasing anything (first process attach).
  static void QV_CDECL Init();
  // Releases every table and nulls its slot, without the lock (last detach).
  static void QV_CDECL Term();
  // The user's table (slot 0 for users of 500 or more), created on first
  // use; null only when a new table cannot be allocated.
  static CQVMessSteps* QV_CDECL GetMessObject(QVULONG ulUser);
  // Releases the user's table, if any. Not while steps of the user run.
  static void QV_CDECL DeleteMessObject(QVULONG ulUser);

  QVLONG m_lDepth;
  tagQVMessStep m_aMessStep[kRecords];
  QVULONG m_ulCount;

 private:
  static CQVMessSteps* m_pMessObj[kRegistrySlots];
  friend struct CQVMessStepsTestPeer;
  friend class CQVMessStep;  // takes a table out of its slot before the report
};

// One step timer: starts when constructed, stops when destroyed.
class QV_EXPORT CQVMessStep {
 public:
  // Starts the step (name1, name2, value) on the channel (user, level); does
  // nothing at all if that channel is not active now. value 0xFFFFFFFF
  // means no number. The names must stay valid until the report is printed.
  CQVMessStep(QVULONG ulUser, QVULONG ulLevel, QV_ELF_CONST QVWCHAR* pName1, QV_ELF_CONST QVWCHAR* pName2,
              QVULONG ulValue = 0xFFFFFFFFu);
  // Stops the step, records it and, when it was the user's last running
  // step, prints the tree and releases the table.
  ~CQVMessStep();
  // See the implementation for what assigning a running step means.
  CQVMessStep& operator=(const CQVMessStep& other);
  // Copying would share one stopwatch and one place in the depth.
  CQVMessStep(const CQVMessStep&) = delete;

  // A new step timer on the heap; null only when it cannot be allocated.
  static CQVMessStep* QV_CDECL Start(QVULONG ulUser, QVULONG ulLevel, QV_ELF_CONST QVWCHAR* pName1,
                                     QV_ELF_CONST QVWCHAR* pName2, QVULONG ulValue = 0xFFFFFFFFu);
  // Stops and frees a step made by Start; null does nothing. Always null.
  static CQVMessStep* QV_CDECL Stop(CQVMessStep* pStep);

#if QV_HOST_ADAPTERS
  // Constant names, string literals among them (see QV_HOST_ADAPTERS):
  // member templates, which the class's export does not cover.
  template <typename Name1, typename Name2, qvhost::IfReads<Name1, QVWCHAR> = 0,
            qvhost::IfReads<Name2, QVWCHAR> = 0>
  CQVMessStep(QVULONG ulUser, QVULONG ulLevel, Name1 pName1, Name2 pName2, QVULONG ulValue = 0xFFFFFFFFu)
      : CQVMessStep(ulUser, ulLevel, qvhost::Plain<QVWCHAR>(pName1), qvhost::Plain<QVWCHAR>(pName2), ulValue) {}
  template <typename Name1, typename Name2, qvhost::IfReads<Name1, QVWCHAR> = 0,
            qvhost::IfReads<Name2, QVWCHAR> = 0>
  static CQVMessStep* QV_CDECL Start(QVULONG ulUser, QVULONG ulLevel, Name1 pName1, Name2 pName2,
                                     QVULONG ulValue = 0xFFFFFFFFu) {
    return Start(ulUser, ulLevel, qvhost::Plain<QVWCHAR>(pName1), qvhost::Plain<QVWCHAR>(pName2), ulValue);
  }
#endif

 private:
  void Print();
  void Recurse(QVLONG lDepth, QVLONG lFirst, QVLONG lLast);
  void PrintResDebug(tagQVMessStep* pStep);

  CQVMessSteps* m_pMessSteps;
  tagQVMessStep* m_pStep;
  const QVWCHAR* m_pName1;
  const QVWCHAR* m_pName2;
  QVULONG m_ulValue;
  QVULONG m_ulLevel;
  QVULONG m_ulUser;
  QVULONG m_ulStopWatch;
  QVBOOL m_bActive;

  friend struct CQVMessStepTestPeer;
};

#pragma pack(pop)

#endif
