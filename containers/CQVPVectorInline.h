// The pointer vector's members that hosts inline: loads and stores on the
// pinned layout, and AddObject, which grows through the exported
// ResizeVector. Hosts get them from CQVPVector.h; the library compiles the
// same bodies once out of line (CQVPVector.cpp), so that a host that calls
// them and one that inlines them do exactly the same.
#ifndef ORBODAREDI_CQVPVECTORINLINE_H
#define ORBODAREDI_CQVPVECTORINLINE_H

#include <stddef.h>

#include <OrboDaredi/CQVPVector.h>

// The growth branch of AddObject is the rare one.
#if defined(__GNUC__) || defined(__clang__)
#define QV_PVECTOR_UNLIKELY(condition) __builtin_expect(!!(condition), 0)
#else
#define QV_PVECTOR_UNLIKELY(condition) (condition)
#endif

namespace qvpvector_detail {

// Nulls n slots with one plain store each, which the compiler merges into
// wide stores; a memset of this size may become a slow string instruction.
template <size_t N>
struct NullSlots {
  static void Into(void** slots) {
    slots[N - 1] = nullptr;
    NullSlots<N - 1>::Into(slots);
  }
};

template <>
struct NullSlots<0> {
  static void Into(void**) {}
};

}  // namespace qvpvector_detail

QV_PVECTOR_INLINE CQVPVector::CQVPVector()
    : m_lNewMemSize(32),
      m_ulMemSize(0),
      m_ulCount(0),
      m_ppVector(nullptr),
      m_ppInline(nullptr),
      m_ulInlineSize(0),
      m_ulNext(0) {}

QV_PVECTOR_INLINE void* CQVPVector::GetObjectW(QVULONG ulIndex) {
  return ulIndex < m_ulCount ? m_ppVector[ulIndex] : nullptr;
}

QV_PVECTOR_INLINE QVULONG CQVPVector::GetObjectCount() { return m_ulCount; }

QV_PVECTOR_INLINE void** CQVPVector::GetVector() { return m_ppVector; }

QV_PVECTOR_INLINE void CQVPVector::Reset() { m_ulNext = 0; }

QV_PVECTOR_INLINE QVULONG CQVPVector::GetNext() { return m_ulNext; }

QV_PVECTOR_INLINE QVBOOL CQVPVector::SetNext(QVULONG ulIndex) {
  if (ulIndex >= m_ulCount) return 0;
  m_ulNext = ulIndex;
  return 1;
}

QV_PVECTOR_INLINE void* CQVPVector::Next() {
  if (m_ulNext >= m_ulCount) return nullptr;
  return m_ppVector[m_ulNext++];
}

QV_PVECTOR_INLINE QVBOOL CQVPVector::Skip() {
  if (m_ulNext >= m_ulCount) return 0;
  ++m_ulNext;
  return 1;
}

QV_PVECTOR_INLINE QVBOOL CQVPVector::AddObject(void* pObject) {
  if (pObject == nullptr) return 0;
  const QVULONG ulCount = m_ulCount;
  // Growth when no slot remains besides the terminator's (or there is no
  // array at all): one grow step, except that a step of 1 on a vector without
  // an array takes two slots, for the item and its terminator. A failed
  // growth leaves the vector as it was.
  if (QV_PVECTOR_UNLIKELY(ulCount + 1 >= m_ulMemSize)) {
    const QVLONG lDelta = m_ulMemSize == 0 && m_lNewMemSize < 2 ? 2 : m_lNewMemSize;
    if (ResizeVector(lDelta) == 0) {
      // ResizeVector leaves the count alone. Storing it once more lets every
      // way out of here end on a known count, so that a host's compiler
      // keeps the count of a loop of appends in a register.
      m_ulCount = ulCount;
      return 0;
    }
  }
  // The array read once: a store of an item may alias a pointer field as far
  // as the compiler knows, and would make it read the field again.
  void** const ppVector = m_ppVector;
  ppVector[ulCount] = pObject;
  ppVector[ulCount + 1] = nullptr;
  m_ulCount = ulCount + 1;
  return 1;
}

// The inline-storage variants start on their own slots, all null.

QV_PVECTOR_INLINE CQVPVector4::CQVPVector4() {
  qvpvector_detail::NullSlots<4>::Into(m_apInline);
  m_ppVector = m_ppInline = m_apInline;
  m_ulMemSize = m_ulInlineSize = 4;
}

QV_PVECTOR_INLINE CQVPVector8::CQVPVector8() {
  qvpvector_detail::NullSlots<8>::Into(m_apInline);
  m_ppVector = m_ppInline = m_apInline;
  m_ulMemSize = m_ulInlineSize = 8;
}

QV_PVECTOR_INLINE CQVPVector16::CQVPVector16() {
  qvpvector_detail::NullSlots<16>::Into(m_apInline);
  m_ppVector = m_ppInline = m_apInline;
  m_ulMemSize = m_ulInlineSize = 16;
}

QV_PVECTOR_INLINE CQVPVector32::CQVPVector32() {
  qvpvector_detail::NullSlots<32>::Into(m_apInline);
  m_ppVector = m_ppInline = m_apInline;
  m_ulMemSize = m_ulInlineSize = 32;
}

#endif
