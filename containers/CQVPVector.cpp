// The pointer vector family: growth by a fixed step, shrinking, searching and the cursor.
#include <OrboDaredi/CQVPVector.h>
// The members that hosts inline, defined here once more, out of line, for
// the library's exports.
#include <OrboDaredi/CQVPVectorInline.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/Platform.h"

namespace {

// The largest capacity whose byte size a heap request can still express.
constexpr uint64_t kMaxSlots =
    UINT32_MAX < SIZE_MAX / sizeof(void*) ? uint64_t{UINT32_MAX} : uint64_t{SIZE_MAX / sizeof(void*)};

std::size_t Bytes(uint32_t slots) { return static_cast<std::size_t>(slots) * sizeof(void*); }

// Index of the first slot below count that holds item, or count if none does.
uint32_t FirstIndexOf(void* const* slots, uint32_t count, const void* item) {
  if (count == 0) return 0;
  return static_cast<uint32_t>(std::find(slots, slots + count, item) - slots);
}

// After a removal: more than one step free and at least one step of items.
bool ShrinkDue(uint32_t capacity, uint32_t count, int32_t step) {
  const uint32_t unsignedStep = static_cast<uint32_t>(step);
  return capacity - count > unsignedStep && count >= unsignedStep;
}

}  // namespace

// ---- CQVPVector -------------------------------------------------------------

CQVPVector::~CQVPVector() {
  if (m_ppVector != m_ppInline) qvp::HeapFree(m_ppVector);
}

CQVPVector& CQVPVector::operator=(const CQVPVector& other) {
  if (this == &other) return *this;
  const uint32_t count = other.m_ulCount;
  // A plain vector without an array takes an empty one without growing.
  if (count != 0 || m_ppVector != nullptr) {
    if (m_ppVector == nullptr || count >= m_ulMemSize) {
      // Too small for the items and their terminator: take a block of the
      // other's capacity before letting go of anything, so that a failure
      // leaves this vector as it was.
      const uint32_t slots = other.m_ulMemSize > count ? other.m_ulMemSize : count + 1;
      void** block = static_cast<void**>(qvp::HeapCreateZeroed(Bytes(slots)));
      if (block == nullptr) return *this;
      if (m_ppVector != m_ppInline) qvp::HeapFree(m_ppVector);
      m_ppVector = block;
      m_ulMemSize = slots;
    }
    if (count != 0) std::memcpy(m_ppVector, other.m_ppVector, Bytes(count));
    m_ppVector[count] = nullptr;
  }
  m_ulCount = count;
  m_lNewMemSize = other.m_lNewMemSize;
  m_ulNext = other.m_ulNext;
  return *this;
}

void CQVPVector::SetNewMemSize(QVLONG lNewMemSize) {
  if (lNewMemSize > 0) m_lNewMemSize = lNewMemSize;
}

void CQVPVector::SetClassName(const QVWCHAR* /*pName*/) {}

QVBOOL CQVPVector::ResizeVector(QVLONG lDelta) {
  if (lDelta == 0) return 1;
  const int64_t wanted = static_cast<int64_t>(m_ulMemSize) + lDelta;
  if (wanted == 0) return 1;
  // Every item and the terminator must still fit; a capacity beyond what a
  // heap request can express is refused as an exhausted heap would be.
  if (wanted <= static_cast<int64_t>(m_ulCount) || static_cast<uint64_t>(wanted) > kMaxSlots) return 0;
  const uint32_t slots = static_cast<uint32_t>(wanted);

  void** block = nullptr;
  if (m_ppVector == m_ppInline) {
    // The inline slots (or, in a plain vector, no array at all) are not a
    // heap block: they never shrink and are never handed to the heap.
    if (lDelta < 0) return 0;
    block = static_cast<void**>(qvp::HeapCreateZeroed(Bytes(slots)));
    if (block == nullptr) return 0;
    if (m_ulInlineSize != 0) std::memcpy(block, m_ppInline, Bytes(m_ulInlineSize));
  } else {
    block = static_cast<void**>(qvp::HeapResizeZeroed(m_ppVector, Bytes(m_ulMemSize), Bytes(slots)));
    if (block == nullptr) return 0;
  }
  m_ppVector = block;
  m_ulMemSize = slots;
  return 1;
}

