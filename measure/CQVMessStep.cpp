// Step timers: recording each finished step and printing the user's tree.
#include <OrboDaredi/CQVMessStep.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include <OrboDaredi/OssirU.h>
#include <OrboDaredi/zadavud.h>
#include "measure/MeasureLocks.h"
#include "measure/TimerRegistry.h"
#include "platform/Platform.h"
#include "platform/text16/Text16.h"

namespace {

const QVWCHAR kInvalidStopWatch[] = QV_T("CQVMessStep::~CQVMessStep() -> Invalid StopWatch-Handle (== 0) !!!\r\n");
const QVWCHAR kStepLine[] = QV_T("%2d | %9.3lf | %s\r\n");

constexpr uint32_t kNoValue = 0xFFFFFFFFu;
// The text of a line, its terminating zero included.
constexpr std::size_t kLineUnits = 200;
constexpr int32_t kMaxIndent = 50;
constexpr std::size_t kLeftColumn = 40;
// Only a name shorter than this is split at its colon.
constexpr std::size_t kSplitBelow = 180;
// The separator after the colon is taken to be two code units wide ("::").
constexpr std::size_t kSeparatorUnits = 2;


// The step's number as the signed 32-bit value that "[%ld]" prints.
int32_t AsSigned(uint32_t value) {
  return value <= 0x7FFFFFFFu ? static_cast<int32_t>(value) : -static_cast<int32_t>(~value) - 1;
}

// Enough blanks for the indentation and for the fill of the left column.
const QVWCHAR kBlanks[] = QV_T("                                                  ");
constexpr std::size_t kBlankUnits = sizeof kBlanks / sizeof kBlanks[0] - 1;
static_assert(kBlankUnits >= static_cast<std::size_t>(kMaxIndent) && kBlankUnits >= kLeftColumn,
              "blanks for the indentation and the fill");

// A line of at most kLineUnits - 1 code units and its zero, built piece by
// piece with block copies. Whatever does not fit is cut off.
class StepLine {
 public:
  StepLine() : m_length(0), m_cut(false) { m_aText[0] = 0; }

  // Appends count blanks, 0 <= count <= kBlankUnits.
  void Spaces(std::size_t count) { Append(kBlanks + (kBlankUnits - count), count); }
  // Appends a whole zero-terminated text.
  void Text(const QVWCHAR* text) { Append(text, qvp::WideLength(text)); }
  // Appends the first units code units of text.
  void Run(const QVWCHAR* text, std::size_t units) { Append(text, units); }
  // Appends the step's number in brackets, as a signed 32-bit value.
  void Value(uint32_t value) { Add(qvp::WideFormat(Tail(), Room(), QV_T("[%ld]"), AsSigned(value))); }

  // Ends the line. A cut that fell between the two halves of a surrogate
  // pair also drops the dangling high half.
  const QVWCHAR* Finish() {
    if (m_cut && m_length > 0) {
      const QVWCHAR last = m_aText[m_length - 1];
      if (last >= 0xD800 && last <= 0xDBFF) m_aText[--m_length] = 0;
    }
    return m_aText;
  }

  std::size_t Length() const { return m_length; }

 private:
  QVWCHAR* Tail() { return m_aText + m_length; }
  std::size_t Room() const { return kLineUnits - m_length; }
  // Copies what fits of the units code units of text (none of them zero) in
  // one block, keeping the unit for the zero.
  void Append(const QVWCHAR* text, std::size_t units) {
    const std::size_t fits = units < Room() - 1 ? units : Room() - 1;
    std::memcpy(Tail(), text, fits * sizeof(QVWCHAR));
    Tail()[fits] = 0;
    Grow(units);
  }
  void Add(int written) { Grow(written > 0 ? static_cast<std::size_t>(written) : 0); }
  // The piece just written wanted `units` code units.
  void Grow(std::size_t units) {
    if (units >= Room()) {
      m_cut = true;
      m_length = kLineUnits - 1;
    } else {
      m_length += units;
    }
  }

