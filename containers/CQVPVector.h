// The pointer vector family: a growable, null-terminated array of untyped
// pointers with a read cursor, and four variants that start out on 4, 8, 16
// or 32 slots inside the object.
#ifndef ORBODAREDI_CQVPVECTOR_H
#define ORBODAREDI_CQVPVECTOR_H

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVTypes.h>

// The library's layouts whatever #pragma pack a host has in effect (8: the
// Windows compilers' default; no field here is aligned to more).
#pragma pack(push, 8)

// The members whose whole work is a few loads and stores on the layout below
// (the constructors, the cursor, indexing and AddObject, which grows through
// the exported ResizeVector) are inline for hosts, so that a host's compiler
// folds them into its loops. The library defines the same bodies, from
// CQVPVectorInline.h, once out of line and exports them for hosts that call
// them; its own code calls those exported copies, and so do the unit tests
// that link the library's objects directly (ORBO_STATIC_CORE).
#if defined(ORBO_BUILDING_LIBRARY) || defined(ORBO_STATIC_CORE)
#define QV_PVECTOR_OUT_OF_LINE
#define QV_PVECTOR_INLINE
#else
#define QV_PVECTOR_INLINE inline
#endif

// A vector of untyped pointers. It owns its item array, never what the items
// point to, and compares items by pointer value alone. Slot count always holds
// null, so the array from GetVector can be walked up to its first null.
class QV_EXPORT CQVPVector {
 public:
  // Grow step 32, no item array yet: an empty vector of capacity 0.
  QV_PVECTOR_INLINE CQVPVector();
  // Frees the item array if it is a heap block; never the inline slots.
  ~CQVPVector();
  // Gives this vector its own copy of the other's items, grow step and cursor.
  // It reuses its own array when that is large enough and otherwise takes a
  // heap block of the other's capacity; if no block can be had, it stays as it
  // was.
  CQVPVector& operator=(const CQVPVector& other);
  // Copying would share one item array between two owners.
  CQVPVector(const CQVPVector&) = delete;

  // Sets the number of slots added by a growth and removed by a shrink;
  // values of 0 or less are ignored.
  void SetNewMemSize(QVLONG lNewMemSize);
  // The item at ulIndex, or null if ulIndex is not below the count.
  QV_PVECTOR_INLINE void* GetObjectW(QVULONG ulIndex);
  // The number of items.
  QV_PVECTOR_INLINE QVULONG GetObjectCount();
  // The null-terminated item array itself (null before a plain vector's first
  // growth); valid until the next growth or shrink.
  QV_PVECTOR_INLINE void** GetVector();
  // Sets the cursor to 0.
  QV_PVECTOR_INLINE void Reset();
  // The cursor: the index of the item that Next gives next.
  QV_PVECTOR_INLINE QVULONG GetNext();
  // Moves the cursor to ulIndex and gives 1 if ulIndex is below the count;
  // else gives 0 and leaves the cursor.
  QV_PVECTOR_INLINE QVBOOL SetNext(QVULONG ulIndex);
  // The item at the cursor, advancing the cursor; null at the end.
  QV_PVECTOR_INLINE void* Next();
  // Advances the cursor and gives 1 if it stands on an item; else gives 0.
  QV_PVECTOR_INLINE QVBOOL Skip();
  // Accepted for callers that name their vectors; the name is not kept.
  void SetClassName(const QVWCHAR* pName);
  // Appends a non-null item, growing by one grow step when full; 1 or 0.
  QV_PVECTOR_INLINE QVBOOL AddObject(void* pObject);
  // Removes every item and shrinks a larger heap block to one grow step; 1.
  QVBOOL DeleteAll();
  // 1 if the item stands in the vector; 0 for an absent or null item.
  QVBOOL FindObject(void* pObject);
  // The index of the item's first occurrence, or 0xFFFFFFFF.
  QVULONG GetIndex(void* pObject);
  // Writes nothing: kept for callers that print their vectors.
  void Display();
  // Puts pObject immediately before the last occurrence of pAnchor; 1 or 0.
  QVBOOL InsertObject(void* pAnchor, void* pObject);
  // Removes the item's first occurrence, moving the last item into the gap; 1 or 0.
  QVBOOL DelObject(void* pObject);
  // Removes the item's first occurrence, keeping the order of the rest; 1 or 0.
  QVBOOL CutObject(void* pObject);

 protected:
  // Changes the capacity by lDelta slots, moving inline items to a heap
  // block on the first growth; 1 or 0. A refused change leaves all as it was.
  QVBOOL ResizeVector(QVLONG lDelta);

  QVLONG m_lNewMemSize;
  QVULONG m_ulMemSize;
  QVULONG m_ulCount;
  void** m_ppVector;
  void** m_ppInline;
  QVULONG m_ulInlineSize;
  QVULONG m_ulNext;

 private:
  friend struct CQVPVectorTestPeer;
};

// A pointer vector that keeps up to 3 items inside the object.
class QV_EXPORT CQVPVector4 : public CQVPVector {
 public:
  // Starts on the 4 inline slots, all null.
  QV_PVECTOR_INLINE CQVPVector4();
  // Frees the heap block, if the items moved to one.
  ~CQVPVector4();
  // Copies the other's items, grow step and cursor as CQVPVector does.
  CQVPVector4& operator=(const CQVPVector4& other);
  // Copying would leave the copy on the original's inline slots.
  CQVPVector4(const CQVPVector4&) = delete;

 protected:
  void* m_apInline[4];
};

// A pointer vector that keeps up to 7 items inside the object.
class QV_EXPORT CQVPVector8 : public CQVPVector {
 public:
  // Starts on the 8 inline slots, all null.
  QV_PVECTOR_INLINE CQVPVector8();
  // Frees the heap block, if the items moved to one.
  ~CQVPVector8();
  // Copies the other's items, grow step and cursor as CQVPVector does.
  CQVPVector8& operator=(const CQVPVector8& other);
  // Copying would leave the copy on the original's inline slots.
  CQVPVector8(const CQVPVector8&) = delete;

 protected:
  void* m_apInline[8];
};

// A pointer vector that keeps up to 15 items inside the object.
class QV_EXPORT CQVPVector16 : public CQVPVector {
 public:
  // Starts on the 16 inline slots, all null.
  QV_PVECTOR_INLINE CQVPVector16();
  // Frees the heap block, if the items moved to one.
  ~CQVPVector16();
  // Copies the other's items, grow step and cursor as CQVPVector does.
  CQVPVector16& operator=(const CQVPVector16& other);
  // Copying would leave the copy on the original's inline slots.
  CQVPVector16(const CQVPVector16&) = delete;

 protected:
  void* m_apInline[16];
};

// A pointer vector that keeps up to 31 items inside the object.
class QV_EXPORT CQVPVector32 : public CQVPVector {
 public:
  // Starts on the 32 inline slots, all null.
  QV_PVECTOR_INLINE CQVPVector32();
  // Frees the heap block, if the items moved to one.
  ~CQVPVector32();
  // Copies the other's items, grow step and cursor as CQVPVector does.
  CQVPVector32& operator=(const CQVPVector32& other);
  // Copying would leave the copy on the original's inline slots.
  CQVPVector32(const CQVPVector32&) = delete;

 protected:
  void* m_apInline[32];
};

#pragma pack(pop)

#if !defined(QV_PVECTOR_OUT_OF_LINE)
#include <OrboDaredi/CQVPVectorInline.h>
#endif

#endif
