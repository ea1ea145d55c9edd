// The clip source list of a timeline: owned tagQVSrc records in order, a
// video or audio type, and a table of the records on the debug-print channel.
#ifndef ORBODAREDI_CQVSRCLIST_H
#define ORBODAREDI_CQVSRCLIST_H

#include <stddef.h>
#include <stdint.h>

#include <OrboDaredi/CQVPVector.h>
#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVTypes.h>

// The library's layouts whatever #pragma pack a host has in effect (8: the
// Windows compilers' default; no field here is aligned to more).
#pragma pack(push, 8)

// One clip source: its media file and the positions of its clip. Hosts and
// the library exchange these by pointer, so the layout is the same on every
// target (556 bytes).
struct tagQVSrc {
  QVWCHAR File[260];    // zero-terminated name of the media file
  QVLONG  TLPos;        // position on the timeline
  QVLONG  SlicePos;     // slice position
  QVLONG  SliceDur;     // slice duration
  QVLONG  MarkIn;       // mark-in point
  QVLONG  MarkOut;      // mark-out point
  QVLONG  ClipIn;       // clip in point
  QVLONG  ClipOut;      // clip out point
  uint8_t RenderFile;   // render-file flag, 0 or non-zero
  QVLONG  A;            // the value of column A
};

static_assert(offsetof(tagQVSrc, File) == 0, "tagQVSrc layout");
static_assert(offsetof(tagQVSrc, TLPos) == 520, "tagQVSrc layout");
static_assert(offsetof(tagQVSrc, SlicePos) == 524, "tagQVSrc layout");
static_assert(offsetof(tagQVSrc, SliceDur) == 528, "tagQVSrc layout");
static_assert(offsetof(tagQVSrc, MarkIn) == 532, "tagQVSrc layout");
static_assert(offsetof(tagQVSrc, MarkOut) == 536, "tagQVSrc layout");
static_assert(offsetof(tagQVSrc, ClipIn) == 540, "tagQVSrc layout");
static_assert(offsetof(tagQVSrc, ClipOut) == 544, "tagQVSrc layout");
static_assert(offsetof(tagQVSrc, RenderFile) == 548, "tagQVSrc layout");
static_assert(offsetof(tagQVSrc, A) == 552, "tagQVSrc layout: three bytes of padding before A");
static_assert(sizeof(tagQVSrc) == 556, "tagQVSrc is 556 bytes on every target");

// The type of a list: 0 none, 1 video, every other value audio.
enum eQVType : int32_t {
  eQVTypeNone = 0,
  eQVTypeVideo = 1,
  eQVTypeAudio = 2
};
static_assert(sizeof(eQVType) == 4, "eQVType is a 32-bit value");

// An ordered list of clip sources that owns its records. Lists live on the
// heap only: Create makes one and Destroy ends it.
class QV_EXPORT CQVSrcList {
 public:
  // Gives this list its own copies of the other's records, and its type. If
  // the copies cannot all be allocated, this list stays as it was.
  CQVSrcList& operator=(const CQVSrcList& other);
  // Copying would share one record store between two lists.
  CQVSrcList(const CQVSrcList&) = delete;

  // A new empty list of type 0, or null when memory is exhausted.
  static CQVSrcList* QV_CDECL Create();
  // Releases every record and the list itself; the pointer is invalid afterwards. Always true.
  bool Destroy();
  // Appends a copy of the whole record; the caller keeps its own.
  bool AddSrc(const tagQVSrc* pSrc);
  // Removes the record at ulIndex and releases it; later records move up one index.
  bool DeleteSrc(QVULONG ulIndex);
  // Prints the list as a table on the channel (ulUserId, ulLevel).
  void Display(QVULONG ulUserId, QVULONG ulLevel);
  // The stored record at ulIndex, for reading and changing in place, or null.
  tagQVSrc* GetSrc(QVULONG ulIndex);
  // The list's type.
  eQVType GetType();
  // Puts the caller's record before the one at ulIndex and takes ownership
  // of it. The record must come from the global allocation function as one
  // tagQVSrc and must not stand in the list already.
  bool InsertSrc(QVULONG ulIndex, tagQVSrc* pSrc);
  // Stores the caller's record at ulIndex and takes ownership of it, on the
  // terms of InsertSrc; the replaced record passes back to the caller. The
  // record already standing at ulIndex gives true and changes nothing; one
  // standing at another index is refused.
  bool ReplaceSrc(QVULONG ulIndex, tagQVSrc* pSrc);
  // Stores the type; every value is accepted.
  void SetType(eQVType eType);

 private:
  // Type 0 with an empty record store; m_pVector stays null if none could be had.
  CQVSrcList();
  // Releases the record store, not the records.
  ~CQVSrcList();

  CQVPVector32* m_pVector;
  eQVType m_eType;

  friend struct CQVSrcListTestPeer;
};

#pragma pack(pop)

#endif
