// The clip source list: record ownership, the type and the table on the channel.
#include <OrboDaredi/CQVSrcList.h>

#include <cstring>
#include <new>

#include <OrboDaredi/OssirU.h>
#include "platform/Platform.h"

namespace {

const QVWCHAR kTitle[] = QV_T("CQVSrcList::Display()\r\n");
const QVWCHAR kTypedTitle[] = QV_T("CQVSrcList::Display() -> %s\r\n");
const QVWCHAR kVideo[] = QV_T("Video");
const QVWCHAR kAudio[] = QV_T("Audio");
const QVWCHAR kBorder[] =
    QV_T("  +----------+----------+----------+----------+----------+----------+----------+-----------+---+-------------------------------------------------------\r\n");
const QVWCHAR kHeader[] =
    QV_T("  | SlicePos | SliceDur |    TLPos |   ClipIn |  ClipOut |   MarkIn |  MarkOut | RenderFile| A | File \r\n");
const QVWCHAR kRow[] = QV_T("  | %8d | %8d | %8d | %8d | %8d | %8d | %8d |     %d     | %d | %s\r\n");
const QVWCHAR kClosing[] =
    QV_T("  +----------+----------+----------+----------+----------+----------+----------+-----------+---+-------------------------------------------------------\r\n\r\n");

constexpr uint32_t kNameUnits = sizeof(tagQVSrc::File) / sizeof(QVWCHAR);

// An empty record store with the list's grow step, or null.
CQVPVector32* NewRecordStore() {
  void* memory = qvp::GlobalAllocate(sizeof(CQVPVector32));
  if (memory == nullptr) return nullptr;
  CQVPVector32* store = new (memory) CQVPVector32();
  store->SetNewMemSize(1024);
  return store;
}

void ReleaseRecordStore(CQVPVector32* store) {
  if (store == nullptr) return;
  store->~CQVPVector32();
  qvp::GlobalRelease(store);
}

// Releases every record that the store holds; the store keeps the stale pointers.
void ReleaseRecords(CQVPVector32& store) {
  void** slots = store.GetVector();
  const uint32_t count = store.GetObjectCount();
  for (uint32_t i = 0; i < count; ++i) qvp::GlobalRelease(slots[i]);
}

// A copy of the whole record as one new global object, or null.
tagQVSrc* CopyOf(const tagQVSrc& record) {
  void* memory = qvp::GlobalAllocate(sizeof(tagQVSrc));
  if (memory == nullptr) return nullptr;
  return new (memory) tagQVSrc(record);
}

// Whether the name has its terminator inside the buffer.
bool Terminated(const QVWCHAR (&name)[kNameUnits]) {
  for (QVWCHAR unit : name) {
    if (unit == 0) return true;
  }
  return false;
}

}  // namespace

CQVSrcList::CQVSrcList() : m_pVector(NewRecordStore()), m_eType(eQVTypeNone) {}

CQVSrcList::~CQVSrcList() { ReleaseRecordStore(m_pVector); }

CQVSrcList& CQVSrcList::operator=(const CQVSrcList& other) {
  if (this == &other) return *this;
  // Every copy is made in a store of its own first, so that running out of
  // memory half-way leaves this list untouched.
  CQVPVector32* copies = NewRecordStore();
  if (copies == nullptr) return *this;
  const uint32_t count = other.m_pVector->GetObjectCount();
  for (uint32_t i = 0; i < count; ++i) {
    tagQVSrc* copy = CopyOf(*static_cast<const tagQVSrc*>(other.m_pVector->GetObjectW(i)));
    if (copy == nullptr || copies->AddObject(copy) == 0) {
      qvp::GlobalRelease(copy);
      ReleaseRecords(*copies);
      ReleaseRecordStore(copies);
      return *this;
    }
  }
  ReleaseRecords(*m_pVector);
  ReleaseRecordStore(m_pVector);
  m_pVector = copies;
  m_eType = other.m_eType;
  return *this;
}

CQVSrcList* CQVSrcList::Create() {
  void* memory = qvp::GlobalAllocate(sizeof(CQVSrcList));
  if (memory == nullptr) return nullptr;
  CQVSrcList* list = new (memory) CQVSrcList();
  if (list->m_pVector == nullptr) {
    list->~CQVSrcList();
    qvp::GlobalRelease(memory);
    return nullptr;
  }
  return list;
}

