// A host of the product family that declares the pointer vector and the
// source list itself, as the interface lists their members: no const member
// functions, and on Windows long, unsigned long, int (BOOL) and bool for the
// 32-bit values. It includes none of the library's headers, so it links only
// if the library exports exactly these names; it then calls every one of
// them through the exports, the ones that OrboDaredi's own header inlines
// included.
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#define HOST_IMPORT __declspec(dllimport)
typedef long LONG32;
typedef unsigned long ULONG32;
typedef int BOOL32;
typedef wchar_t WCHAR16;
#else
#define HOST_IMPORT __attribute__((visibility("default")))
typedef int32_t LONG32;
typedef uint32_t ULONG32;
typedef int32_t BOOL32;
typedef char16_t WCHAR16;
#endif

class HOST_IMPORT CQVPVector {
 public:
  CQVPVector();
  ~CQVPVector();
  CQVPVector& operator=(const CQVPVector& other);

  void SetNewMemSize(LONG32 lNewMemSize);
  void* GetObjectW(ULONG32 ulIndex);
  ULONG32 GetObjectCount();
  void** GetVector();
  void Reset();
  ULONG32 GetNext();
  BOOL32 SetNext(ULONG32 ulIndex);
  void* Next();
  BOOL32 Skip();
  void SetClassName(const WCHAR16* pName);
  BOOL32 AddObject(void* pObject);
  BOOL32 DeleteAll();
  BOOL32 FindObject(void* pObject);
  ULONG32 GetIndex(void* pObject);
  void Display();
  BOOL32 InsertObject(void* pAnchor, void* pObject);
  BOOL32 DelObject(void* pObject);
  BOOL32 CutObject(void* pObject);

 protected:
  BOOL32 ResizeVector(LONG32 lDelta);

  LONG32 m_lNewMemSize;
  ULONG32 m_ulMemSize;
  ULONG32 m_ulCount;
  void** m_ppVector;
  void** m_ppInline;
  ULONG32 m_ulInlineSize;
  ULONG32 m_ulNext;
};

class HOST_IMPORT CQVPVector16 : public CQVPVector {
 public:
  CQVPVector16();
  ~CQVPVector16();

 protected:
  void* m_apInline[16];
};

struct tagQVSrc {
  WCHAR16 File[260];
  LONG32 TLPos;
  LONG32 SlicePos;
  LONG32 SliceDur;
  LONG32 MarkIn;
  LONG32 MarkOut;
  LONG32 ClipIn;
  LONG32 ClipOut;
  unsigned char RenderFile;
  LONG32 A;
};

enum eQVType { eQVTypeNone = 0, eQVTypeVideo = 1, eQVTypeAudio = 2 };

class HOST_IMPORT CQVSrcList {
 public:
  static CQVSrcList* Create();
  bool Destroy();
  bool AddSrc(const tagQVSrc* pSrc);
  bool DeleteSrc(ULONG32 ulIndex);
  void Display(ULONG32 ulUserId, ULONG32 ulLevel);
  tagQVSrc* GetSrc(ULONG32 ulIndex);
  eQVType GetType();
  bool InsertSrc(ULONG32 ulIndex, tagQVSrc* pSrc);
  bool ReplaceSrc(ULONG32 ulIndex, tagQVSrc* pSrc);
  void SetType(eQVType eType);

 private:
  CQVSrcList();
  ~CQVSrcList();
  CQVPVector* m_pVector;
  eQVType m_eType;
};

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("contract host: %s is wrong\n", what);
    ++g_failures;
  }
}

void UseVector() {
  static int items[20];
  CQVPVector16 vector;
  Check(vector.GetObjectCount() == 0 && vector.GetVector() != nullptr, "a new CQVPVector16");
  vector.SetClassName(nullptr);
  Check(vector.AddObject(nullptr) == 0, "AddObject(null)");
  for (int& item : items) Check(vector.AddObject(&item) == 1, "AddObject");
  // The 16th item moved everything into a heap block: growth went through the library.
  Check(vector.GetObjectCount() == 20, "GetObjectCount");
  Check(vector.GetObjectW(3) == &items[3] && vector.GetObjectW(20) == nullptr, "GetObjectW");
  Check(vector.GetVector()[19] == &items[19] && vector.GetVector()[20] == nullptr, "GetVector");
  Check(vector.FindObject(&items[7]) == 1 && vector.GetIndex(&items[7]) == 7, "FindObject, GetIndex");
  Check(vector.GetIndex(nullptr) == 0xFFFFFFFFu, "GetIndex(null)");
  vector.Display();

  vector.Reset();
  Check(vector.Skip() == 1 && vector.Next() == &items[1] && vector.GetNext() == 2, "Reset, Skip, Next, GetNext");
  Check(vector.SetNext(19) == 1 && vector.Next() == &items[19] && vector.Next() == nullptr, "SetNext, Next");
  Check(vector.SetNext(20) == 0 && vector.Skip() == 0, "SetNext and Skip at the end");

  static int extra;
  Check(vector.InsertObject(&items[0], &extra) == 1 && vector.GetObjectW(0) == &extra, "InsertObject");
  Check(vector.CutObject(&extra) == 1 && vector.DelObject(&items[0]) == 1, "CutObject, DelObject");
  Check(vector.GetObjectCount() == 19 && vector.GetObjectW(0) == &items[19], "the items after the removals");

  CQVPVector plain;
  plain.SetNewMemSize(4);
  plain = vector;
  Check(plain.GetObjectCount() == 19 && plain.GetObjectW(18) == vector.GetObjectW(18), "operator=");
  Check(plain.DeleteAll() == 1 && plain.GetObjectCount() == 0, "DeleteAll");
}

void UseSourceList() {
  CQVSrcList* list = CQVSrcList::Create();
  Check(list != nullptr, "Create");
  if (list == nullptr) return;
  tagQVSrc record;
  std::memset(&record, 0, sizeof record);
  record.TLPos = 250;
  record.A = -7;
  Check(list->AddSrc(&record) && list->AddSrc(&record), "AddSrc");
  tagQVSrc* first = list->GetSrc(0);
  Check(first != nullptr && first != &record && first->TLPos == 250 && first->A == -7, "GetSrc");
  Check(list->GetSrc(2) == nullptr, "GetSrc past the end");
  list->SetType(eQVTypeAudio);
  Check(list->GetType() == eQVTypeAudio, "SetType, GetType");
  // The record already at its index replaces itself; at another index it is refused.
  Check(list->ReplaceSrc(0, first) && !list->ReplaceSrc(1, first), "ReplaceSrc");
  tagQVSrc* inserted = new tagQVSrc(record);
  Check(list->InsertSrc(1, inserted) && list->GetSrc(1) == inserted, "InsertSrc");
  Check(list->DeleteSrc(1) && !list->DeleteSrc(2), "DeleteSrc");
  list->Display(0x7FFFFFF0u, 31);  // the table, on the default sink
  Check(list->Destroy(), "Destroy");
}

}  // namespace

int main() {
  static_assert(sizeof(tagQVSrc) == 556, "the clip source record as the library has it");
  UseVector();
  UseSourceList();
  std::printf("contract host: %s\n", g_failures == 0 ? "every member links and works" : "FAILED");
  return g_failures == 0 ? 0 : 1;
}