  QVWCHAR m_aText[kLineUnits];
  std::size_t m_length;
  bool m_cut;
};

// Users 0 and 500 or more share the table of slot 0, and different users
// may run on different threads: every change to that table's depth, records
// and count, and the stop's decision to report it, happens under the
// step-timer registry lock. The tables of users 1 to 499 belong to one
// thread at a time and take no lock.
// The lock is held through a CLock, never CCritSec::Lock: of zadavud the
// library calls only what every product's zadavud.dll exports (the CCritSec
// and CLock constructors and destructors, the stopwatches).
class SharedSlotLock {
 public:
  explicit SharedSlotLock(uint32_t user) {
    if (qvmeasure::SlotOf(user) == 0) m_hold.emplace(qvframe::g_csMessSteps);
  }
  SharedSlotLock(const SharedSlotLock&) = delete;
  SharedSlotLock& operator=(const SharedSlotLock&) = delete;

 private:
  std::optional<CLock> m_hold;
};

}  // namespace

// The destructor and operator= of an inactive step look at its flag first.
CQVMessStep::CQVMessStep(QVULONG ulUser, QVULONG ulLevel, QV_ELF_CONST QVWCHAR* pName1, QV_ELF_CONST QVWCHAR* pName2,
                         QVULONG ulValue)
    : m_ulLevel(ulLevel), m_ulUser(ulUser), m_bActive(0) {
  struct Active {
    [[gnu::noinline]] static void Start(CQVMessStep& step, const QVWCHAR* name1, const QVWCHAR* name2,
                                        QVULONG value) {
      step.m_pStep = nullptr;
      step.m_pName1 = name1;
      step.m_pName2 = name2;
      step.m_ulValue = value;
      step.m_ulStopWatch = 0;
      step.m_bActive = 1;
      {
        SharedSlotLock hold(step.m_ulUser);
        step.m_pMessSteps = qvmeasure::EnterTable<CQVMessSteps>(step.m_ulUser);
        if (step.m_pMessSteps == nullptr) {
          // No table to record in: the step stays as inert as on a silent channel.
          step.m_bActive = 0;
          return;
        }
        step.m_pStep = step.m_pMessSteps->m_aMessStep;
      }
      step.m_ulStopWatch = qvmeasure::StartedStopWatch();
    }
  };
  qvmeasure::StartWhenActive<Active>(*this, ulUser, ulLevel, pName1, pName2, ulValue);
}

CQVMessStep::~CQVMessStep() {
  if (m_bActive == 0) return;
  if (m_ulStopWatch == 0) {
    try {
      wPrintf(0, 6, kInvalidStopWatch);
    } catch (...) {
      // A stop never throws into its caller.
    }
    return;
  }
  const double t = StopWatch(m_ulStopWatch, 2);
  CQVMessSteps& table = *m_pMessSteps;
  bool last = false;
  {
    SharedSlotLock hold(m_ulUser);
    table.m_lDepth = qvmeasure::Raised(table.m_lDepth, -1);
    if (table.m_ulCount < CQVMessSteps::kRecords) {
      tagQVMessStep& r = table.m_aMessStep[table.m_ulCount];
      r.pName1 = m_pName1;
      r.pName2 = m_pName2;
      r.ulLevel = m_ulLevel;
      r.ulUser = m_ulUser;
      r.dTime = t;
      r.ulValue = m_ulValue;
      r.lDepth = table.m_lDepth;
      r.bValid = 1;
      ++table.m_ulCount;
    }
    if (table.m_lDepth < 0) table.m_lDepth = 0;
    // The last running step of the table takes it out of its slot (see
    // DetachTable); another step still running keeps it there.
    if (table.m_lDepth == 0) {
      qvmeasure::DetachTable(CQVMessSteps::m_pMessObj, qvframe::g_csMessSteps, m_ulUser, m_pMessSteps);
      last = true;
    }
  }
  CloseStopWatch(m_ulStopWatch);
  if (last) Print();
}

