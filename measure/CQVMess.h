// Aggregated timers: per user, how often each named section ran and its
// smallest, largest, average and total time, reported on the channel when
// the outermost running timer of the user stops.
#ifndef ORBODAREDI_CQVMESS_H
#define ORBODAREDI_CQVMESS_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVHostArgs.h>
#include <OrboDaredi/QVTypes.h>

// The library's layouts whatever #pragma pack a host has in effect (8: the
// Windows compilers' default; no field here is aligned to more).
#pragma pack(push, 8)

// One record per name pair; the pair is told apart by its two pointers.
struct tagQVMessStruct {
  const QVWCHAR* pName1;
  const QVWCHAR* pName2;
  QVULONG ulLevel;
  QVULONG ulUser;
  QVULONG ulCount;
  double dSum;
  double dMin;
  double dMax;
};

// What FindMessStruct found.
enum eFindStuctRet {
  eFindStuctFull = 0,   // the table is full and the pair has no record
  eFindStuctFound = 1,  // an existing record
  eFindStuctAdded = 2   // a new record, for the caller to fill
};

// The table of one user, held in a registry of 500 slots.
class QV_EXPORT CQVMessung {
 public:
  // An enumeration, not static data: nothing beyond the listed members is exported.
  enum : uint32_t { kRegistrySlots = 500, kRecords = 200, kMaxUsed = 199 };

  // Depth 0, every record zero, none used.
  CQVMessung();
  // Nothing to release.
  ~CQVMessung();
  // Copies depth, all records and the number used.
  CQVMessung& operator=(const CQVMessung& other);

  // Sets all slots to null without releasing anything (first process attach).
  static void QV_CDECL Init();
  // Releases every table and nulls its slot, without the lock (last detach).
  static void QV_CDECL Term();
  // The user's table (slot 0 for users of 500 or more), created on first
  // use; null only when a new table cannot be allocated.
  static CQVMessung* QV_CDECL GetMessObject(QVULONG ulUser);
  // Releases the user's table, if any. Not while timers of the user run.
  static void QV_CDECL DeleteMessObject(QVULONG ulUser);

  QVLONG m_lDepth;
  tagQVMessStruct m_aMess[kRecords];
  QVULONG m_ulUsed;

 private:
  static CQVMessung* m_pMessObj[kRegistrySlots];
  friend struct CQVMessungTestPeer;
  friend class CQVMess;  // takes a table out of its slot before the report
};

// One aggregated timer: starts when constructed, stops when destroyed.
class QV_EXPORT CQVMess {
 public:
  // Starts timing the pair (name1, name2) on the channel (user, level); does
  // nothing at all if that channel is not active now. The names must stay
  // valid until the report of the user's table has been printed.
  CQVMess(QVULONG ulUser, QVULONG ulLevel, QV_ELF_CONST QVWCHAR* pName1, QV_ELF_CONST QVWCHAR* pName2);
  // Stops the timer, records its time and, when it was the user's last
  // running timer, prints and releases the table.
  ~CQVMess();
  // Ends this timer's measurement as its destructor would and starts it
  // again, from now, with the other timer's user, level and names. Each
  // timer keeps a stopwatch and a place in the depth of its own.
  CQVMess& operator=(const CQVMess& other);
  // Copying would share one stopwatch and one place in the depth.
  CQVMess(const CQVMess&) = delete;

  // A new timer on the heap; null only when it cannot be allocated.
  static CQVMess* QV_CDECL Start(QVULONG ulUser, QVULONG ulLevel, QV_ELF_CONST QVWCHAR* pName1,
                                 QV_ELF_CONST QVWCHAR* pName2);
  // Stops and frees a timer made by Start; null does nothing. Always null.
  static CQVMess* QV_CDECL Stop(CQVMess* pMess);

#if QV_HOST_ADAPTERS
  // Constant names, string literals among them (see QV_HOST_ADAPTERS):
  // member templates, which the class's export does not cover.
  template <typename Name1, typename Name2, qvhost::IfReads<Name1, QVWCHAR> = 0,
            qvhost::IfReads<Name2, QVWCHAR> = 0>
  CQVMess(QVULONG ulUser, QVULONG ulLevel, Name1 pName1, Name2 pName2)
      : CQVMess(ulUser, ulLevel, qvhost::Plain<QVWCHAR>(pName1), qvhost::Plain<QVWCHAR>(pName2)) {}
  template <typename Name1, typename Name2, qvhost::IfReads<Name1, QVWCHAR> = 0,
            qvhost::IfReads<Name2, QVWCHAR> = 0>
  static CQVMess* QV_CDECL Start(QVULONG ulUser, QVULONG ulLevel, Name1 pName1, Name2 pName2) {
    return Start(ulUser, ulLevel, qvhost::Plain<QVWCHAR>(pName1), qvhost::Plain<QVWCHAR>(pName2));
  }
#endif

 private:
  eFindStuctRet FindMessStruct(QVULONG* pulIndex);
  void Analyse();
  void Print();

  CQVMessung* m_pMessung;
  tagQVMessStruct* m_pMessStruct;
  const QVWCHAR* m_pName1;
  const QVWCHAR* m_pName2;
  QVULONG m_ulLevel;
  QVULONG m_ulUser;
  QVULONG m_ulStopWatch;
  QVBOOL m_bActive;
};

// CQVMess::Start under a plain name, with the standard calling convention.
extern "C" QV_PLAIN_EXPORT CQVMess* QV_STDCALL StartCQVMess(QVULONG ulUser, QVULONG ulLevel,
                                                           QV_ELF_CONST QVWCHAR* pName1,
                                                           QV_ELF_CONST QVWCHAR* pName2);
// CQVMess::Stop under a plain name; always 0.
extern "C" QV_PLAIN_EXPORT QVLONG QV_STDCALL StopCQVMess(CQVMess* pMess);

#if QV_HOST_ADAPTERS
// Constant names (see QV_HOST_ADAPTERS).
template <typename Name1, typename Name2, qvhost::IfReads<Name1, QVWCHAR> = 0,
          qvhost::IfReads<Name2, QVWCHAR> = 0>
inline CQVMess* StartCQVMess(QVULONG ulUser, QVULONG ulLevel, Name1 pName1, Name2 pName2) {
  return StartCQVMess(ulUser, ulLevel, qvhost::Plain<QVWCHAR>(pName1), qvhost::Plain<QVWCHAR>(pName2));
}
#endif

#pragma pack(pop)

#endif