QVBOOL CQVPVector::DeleteAll() {
  m_ulCount = 0;
  if (m_ulMemSize > static_cast<uint32_t>(m_lNewMemSize)) {
    const int64_t delta = static_cast<int64_t>(m_lNewMemSize) - static_cast<int64_t>(m_ulMemSize);
    // A shrink too large to ask for in one call counts as a failed one.
    if (delta >= INT32_MIN) static_cast<void>(ResizeVector(static_cast<QVLONG>(delta)));
  }
  if (m_ppVector != nullptr) m_ppVector[0] = nullptr;
  return 1;
}

QVBOOL CQVPVector::FindObject(void* pObject) {
  if (pObject == nullptr) return 0;
  return FirstIndexOf(m_ppVector, m_ulCount, pObject) < m_ulCount ? 1 : 0;
}

QVULONG CQVPVector::GetIndex(void* pObject) {
  if (pObject == nullptr) return 0xFFFFFFFFu;
  const uint32_t index = FirstIndexOf(m_ppVector, m_ulCount, pObject);
  return index < m_ulCount ? index : 0xFFFFFFFFu;
}

void CQVPVector::Display() {}

QVBOOL CQVPVector::InsertObject(void* pAnchor, void* pObject) {
  if (pAnchor == nullptr || FirstIndexOf(m_ppVector, m_ulCount, pAnchor) == m_ulCount) return 0;
  if (AddObject(pObject) == 0) return 0;
  // The new item stands last. Scanning from the end, everything from the
  // anchor's last occurrence on moves up one slot, and the new item takes
  // the anchor's old slot.
  const uint32_t last = m_ulCount - 1;
  uint32_t anchor = last - 1;
  while (m_ppVector[anchor] != pAnchor) --anchor;
  std::memmove(m_ppVector + anchor + 1, m_ppVector + anchor, Bytes(last - anchor));
  m_ppVector[anchor] = pObject;
  return 1;
}

QVBOOL CQVPVector::DelObject(void* pObject) {
  if (pObject == nullptr) return 0;
  const uint32_t index = FirstIndexOf(m_ppVector, m_ulCount, pObject);
  if (index == m_ulCount) return 0;
  --m_ulCount;
  m_ppVector[index] = m_ppVector[m_ulCount];
  m_ppVector[m_ulCount] = nullptr;
  // A failed shrink leaves the larger array; the removal stands.
  if (ShrinkDue(m_ulMemSize, m_ulCount, m_lNewMemSize)) static_cast<void>(ResizeVector(-m_lNewMemSize));
  return 1;
}

QVBOOL CQVPVector::CutObject(void* pObject) {
  if (pObject == nullptr) return 0;
  const uint32_t index = FirstIndexOf(m_ppVector, m_ulCount, pObject);
  if (index == m_ulCount) return 0;
  --m_ulCount;
  std::memmove(m_ppVector + index, m_ppVector + index + 1, Bytes(m_ulCount - index));
  m_ppVector[m_ulCount] = nullptr;
  if (ShrinkDue(m_ulMemSize, m_ulCount, m_lNewMemSize)) static_cast<void>(ResizeVector(-m_lNewMemSize));
  return 1;
}

// ---- The inline-storage variants ---------------------------------------------
// Each starts on its own slots; everything else is CQVPVector's.

CQVPVector4::~CQVPVector4() {}

CQVPVector4& CQVPVector4::operator=(const CQVPVector4& other) {
  CQVPVector::operator=(other);
  return *this;
}

CQVPVector8::~CQVPVector8() {}

CQVPVector8& CQVPVector8::operator=(const CQVPVector8& other) {
  CQVPVector::operator=(other);
  return *this;
}

CQVPVector16::~CQVPVector16() {}

CQVPVector16& CQVPVector16::operator=(const CQVPVector16& other) {
  CQVPVector::operator=(other);
  return *this;
}

CQVPVector32::~CQVPVector32() {}

CQVPVector32& CQVPVector32::operator=(const CQVPVector32& other) {
  CQVPVector::operator=(other);
  return *this;
}