bool CQVSrcList::Destroy() {
  ReleaseRecords(*m_pVector);
  m_pVector->DeleteAll();
  this->~CQVSrcList();
  qvp::GlobalRelease(this);
  return true;
}

bool CQVSrcList::AddSrc(const tagQVSrc* pSrc) {
  if (pSrc == nullptr) return false;
  tagQVSrc* copy = CopyOf(*pSrc);
  if (copy == nullptr) return false;
  if (m_pVector->AddObject(copy) == 0) {
    qvp::GlobalRelease(copy);
    return false;
  }
  return true;
}

bool CQVSrcList::DeleteSrc(QVULONG ulIndex) {
  tagQVSrc* record = GetSrc(ulIndex);
  if (record == nullptr) return false;
  // Each record stands once, so its first occurrence is the one at ulIndex.
  m_pVector->CutObject(record);
  qvp::GlobalRelease(record);
  return true;
}

void CQVSrcList::Display(QVULONG ulUserId, QVULONG ulLevel) {
  if (m_eType == eQVTypeNone) {
    wPrintf(ulUserId, ulLevel, kTitle);
  } else {
    wPrintf(ulUserId, ulLevel, kTypedTitle, m_eType == eQVTypeVideo ? kVideo : kAudio);
  }
  wPrintf(ulUserId, ulLevel, kBorder);
  wPrintf(ulUserId, ulLevel, kHeader);
  wPrintf(ulUserId, ulLevel, kBorder);
  const uint32_t count = m_pVector->GetObjectCount();
  for (uint32_t i = 0; i < count; ++i) {
    const tagQVSrc& r = *GetSrc(i);
    // A name that fills its whole buffer without a terminator is printed up
    // to the buffer's end instead of running into the fields behind it.
    const QVWCHAR* name = r.File;
    QVWCHAR bounded[kNameUnits];
    if (!Terminated(r.File)) {
      std::memcpy(bounded, r.File, sizeof bounded - sizeof bounded[0]);
      bounded[kNameUnits - 1] = 0;
      name = bounded;
    }
    // %d takes a 32-bit int, which QVLONG (long on Windows) is not by type.
    wPrintf(ulUserId, ulLevel, kRow, static_cast<int32_t>(r.SlicePos), static_cast<int32_t>(r.SliceDur),
            static_cast<int32_t>(r.TLPos), static_cast<int32_t>(r.ClipIn), static_cast<int32_t>(r.ClipOut),
            static_cast<int32_t>(r.MarkIn), static_cast<int32_t>(r.MarkOut), static_cast<int32_t>(r.RenderFile),
            static_cast<int32_t>(r.A), name);
  }
  wPrintf(ulUserId, ulLevel, kClosing);
}

tagQVSrc* CQVSrcList::GetSrc(QVULONG ulIndex) { return static_cast<tagQVSrc*>(m_pVector->GetObjectW(ulIndex)); }

eQVType CQVSrcList::GetType() { return m_eType; }

bool CQVSrcList::InsertSrc(QVULONG ulIndex, tagQVSrc* pSrc) {
  if (pSrc == nullptr) return false;
  tagQVSrc* anchor = GetSrc(ulIndex);
  if (anchor == nullptr) return false;
  // A record that stood twice would be released twice.
  if (m_pVector->FindObject(pSrc) != 0) return false;
  return m_pVector->InsertObject(anchor, pSrc) != 0;
}

bool CQVSrcList::ReplaceSrc(QVULONG ulIndex, tagQVSrc* pSrc) {
  if (pSrc == nullptr || ulIndex >= m_pVector->GetObjectCount()) return false;
  // A record may stand once only, or it would be released twice; at its own
  // index it already does, and replacing it by itself changes nothing.
  void** slots = m_pVector->GetVector();
  if (slots[ulIndex] == pSrc) return true;
  if (m_pVector->FindObject(pSrc) != 0) return false;
  slots[ulIndex] = pSrc;
  return true;
}

void CQVSrcList::SetType(eQVType eType) { m_eType = eType; }
