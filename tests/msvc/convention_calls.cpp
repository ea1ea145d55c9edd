// The calls of a host built with another default calling convention than
// __cdecl, as /Gz (stdcall) and /Gr (fastcall) make it: every free function
// and every static member function of the three DLLs, which such a host
// would otherwise ask for under other decorated names and call with another
// stack discipline. This file binds only if the headers spell each one's
// convention, and its checks pass only if every call passes and returns its
// values as the DLL expects. It uses nothing of the C or C++ runtime, whose
// headers assume the __cdecl default; convention_host.cpp reports.
#include <OrboDaredi/OrboDaredi.h>

#include "ConventionCalls.h"
#include "HostText.h"

// The private static member of the byte shuffle, as the test peers reach it.
struct ByteShuffleStuffTestPeer {
  static bool HasMMXSupport() { return ByteShuffleStuff::HasMMXSupport(); }
};

namespace {

ConventionCheck g_check;

#define CHECK(condition) g_check(static_cast<bool>(condition), #condition, __LINE__)

using hosttext::Capture;
using hosttext::Captured;
using hosttext::Same;

void Channel() {
  Captured captured = {};
  OssirU_SetSink(Capture, &captured);
  CHECK(OssirU_SetActiveRange(30, 31, 2, 3, 1) == 1);
  CHECK(Is_wPrintf_User_Level_Active(31, 3) != 0);
  OssirU_SetActive(31, 3, 0);
  CHECK(Is_wPrintf_User_Level_Active(31, 3) == 0);
  CHECK(Is_wPrintf_User_Level_Active(30, 2) != 0);
  wPrintf(30, 2, L"%d|%s|%08X|%9.3lf", -5, L"ab", 0xCAFEu, 1.5);
  CHECK(captured.calls == 1);
  CHECK(Same(captured.text, L"-5|ab|0000CAFE|    1.500"));
  OssirU_SetActiveRange(30, 31, 2, 3, 0);
  OssirU_SetSink(nullptr, nullptr);
}

void StopWatches() {
  const QVULONG handle = OpenStopWatch();
  CHECK(handle != 0);
  CHECK(StopWatch(handle, 1) == 0.0);
  CHECK(StopWatch(handle, 2) >= 0.0);
  CHECK(StopWatch(handle, 7) == 0.0);
  CloseStopWatch(handle);
  CHECK(StopWatch(handle, 2) == 0.0);
}

void Timers() {
  // Silent pairs: the timers stay inert, and every call still returns.
  CHECK(CQVMess::Stop(CQVMess::Start(29, 9, L"start", L"stop")) == nullptr);
  CHECK(StopCQVMess(StartCQVMess(29, 9, L"plain", L"names")) == 0);
  CHECK(CQVMessStep::Stop(CQVMessStep::Start(29, 9, L"step", L"stop", 4)) == nullptr);
  CQVMessung* table = CQVMessung::GetMessObject(29);
  CHECK(table != nullptr && table->m_lDepth == 0);
  CQVMessung::DeleteMessObject(29);
  CQVMessSteps* steps = CQVMessSteps::GetMessObject(29);
  CHECK(steps != nullptr && steps->m_ulCount == 0);
  CQVMessSteps::DeleteMessObject(29);
  // No timer runs: the registries may be released and cleared again.
  CQVMessung::Term();
  CQVMessung::Init();
  CQVMessSteps::Term();
  CQVMessSteps::Init();
  CHECK(CQVMessung::GetMessObject(29) != nullptr);
  CQVMessung::DeleteMessObject(29);
}

void Containers() {
  CQVSrcList* list = CQVSrcList::Create();
  CHECK(list != nullptr);
  if (list != nullptr) CHECK(list->Destroy());
}

void Samples() {
  float in[3] = {0.5f, -1.0f, 2.0f};
  int16_t out[3] = {};
  CHECK(QV_FloatToShort(in, out, 3) == 1);
  CHECK(out[0] == 16384 && out[1] == -32767 && out[2] == 32767);
  QVULONG peak = 0;
  CHECK(QV_FadeFloatToShort(in, out, 3, 0.25f, &peak) == 0);
  CHECK(peak == 8192 && out[0] == 4096 && out[1] == -8192 && out[2] == 16384);
  CHECK(QV_FadeShort(out, out, 3, 1.0f) == 16384);
  float back[3] = {};
  QV_ShortToFloat(out, back, 3);
  CHECK(back[0] == 0.125f && back[2] == 0.5f);
  CHECK(QV_FadeShortToFloat(out, back, 3, 0.5f) == 4096);
}

void Checksums() {
  char digits[] = "123456789";
  CHECK(QV_GetCRC1615(digits, 9) == 0x0D2831C3u);
  QVULONG words[2] = {0x11223344u, 0xAABBCCDDu};
  ByteShuffleStuff::SwapUpperBytes(words, 2);
  CHECK(words[0] == 0x11224433u && words[1] == 0xAABBDDCCu);
  const bool mmx = ByteShuffleStuffTestPeer::HasMMXSupport();
  CHECK(mmx == ByteShuffleStuffTestPeer::HasMMXSupport());
  CHECK(QV_BitToInt(0x1234) == 13);
}

void Text() {
  wchar_t list[] = L"one\0two\0";
  wchar_t copy[16] = {};
  CHECK(QV_MStrlen(list) == 7);
  CHECK(QV_MStrcpy(copy, list) == copy + 9);
  CHECK(QV_MStrFind(copy, L"t*o") == copy + 4);
  GUID guid = {};
  QV_AToGUID(guid, L"00112233-4455-6677-88-99-aa-bb-cc-dd-ee-ff");
  wchar_t text[37] = {};
  QV_GUIDToA(guid, text);
  CHECK(Same(text, L"00112233-4455-6677-8899-AABBCCDDEEFF"));
  Captured captured = {};
  OssirU_SetSink(Capture, &captured);
  const uint16_t values[2] = {1, 0xABCD};
  QVDisplayVector(L"v:", 30, 2, values, 2, 1, 2);
  OssirU_SetSink(nullptr, nullptr);
  CHECK(Same(captured.text, L"v: 0001 ABCD\r\n"));
}

void GuardPages() {
  void* block = GAllog(10);
  CHECK(block != nullptr);
  GFreeg(block);
}

}  // namespace

void __cdecl RunConventionCalls(ConventionCheck check) {
  g_check = check;
  Channel();
  StopWatches();
  Timers();
  Containers();
  Samples();
  Checksums();
  Text();
  GuardPages();
}