// Assigning ends this step as its destructor would (recording it, and
// printing the tree if it was the user's last running step) and starts it
// again, from now, with the other step's user, level, names and number.
// Each step keeps a stopwatch and a place in the depth of its own.
CQVMessStep& CQVMessStep::operator=(const CQVMessStep& other) {
  if (this == &other) return *this;
  // Read the source first: stopping this step may release a table. An
  // inactive source has set no names or number to read.
  const bool active = other.m_bActive != 0;
  const uint32_t user = other.m_ulUser;
  const uint32_t level = other.m_ulLevel;
  const QVWCHAR* name1 = active ? other.m_pName1 : nullptr;
  const QVWCHAR* name2 = active ? other.m_pName2 : nullptr;
  const uint32_t value = active ? other.m_ulValue : kNoValue;
  this->~CQVMessStep();
  new (this) CQVMessStep(user, level, name1, name2, value);
  return *this;
}

CQVMessStep* CQVMessStep::Start(QVULONG ulUser, QVULONG ulLevel, QV_ELF_CONST QVWCHAR* pName1,
                                 QV_ELF_CONST QVWCHAR* pName2,
                                QVULONG ulValue) {
  void* memory = qvp::GlobalAllocate(sizeof(CQVMessStep));
  if (memory == nullptr) return nullptr;
  return new (memory) CQVMessStep(ulUser, ulLevel, pName1, pName2, ulValue);
}

CQVMessStep* CQVMessStep::Stop(CQVMessStep* pStep) {
  if (pStep != nullptr) {
    pStep->~CQVMessStep();
    qvp::GlobalRelease(pStep);
  }
  return nullptr;
}

// Reports the table that the stop has taken out of its slot, which no other
// step can reach any more, and releases it.
void CQVMessStep::Print() {
  try {
    Recurse(0, 0, static_cast<int32_t>(m_pMessSteps->m_ulCount) - 1);
  } catch (...) {
    // A report that fails half-way still ends the table.
  }
  qvmeasure::DeleteTable(m_pMessSteps);
  m_pMessSteps = nullptr;
  m_pStep = nullptr;
}

namespace {

// No record: above every index of a table.
constexpr uint16_t kNoRecord = 0xFFFF;
static_assert(CQVMessSteps::kRecords < kNoRecord, "record indices fit below the mark of none");

// The report's pre-order walk, without recursion: it prints what
//
//   Recurse(d, first, last):
//     boundary = first
//     for i = first .. last:
//       if record i has depth d: print it; Recurse(d + 1, boundary, i); boundary = i
//
// prints, in its order, in time linear in the range (at most a table) and
// with two arrays of 16-bit indices on the stack (8 KB). Invariant: `sweep`
// stands just past the boundary of the open inner call, `ahead[level]` is
// the first record of that level at or after it, and `next[k]` the next
// record of k's level. So a record's first child is ahead[level + 1] if that
// comes before it, and its parent is ahead[level - 1]. Levels that can never
// print (below d, or beyond d + last - first) are passed over.
template <typename Print>
void LinearPreOrder(tagQVMessStep* records, int32_t lDepth, int32_t lFirst, int32_t lLast, Print print) {
  tagQVMessStep* const range = records + lFirst;
  const uint32_t count = static_cast<uint32_t>(lLast - lFirst) + 1;
  // Depth lDepth + widest is the deepest that can print, and stays an int32.
  const int64_t widest = std::min<int64_t>(count - 1, int64_t{INT32_MAX} - lDepth);
  // The level of record k below lDepth, or -1 when it can never print.
  const auto levelOf = [&](uint32_t k) -> int32_t {
    const int64_t level = int64_t{range[k].lDepth} - lDepth;
    return level >= 0 && level <= widest ? static_cast<int32_t>(level) : -1;
  };

  uint16_t ahead[CQVMessSteps::kRecords];  // by level: the first record at or after the sweep
  uint16_t next[CQVMessSteps::kRecords];   // by record: the next one of the same level
  for (int64_t level = 0; level <= widest; ++level) ahead[level] = kNoRecord;
  for (uint32_t k = count; k-- > 0;) {
    const int32_t level = levelOf(k);
    if (level < 0) continue;
    next[k] = ahead[level];
    ahead[level] = static_cast<uint16_t>(k);
  }

  uint32_t sweep = 0;
  uint32_t at = ahead[0];
  int32_t level = 0;
  if (at == kNoRecord) return;
  for (;;) {
    print(&range[at]);
    if (level < widest && ahead[level + 1] < at) {
      at = ahead[level + 1];  // the first child
      ++level;
      continue;
    }
    // No child left: the next sibling of this record or of its nearest
    // ancestor that has one.
    for (;;) {
      const uint32_t sibling = next[at];
      if (level == 0) {
        if (sibling == kNoRecord) return;
      } else if (sibling > ahead[level - 1]) {
        at = ahead[level - 1];  // the parent, printed before its children
        --level;
        continue;
      }
      // `at` becomes the boundary of its sibling's children.
      for (; sweep <= at; ++sweep) {
        const int32_t passed = levelOf(sweep);
        if (passed >= 0) ahead[passed] = next[sweep];
      }
      at = sibling;
      break;
    }
  }
}

}  // namespace

