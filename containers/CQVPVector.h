// The pointer vector family: a growable, null-terminated array of untyped
// pointers with a read cursor, and four variants that start out on 4, 8, 16
// or 32 slots inside the object.
#ifndef ORBODAREDI_CQVPVECTOR_H
#define ORBODAREDI_CQVPVECTOR_H

#include <stdint.h>

#include "OrboDarediExport.h"
#include "QVTypes.h"

// A vector of untyped pointers. It owns its item array, never what the items
// point to, and compares items by pointer value alone. Slot count always holds
// null, so the array from GetVector can be walked up to its first null.
class QV_EXPORT CQVPVector {
 public:
  // Grow step 32, no item array yet: an empty vector of capacity 0.
  CQVPVector();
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
  void SetNewMemSize(int32_t lNewMemSize);
  // The item at ulIndex, or null if ulIndex is not below the count.
  void* GetObjectW(uint32_t ulIndex) const;
  // The number of items.
  uint32_t GetObjectCount() const;
  // The null-terminated item array itself (null before a plain vector's first
  // growth); valid until the next growth or shrink.
  void** GetVector() const;
  // Sets the cursor to 0.
  void Reset();
  // The cursor: the index of the item that Next gives next.
  uint32_t GetNext() const;
  // Moves the cursor to ulIndex and gives 1 if ulIndex is below the count;
  // else gives 0 and leaves the cursor.
  int32_t SetNext(uint32_t ulIndex);
  // The item at the cursor, advancing the cursor; null at the end.
  void* Next();
  // Advances the cursor and gives 1 if it stands on an item; else gives 0.
  int32_t Skip();
  // Accepted for callers that name their vectors; the name is not kept.
  void SetClassName(const QVWCHAR* pName);
  // Appends a non-null item, growing by one grow step when full; 1 or 0.
  int32_t AddObject(void* pObject);
  // Removes every item and shrinks a larger heap block to one grow step; 1.
  int32_t DeleteAll();
  // 1 if the item stands in the vector; 0 for an absent or null item.
  int32_t FindObject(void* pObject) const;
  // The index of the item's first occurrence, or 0xFFFFFFFF.
  uint32_t GetIndex(void* pObject) const;
  // Writes nothing: kept for callers that print their vectors.
  void Display() const;
  // Puts pObject immediately before the last occurrence of pAnchor; 1 or 0.
  int32_t InsertObject(void* pAnchor, void* pObject);
  // Removes the item's first occurrence, moving the last item into the gap; 1 or 0.
  int32_t DelObject(void* pObject);
  // Removes the item's first occurrence, keeping the order of the rest; 1 or 0.
  int32_t CutObject(void* pObject);

 protected:
  // Changes the capacity by lDelta slots, moving inline items to a heap
  // block on the first growth; 1 or 0. A refused change leaves all as it was.
  int32_t ResizeVector(int32_t lDelta);

  int32_t m_lNewMemSize;
  uint32_t m_ulMemSize;
  uint32_t m_ulCount;
  void** m_ppVector;
  void** m_ppInline;
  uint32_t m_ulInlineSize;
  uint32_t m_ulNext;

 private:
  friend struct CQVPVectorTestPeer;
};

// A pointer vector that keeps up to 3 items inside the object.
class QV_EXPORT CQVPVector4 : public CQVPVector {
 public:
  // Starts on the 4 inline slots, all null.
  CQVPVector4();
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
  CQVPVector8();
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
  CQVPVector16();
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
  CQVPVector32();
  // Frees the heap block, if the items moved to one.
  ~CQVPVector32();
  // Copies the other's items, grow step and cursor as CQVPVector does.
  CQVPVector32& operator=(const CQVPVector32& other);
  // Copying would leave the copy on the original's inline slots.
  CQVPVector32(const CQVPVector32&) = delete;

 protected:
  void* m_apInline[32];
};

#endif
