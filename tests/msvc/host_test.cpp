// A host of the product family's kind, built in the MSVC ABI against the
// public headers and the import libraries only: it calls every entry that
// OrboDaredi.dll exports and checks the services' main behaviours across the
// DLL boundary (thiscall members, class layout, exceptions thrown in its
// channel sink, records it allocates and the library frees). Run with the
// argument "guard-fault" it is the child that touches a guard page; with
// "wrong-heap" it makes the heap fault that the heap check must see.
#include <OrboDaredi/OrboDaredi.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>  // __stdio_common_vswprintf, the Universal C runtime's wide printf
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "HostChecks.h"
#include "PrintfCases.h"
#include "TestPeers.h"

typedef std::wstring Text;

// The test peers that the public headers befriend (tests/support): this
// host reaches the private and protected entries through them, so that they
// are bound through the import library like every public one.

namespace {

// ---- The channel's sink: collects every text, or throws on request.
struct Channel {
  std::vector<Text> lines;
  bool throwNext = false;
};

struct SinkFault {
  int code;
};

void Collect(void* context, uint32_t, uint32_t, const QVWCHAR* text) {
  Channel& channel = *static_cast<Channel*>(context);
  if (channel.throwNext) {
    channel.throwNext = false;
    throw SinkFault{42};
  }
  channel.lines.emplace_back(text);
}

bool StartsWith(const Text& text, const Text& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Shows what the channel received, for a check about it that failed.
void DumpUnless(bool ok, const Channel& channel) {
  if (ok) return;
  for (const Text& line : channel.lines) {
    std::string narrow;
    for (wchar_t unit : line) narrow.push_back(unit >= 32 && unit < 127 ? static_cast<char>(unit) : '.');
    printf("  channel: [%s]\n", narrow.c_str());
  }
}

const wchar_t kPrivateName1[] = L"Private";
const wchar_t kPrivateName2[] = L"entries";

// ---- The channel's formatting (OssirU.dll's printf engine) against
// ucrtbase.dll's wide printf, on the integer table of the engine's own
// tests. Where the runtime departs from C99 (the engine's rule), the oracle
// is asked for the C99 meaning, as in the engine's comparison with msvcrt.
Text Runtime(const wchar_t* format, ...) {
  const unsigned __int64 kOptions = 2 | 4;  // C99 snprintf result; %s is wide text
  wchar_t buffer[512];
  va_list arguments;
  va_start(arguments, format);
  const int n = __stdio_common_vswprintf(kOptions, buffer, 512, format, nullptr, arguments);
  va_end(arguments);
  return n >= 0 && n < 512 ? Text(buffer, static_cast<size_t>(n)) : Text(L"<the runtime refused>");
}

Text Widen(const std::string& text) { return Text(text.begin(), text.end()); }

std::string WithoutFlag(std::string text, char flag) {
  const size_t at = text.find(flag, 1);
  if (at != std::string::npos && at < text.find_first_of("123456789.")) text.erase(at, 1);
  return text;
}

void CheckChannelFormatting(Channel& channel) {
  unsigned checked = 0, mismatched = 0;
  for (const std::string& flags : orbotest::FlagSets("-+ #0")) {
    for (const std::string& width : orbotest::kWidths) {
      for (const std::string& precision : orbotest::kIntPrecisions) {
        for (char conversion : std::string("diuxXo")) {
          const std::string format = "%" + flags + width + precision + conversion;
          const std::string oracle = precision.empty() ? format : WithoutFlag(format, '0');
          const bool octalZeroPrecision = conversion == 'o' && flags.find('#') != std::string::npos &&
                                          (precision == "." || precision == ".0");
          for (uint32_t v : orbotest::kInt32Values) {
            std::string forValue = oracle;
            if (octalZeroPrecision && v == 0) forValue = "%" + WithoutFlag(flags, '0') + width + ".1" + conversion;
            channel.lines.clear();
            const bool isSigned = conversion == 'd' || conversion == 'i';
            const Text wide = Widen(format);
            const Text expected = isSigned ? Runtime(Widen(forValue).c_str(), orbotest::AsSigned(v))
                                           : Runtime(Widen(forValue).c_str(), v);
            if (isSigned) {
              wPrintf(1, 1, wide.c_str(), orbotest::AsSigned(v));
            } else {
              wPrintf(1, 1, wide.c_str(), v);
            }
            ++checked;
            if (channel.lines.size() != 1 || channel.lines[0] != expected) {
              if (++mismatched <= 10) {
                printf("  %s of 0x%08X: engine and runtime differ\n", format.c_str(), static_cast<unsigned>(v));
                DumpUnless(false, channel);
              }
            }
          }
        }
      }
    }
  }
  HOST_CHECK(checked > 10000 && mismatched == 0);
  for (const char* text : orbotest::kStringTexts) {
    const Text value = Widen(text);
    for (const wchar_t* format : {L"%s", L"%-8s|", L"%8s|", L"%.3s|", L"%-42s|"}) {
      channel.lines.clear();
      wPrintf(1, 1, format, value.c_str());
      HOST_CHECK(channel.lines.size() == 1 && channel.lines[0] == Runtime(format, value.c_str()));
    }
  }
}

// The channel's text of one value.
Text Engine(Channel& channel, const Text& format, double value) {
  channel.lines.clear();
  wPrintf(1, 1, format.c_str(), value);
  return channel.lines.size() == 1 ? channel.lines[0] : Text(L"<no single text>");
}

// True when value lies exactly halfway between the two texts of the
// conversion at this precision (the runtime rounds those ties away from
// zero, C99 and the engine to even): the engine's exact digits, far past the
// cut, are a 5 and zeros only. %g decides between its two forms by the
// exponent of the %e form with one digit fewer.
bool ExactTie(Channel& channel, double value, char conversion, int precision) {
  bool fixed = conversion == 'f';
  int digits = precision;  // after the point
  if (conversion == 'g' || conversion == 'G') {
    const int significant = precision == 0 ? 1 : precision;
    const Text scientific = Engine(channel, Widen("%." + std::to_string(significant - 1) + "e"), value);
    const size_t e = scientific.find(L'e');
    const int exponent = e == Text::npos ? 0 : std::stoi(std::string(scientific.begin() + e + 1, scientific.end()));
    digits = significant - 1;
    if (exponent >= -4 && exponent < significant) {
      fixed = true;
      digits = significant - 1 - exponent;
    }
  }
  const Text text = Engine(channel, Widen("%." + std::to_string(digits + 40) + (fixed ? "f" : "e")), value);
  const size_t point = text.find(L'.');
  if (point == Text::npos) return false;
  const size_t cut = point + 1 + static_cast<size_t>(digits);
  const size_t end = fixed ? text.size() : text.find_first_of(L"eE");
  if (cut >= end || text[cut] != L'5') return false;
  for (size_t i = cut + 1; i < end; ++i) {
    if (text[i] != L'0') return false;
  }
  return true;
}

// Finite doubles in f, e, E, g and G (the timers print "%9.3lf"). Not
// compared: exact ties (above), and %a, where the runtime pads a width
// inside the number.
void CheckChannelFloatingPoint(Channel& channel) {
  unsigned checked = 0, mismatched = 0;
  for (const char* flags : {"", "+", " ", "#", "-", "0"}) {
    for (const char* width : {"", "9", "14"}) {
      for (int precision : {-1, 0, 1, 3, 6, 17, 30}) {
        for (char conversion : std::string("feEgG")) {
          const std::string format = std::string("%") + flags + width +
                                     (precision < 0 ? std::string() : "." + std::to_string(precision)) + "l" +
                                     conversion;
          const Text wide = Widen(format);
          for (double v : orbotest::kDoubleValues) {
            if (v != v || v - v != 0.0) continue;  // NaNs and infinities are spelt differently
            if (ExactTie(channel, v, conversion, precision < 0 ? 6 : precision)) continue;
            const Text engine = Engine(channel, wide, v);
            ++checked;
            if (engine != Runtime(wide.c_str(), v) && ++mismatched <= 10) {
              printf("  %s of %.17g: engine and runtime differ\n", format.c_str(), v);
              DumpUnless(false, channel);
            }
          }
        }
      }
    }
  }
  HOST_CHECK(checked > 2000 && mismatched == 0);
  const Text timerField = Engine(channel, L"%9.3lf", 1234.5678);
  HOST_CHECK(timerField == L" 1234.568");
}

// ---- Aggregated timers.
void CheckAggregatedTimers(Channel& channel) {
  channel.lines.clear();
  OssirU_SetActive(5, 2, 1);
  {
    CQVMess outer(5, 2, L"Host", L"outer");
    for (int i = 0; i < 2; ++i) CQVMess inner(5, 2, L"Host", L"inner");
    HOST_CHECK(StopCQVMess(StartCQVMess(5, 2, L"Plain", L"named")) == 0);
    CQVMess::Stop(CQVMess::Start(5, 2, L"Static", L"pair"));
    HOST_CHECK(channel.lines.empty());
  }
  HOST_CHECK(channel.lines.size() == 5);
  if (channel.lines.size() == 5) {
    HOST_CHECK(StartsWith(channel.lines[0], L"CQVMess----"));
    HOST_CHECK(StartsWith(channel.lines[1], L"Host                                       - outer "));
    HOST_CHECK(channel.lines[1].size() == 127);
    HOST_CHECK(StartsWith(channel.lines[2], L"                                    Static - pair "));
    HOST_CHECK(StartsWith(channel.lines[3], L"                                     Plain - named "));
    HOST_CHECK(StartsWith(channel.lines[4], L"                                      Host - inner "));
    HOST_CHECK(channel.lines[4].substr(76, 6) == L"    2 ");
  }
  HOST_CHECK(CQVMess::Stop(nullptr) == nullptr);
  HOST_CHECK(StopCQVMess(nullptr) == 0);

  // An inactive pair leaves the channel alone.
  channel.lines.clear();
  { CQVMess quiet(5, 3, L"Host", L"off"); }
  HOST_CHECK(channel.lines.empty());

  // The private members, called on a running timer by their decorated names.
  HMODULE library = ::GetModuleHandleW(L"OrboDaredi.dll");
  typedef eFindStuctRet(__thiscall * FindFn)(CQVMess*, QVULONG*);
  typedef void(__thiscall * VoidFn)(CQVMess*);
  FindFn find =
      reinterpret_cast<FindFn>(reinterpret_cast<void*>(::GetProcAddress(library, "?FindMessStruct@CQVMess@@AAE?AW4eFindStuctRet@@PAK@Z")));
  VoidFn analyse = reinterpret_cast<VoidFn>(reinterpret_cast<void*>(::GetProcAddress(library, "?Analyse@CQVMess@@AAEXXZ")));
  VoidFn print = reinterpret_cast<VoidFn>(reinterpret_cast<void*>(::GetProcAddress(library, "?Print@CQVMess@@AAEXXZ")));
  HOST_CHECK(find != nullptr && analyse != nullptr && print != nullptr);
  if (find != nullptr && analyse != nullptr && print != nullptr) {
    channel.lines.clear();
    {
      CQVMess running(5, 2, kPrivateName1, kPrivateName2);
      QVULONG index = 99;
      HOST_CHECK(find(&running, &index) == eFindStuctAdded && index == 0);
      // An added record is the caller's to fill.
      tagQVMessStruct& record = CQVMessung::GetMessObject(5)->m_aMess[0];
      record = tagQVMessStruct{kPrivateName1, kPrivateName2, 2, 5, 0, 0.0, 0.0, 0.0};
      HOST_CHECK(find(&running, &index) == eFindStuctFound && index == 0);
      analyse(&running);  // the header and the summary of the one record
      HOST_CHECK(channel.lines.size() == 2);
      print(&running);  // still running: prints nothing
      HOST_CHECK(channel.lines.size() == 2);
    }
    HOST_CHECK(channel.lines.size() == 4);
    DumpUnless(channel.lines.size() == 4, channel);
  }

  // The registry and the table class, whole.
  HOST_CHECK(CQVMessungTestPeer::Slot(7) == nullptr);
  CQVMessung* table = CQVMessung::GetMessObject(7);
  HOST_CHECK(table != nullptr && CQVMessungTestPeer::Slot(7) == table && table->m_lDepth == 0);
  HOST_CHECK(CQVMessung::GetMessObject(7) == table);
  CQVMessung::DeleteMessObject(7);
  HOST_CHECK(CQVMessungTestPeer::Slot(7) == nullptr);
  CQVMessung* copy = new CQVMessung;
  CQVMessung* other = new CQVMessung;
  other->m_lDepth = 3;
  other->m_ulUsed = 1;
  HOST_CHECK(&(*copy = *other) == copy && copy->m_lDepth == 3 && copy->m_ulUsed == 1);
  delete other;
  delete copy;
  CQVMessung::GetMessObject(8);
  CQVMessung::Term();  // releases the table of user 8
  HOST_CHECK(CQVMessungTestPeer::Slot(8) == nullptr);
  CQVMessung::Init();
  HOST_CHECK(CQVMessungTestPeer::Slot(8) == nullptr);

  CQVMess a(5, 3, L"A", L"a");
  CQVMess b(5, 3, L"B", L"b");
  HOST_CHECK(&(b = a) == &b);
}

// ---- Step timers.
void CheckStepTimers(Channel& channel) {
  channel.lines.clear();
  OssirU_SetActive(6, 1, 1);
  {
    CQVMessStep outer(6, 1, L"Steps", L"outer");
    CQVMessStep::Stop(CQVMessStep::Start(6, 1, L"Steps", L"inner", 17));
  }
  HOST_CHECK(channel.lines.size() >= 2);
  // One line per step, the inner one indented below the outer one.
  const bool tree = channel.lines.size() == 2 && channel.lines[0].find(L"| Steps ") != Text::npos &&
                    channel.lines[0].find(L"| outer") != Text::npos &&
                    channel.lines[1].find(L"|  Steps ") != Text::npos &&
                    channel.lines[1].find(L"|  inner") != Text::npos;
  HOST_CHECK(tree);
  DumpUnless(tree, channel);
  HOST_CHECK(CQVMessStep::Stop(nullptr) == nullptr);

  // The private printing members on a running step: Recurse over no
  // finished record prints nothing, PrintResDebug prints the record given.
  // Print ends a table that its last step has already taken out of the
  // registry, so only the library calls it (every report above ran it); it
  // is looked up by name here.
  HOST_CHECK(::GetProcAddress(::GetModuleHandleW(L"OrboDaredi.dll"), "?Print@CQVMessStep@@AAEXXZ") != nullptr);
  {
    CQVMessStep running(6, 1, L"Steps", L"peer");
    channel.lines.clear();
    CQVMessStepTestPeer::Recurse(running, 0, 0, -1);
    HOST_CHECK(channel.lines.empty());
    tagQVMessStep record = {L"Peer", L"record", 1, 6, 1.5, 0xFFFFFFFFu, 0, 1};
    CQVMessStepTestPeer::PrintResDebug(running, &record);
    bool sawRecord = false;
    for (const Text& line : channel.lines) {
      if (line.find(L"record") != Text::npos) sawRecord = true;
    }
    HOST_CHECK(sawRecord);
  }

  HOST_CHECK(CQVMessStepsTestPeer::Slot(9) == nullptr);
  CQVMessSteps* table = CQVMessSteps::GetMessObject(9);
  HOST_CHECK(table != nullptr && CQVMessStepsTestPeer::Slot(9) == table);
  CQVMessSteps::DeleteMessObject(9);
  HOST_CHECK(CQVMessStepsTestPeer::Slot(9) == nullptr);
  CQVMessSteps::GetMessObject(10);
  CQVMessSteps::Term();
  CQVMessSteps::Init();
  HOST_CHECK(CQVMessStepsTestPeer::Slot(10) == nullptr);
  CQVMessSteps* copy = new CQVMessSteps;
  CQVMessSteps* other = new CQVMessSteps;
  other->m_ulCount = 4;
  HOST_CHECK(&(*copy = *other) == copy && copy->m_ulCount == 4);
  delete other;
  delete copy;
  CQVMessStep a(6, 2, L"A", L"a");
  CQVMessStep b(6, 2, L"B", L"b");
  HOST_CHECK(&(b = a) == &b);
}

// ---- Exceptions thrown in the host's sink.
void CheckSinkExceptions(Channel& channel) {
  // Straight through OssirU.dll back into the host.
  channel.throwNext = true;
  bool caught = false;
  try {
    wPrintf(1, 1, L"%d", 1);
  } catch (const SinkFault& fault) {
    caught = fault.code == 42;
  }
  HOST_CHECK(caught);

  // Through OssirU.dll into the timer's report in OrboDaredi.dll, which
  // swallows it and still ends the table.
  channel.lines.clear();
  channel.throwNext = true;
  bool escaped = false;
  try {
    CQVMess::Stop(CQVMess::Start(5, 2, L"Throw", L"in sink"));
  } catch (...) {
    escaped = true;
  }
  HOST_CHECK(!escaped);
  HOST_CHECK(!channel.throwNext);
  HOST_CHECK(CQVMessungTestPeer::Slot(5) == nullptr);
  channel.lines.clear();
  CQVMess::Stop(CQVMess::Start(5, 2, L"After", L"throw"));
  HOST_CHECK(channel.lines.size() == 2);
}

// ---- The pointer vector family.
void CheckPointerVector() {
  int items[6] = {};
  CQVPVector vector;
  vector.SetClassName(L"HostVector");
  vector.SetNewMemSize(2);
  HOST_CHECK(vector.AddObject(&items[0]) == 1 && vector.AddObject(&items[1]) == 1 && vector.AddObject(&items[2]) == 1);
  HOST_CHECK(vector.GetObjectCount() == 3 && vector.GetObjectW(1) == &items[1] && vector.GetObjectW(3) == nullptr);
  HOST_CHECK(vector.InsertObject(&items[1], &items[3]) == 1 && vector.GetObjectW(1) == &items[3]);
  HOST_CHECK(vector.FindObject(&items[2]) == 1 && vector.FindObject(&items[5]) == 0);
  HOST_CHECK(vector.GetIndex(&items[2]) == 3 && vector.GetIndex(&items[5]) == 0xFFFFFFFFu);
  HOST_CHECK(vector.GetVector() != nullptr && vector.GetVector()[0] == &items[0]);
  vector.Reset();
  HOST_CHECK(vector.Next() == &items[0] && vector.GetNext() == 1);
  HOST_CHECK(vector.Skip() == 1 && vector.GetNext() == 2);
  HOST_CHECK(vector.SetNext(3) == 1 && vector.Next() == &items[2] && vector.SetNext(9) == 0);
  HOST_CHECK(vector.CutObject(&items[3]) == 1 && vector.GetObjectCount() == 3);
  HOST_CHECK(vector.DelObject(&items[1]) == 1 && vector.DelObject(&items[5]) == 0);
  vector.Display();
  const QVULONG before = CQVPVectorTestPeer::Capacity(vector);
  HOST_CHECK(CQVPVectorTestPeer::Resize(vector, 8) == 1 && CQVPVectorTestPeer::Capacity(vector) == before + 8);
  CQVPVector copy;
  HOST_CHECK(&(copy = vector) == &copy);
  HOST_CHECK(vector.DeleteAll() == 1 && vector.GetObjectCount() == 0);

  // The inline-storage variants: items up to their size stay inline, and
  // the class layout matches the library's.
  CQVPVector4 v4;
  CQVPVector8 v8;
  CQVPVector16 v16;
  CQVPVector32 v32;
  for (int i = 0; i < 5; ++i) v4.AddObject(&items[i % 6]);
  v8.AddObject(&items[0]);
  v16.AddObject(&items[0]);
  v32.AddObject(&items[0]);
  HOST_CHECK(v4.GetObjectCount() == 5 && v4.GetObjectW(4) == &items[4]);
  HOST_CHECK(static_cast<void*>(v32.GetVector()) > static_cast<void*>(&v32) &&
             static_cast<void*>(v32.GetVector()) < static_cast<void*>(&v32 + 1));
  CQVPVector4 c4;
  CQVPVector8 c8;
  CQVPVector16 c16;
  CQVPVector32 c32;
  HOST_CHECK(&(c4 = v4) == &c4 && &(c8 = v8) == &c8 && &(c16 = v16) == &c16 && &(c32 = v32) == &c32);
}

// ---- The source list, with records that the host allocates.
tagQVSrc* NewRecord(const wchar_t* file, QVLONG position) {
  tagQVSrc* record = new tagQVSrc();
  wcscpy_s(record->File, file);
  record->TLPos = position;
  record->RenderFile = 1;
  record->A = 7;
  return record;
}

void CheckSourceList(Channel& channel) {
  CQVSrcList* list = CQVSrcList::Create();
  HOST_CHECK(list != nullptr);
  if (list == nullptr) return;
  tagQVSrc stackRecord = {};
  wcscpy_s(stackRecord.File, L"copied.wav");
  HOST_CHECK(list->AddSrc(&stackRecord));  // copied by the library
  HOST_CHECK(list->InsertSrc(0, NewRecord(L"first.avi", 10)));  // owned by the list from here
  HOST_CHECK(list->ReplaceSrc(1, NewRecord(L"second.wav", 20)));
  HOST_CHECK(!list->InsertSrc(9, nullptr));
  tagQVSrc* first = list->GetSrc(0);
  HOST_CHECK(first != nullptr && wcscmp(first->File, L"first.avi") == 0 && first->TLPos == 10 && first->A == 7);
  HOST_CHECK(list->GetSrc(1) != nullptr && list->GetSrc(1)->TLPos == 20 && list->GetSrc(2) == nullptr);
  list->SetType(eQVTypeVideo);
  HOST_CHECK(list->GetType() == eQVTypeVideo);
  channel.lines.clear();
  list->Display(3, 3);
  HOST_CHECK(!channel.lines.empty() && StartsWith(channel.lines[0], L"CQVSrcList::Display() -> Video"));
  bool sawFile = false;
  for (const Text& line : channel.lines) {
    if (line.find(L"second.wav") != Text::npos) sawFile = true;
  }
  HOST_CHECK(sawFile);
  HOST_CHECK(list->DeleteSrc(1) && !list->DeleteSrc(5));
  CQVSrcList* other = CQVSrcList::Create();
  if (other != nullptr) {
    HOST_CHECK(&(*other = *list) == other);
    HOST_CHECK(other->Destroy());
  }
  HOST_CHECK(list->Destroy());  // frees the host's records on the one heap

  // The private constructor and destructor, in the host's own storage.
  alignas(CQVSrcList) unsigned char storage[sizeof(CQVSrcList)];
  CQVSrcList* local = CQVSrcListTestPeer::Construct(storage);
  HOST_CHECK(local->GetType() == eQVTypeNone && local->GetSrc(0) == nullptr);
  CQVSrcListTestPeer::Destruct(local);
}

// ---- Sample conversion, the dual CRC, byte shuffling and the bit index.
void CheckSamplesAndChecksums() {
  const float floats[4] = {0.5f, -1.0f, 2.0f, 0.0f};
  int16_t shorts[4] = {};
  HOST_CHECK(QV_FloatToShort(floats, shorts, 4) == 1);  // 2.0 clips
  // -1.0 rounds to -32767 unclipped; 2.0 clips to 32767.
  HOST_CHECK(shorts[0] == 16384 && shorts[1] == -32767 && shorts[2] == 32767 && shorts[3] == 0);
  QVULONG peak = 0;
  HOST_CHECK(QV_FadeFloatToShort(floats, shorts, 2, 0.5f, &peak) == 0 && shorts[0] == 8192 && peak == 8192);
  int16_t faded[4] = {};
  HOST_CHECK(QV_FadeShort(shorts, faded, 1, 2.0f) == 16384 && faded[0] == 16384);
  float back[4] = {};
  QV_ShortToFloat(faded, back, 1);
  HOST_CHECK(back[0] == 0.5f);
  HOST_CHECK(QV_FadeShortToFloat(faded, back, 1, 0.5f) == 4096 && back[0] == 0.25f);

  // The check values of the dual CRC's own tests.
  HOST_CHECK(QV_GetCRC1615("123456789", 9) == 0x0D2831C3u);
  HOST_CHECK(QV_GetCRC1615("abc", 3) == 0xEE909DD6u);

  QVULONG words[3] = {0x11223344u, 0xAABBCCDDu, 0x00FF00FFu};
  ByteShuffleStuff::SwapUpperBytes(words, 3);
  HOST_CHECK(words[0] == 0x11224433u && words[1] == 0xAABBDDCCu && words[2] == 0x00FFFF00u);
  const bool mmx = ByteShuffleStuffTestPeer::HasMMXSupport();
  HOST_CHECK(mmx == (::IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) != 0));
  HOST_CHECK(ByteShuffleStuffTestPeer::Cache() != 0);
  ByteShuffleStuff shuffle;
  ByteShuffleStuff otherShuffle;
  HOST_CHECK(&(shuffle = otherShuffle) == &shuffle);
  HOST_CHECK(QV_BitToInt(1) == 1 && QV_BitToInt(0x8000u) == 16 && QV_BitToInt(0x80000001u) == 1 && QV_BitToInt(0) == 0);
}

// ---- Multi-strings, GUID text and the vector dump.
void CheckText(Channel& channel) {
  const wchar_t list[] = L"one\0two\0three\0";
  // The length leaves out the last entry's terminator and the empty string.
  HOST_CHECK(QV_MStrlen(list) == 13);
  wchar_t copy[16] = {};
  HOST_CHECK(QV_MStrcpy(copy, list) == copy + 15 && memcmp(copy, list, sizeof list) == 0);
  const wchar_t* found = QV_MStrFind(list, L"two");
  HOST_CHECK(found == list + 4);
  HOST_CHECK(QV_MStrFind(list, L"four") == nullptr);

  const GUID guid = {0x00112233u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  wchar_t text[40] = {};
  QV_GUIDToA(guid, text);
  HOST_CHECK(wcscmp(text, L"00112233-4455-6677-8899-AABBCCDDEEFF") == 0);
  GUID parsed = {};
  QV_AToGUID(parsed, L"00112233-4455-6677-88-99-AA-BB-CC-DD-EE-FF");
  HOST_CHECK(memcmp(&parsed, &guid, sizeof guid) == 0);

  channel.lines.clear();
  const uint16_t values[3] = {1, 0xABCD, 0xFFFF};
  QVDisplayVector(L"Values:", 4, 4, values, 3, 1, 2);
  Text joined;
  for (const Text& piece : channel.lines) joined += piece;
  HOST_CHECK(StartsWith(joined, L"Values:"));
  HOST_CHECK(joined.find(L"ABCD") != Text::npos && joined.size() >= 2 && joined.substr(joined.size() - 2) == L"\r\n");
}

// ---- The guard-page allocator.
void CheckGuardAllocator() {
  CQVGallog allocator;
  void* block = allocator.GAllog(100);
  HOST_CHECK(block != nullptr);
  if (block != nullptr) {
    memset(block, 0x5A, 100);
    allocator.GFreeg(block);
  }
  CQVGallog other;
  HOST_CHECK(&(other = allocator) == &other);
  void* shared = GAllog(4096);
  HOST_CHECK(shared != nullptr);
  if (shared != nullptr) {
    HOST_CHECK(static_cast<unsigned char*>(shared)[4095] == 0);
    GFreeg(shared);
  }
  GFreeg(nullptr);
}

// The guard child's exit code when an access violation hit another address
// than the guard byte it writes.
constexpr DWORD kGuardChildFaultElsewhere = 5;
ULONG_PTR g_ulGuardByte = 0;

// Sees every exception first: an access violation anywhere but at the guard
// byte ends the child with its own code, so that no other crash passes for
// the guard page's fault. That one goes on unhandled and ends the child.
LONG CALLBACK CheckGuardChildFault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
      (record->NumberParameters < 2 || record->ExceptionInformation[1] != g_ulGuardByte)) {
    ::ExitProcess(kGuardChildFaultElsewhere);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// The child: the byte just before a guarded block is on the guard page.
int TouchGuardPage() {
  // No crash dialog or debugger: the fault just ends the process.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  unsigned char* block = static_cast<unsigned char*>(GAllog(64));
  if (block == nullptr) return 3;
  volatile unsigned char* before = block - 1;
  g_ulGuardByte = reinterpret_cast<ULONG_PTR>(before);
  ::AddVectoredExceptionHandler(1, CheckGuardChildFault);
  *before = 1;
  return 4;  // not reached
}

// Runs this program again with "guard-fault" and gives its exit code.
DWORD RunGuardChild() {
  wchar_t path[MAX_PATH] = {};
  if (::GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return 0;
  std::wstring command = L"\"";
  command += path;
  command += L"\" guard-fault";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::vector<wchar_t> writable(command.begin(), command.end());
  writable.push_back(L'\0');
  if (!::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return 0;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

// ---- The sibling DLLs' own entries.
void CheckSiblings() {
  const uint32_t handle = OpenStopWatch();
  HOST_CHECK(handle != 0);
  StopWatch(handle, 1);
  ::Sleep(2);
  HOST_CHECK(StopWatch(handle, 2) > 0.0);
  CloseStopWatch(handle);
  HOST_CHECK(StopWatch(handle, 2) == 0.0);
  CCritSec section;
  {
    CLock outer(section);
    CLock inner(section);  // re-entrant
  }
  HOST_CHECK(Is_wPrintf_User_Level_Active(11, 1) == 0);
  HOST_CHECK(OssirU_SetActiveRange(11, 12, 1, 2, 1) == 1 && Is_wPrintf_User_Level_Active(12, 2) != 0);
  HOST_CHECK(OssirU_SetActiveRange(12, 11, 1, 1, 1) == 0);
  OssirU_SetActiveRange(11, 12, 1, 2, 0);
  HOST_CHECK(Is_wPrintf_User_Level_Active(12, 2) == 0);
}

}  // namespace

// The heap check's control: a block of the C runtime's heap given back to
// the process heap, the fault that Wine's warn+heap reports.
int FreeOnTheWrongHeap() {
  void* block = malloc(32);
  ::HeapFree(::GetProcessHeap(), 0, block);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "guard-fault") == 0) return TouchGuardPage();
  if (argc == 2 && strcmp(argv[1], "wrong-heap") == 0) return FreeOnTheWrongHeap();

  Channel channel;
  OssirU_SetSink(Collect, &channel);
  CheckChannelFormatting(channel);
  CheckChannelFloatingPoint(channel);
  CheckAggregatedTimers(channel);
  CheckStepTimers(channel);
  CheckSinkExceptions(channel);
  CheckPointerVector();
  CheckSourceList(channel);
  CheckSamplesAndChecksums();
  CheckText(channel);
  CheckGuardAllocator();
  CheckSiblings();
  OssirU_SetSink(nullptr, nullptr);

  const DWORD childCode = RunGuardChild();
  HOST_CHECK(childCode == 0xC0000005u);
  if (childCode != 0xC0000005u) printf("  guard child ended with 0x%08lX\n", static_cast<unsigned long>(childCode));
  return hostcheck::Finish();
}