// Prints, in pre-order, the records of depth lDepth between lFirst and
// lLast, each followed by its children, without recursing: a tree nested as
// deep as the table is long needs no more stack than a flat one. The range
// lies in one table (the report passes its whole table); nothing else is walked.
void CQVMessStep::Recurse(QVLONG lDepth, QVLONG lFirst, QVLONG lLast) {
  if (lFirst > lLast || lFirst < 0 || lLast - lFirst >= static_cast<int32_t>(CQVMessSteps::kRecords)) return;
  LinearPreOrder(m_pStep, lDepth, lFirst, lLast, [this](tagQVMessStep* record) { PrintResDebug(record); });
}

void CQVMessStep::PrintResDebug(tagQVMessStep* pStep) {
  const tagQVMessStep& r = *pStep;
  if (Is_wPrintf_User_Level_Active(r.ulUser, r.ulLevel) == 0) return;
  if (r.pName1 == nullptr) return;
  const QVWCHAR* name2 = r.pName2 != nullptr ? r.pName2 : QV_T("");
  const std::size_t indent =
      static_cast<std::size_t>(r.lDepth < 0 ? 0 : (r.lDepth > kMaxIndent ? kMaxIndent : r.lDepth));

  // Split name1 at its first colon into the left and the right column.
  const std::size_t length = qvp::WideLength(r.pName1);
  std::size_t leftUnits = length;
  const QVWCHAR* right = QV_T("");
  bool split = false;
  if (length < kSplitBelow) {
    for (std::size_t k = 0; k < length; ++k) {
      if (r.pName1[k] == QV_T(':')) {
        split = true;
        leftUnits = k;
        // A name that ends within the separator has an empty right part.
        if (k + kSeparatorUnits <= length) right = r.pName1 + k + kSeparatorUnits;
        break;
      }
    }
  }

  StepLine line;
  line.Spaces(indent);
  line.Run(r.pName1, leftUnits);
  if (split && r.ulValue != kNoValue) line.Value(r.ulValue);
  if (line.Length() < kLeftColumn) line.Spaces(kLeftColumn - line.Length());
  line.Text(QV_T("| "));
  line.Spaces(indent);
  line.Text(right);
  line.Text(name2);
  wPrintf(r.ulUser, r.ulLevel, kStepLine, static_cast<int32_t>(r.lDepth), r.dTime, line.Finish());
}
