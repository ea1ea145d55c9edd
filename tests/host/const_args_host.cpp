// A host that passes what hosts pass: string literals, const buffers, null
// pointers, a plain buffer beside a literal, uint32_t words, and wPrintf
// formats that are literals or const buffers. On Linux the
// exported functions take these as they are; on Windows, where the product
// family's declarations leave the pointers plain, the headers' inline
// overloads must take them and reach the exported functions with the same
// results. Exits with 0 when every check holds.
#include <OrboDaredi/OrboDaredi.h>

#include <stdint.h>
#include <stdio.h>

#include "HostText.h"

namespace {

int g_failed = 0;

void Check(bool ok, const char* what, int line) {
  if (!ok) {
    printf("FAILED: line %d: %s\n", line, what);
    ++g_failed;
  }
}
#define CHECK(condition) Check(static_cast<bool>(condition), #condition, __LINE__)

using hosttext::Capture;
using hosttext::Captured;

void Timers() {
  const QVWCHAR constName[] = QV_T("const");
  QVWCHAR plainName[] = QV_T("plain");
  Captured captured = {};
  OssirU_SetSink(Capture, &captured);
  OssirU_SetActive(41, 1, 1);
  {
    CQVMess literals(41, 1, QV_T("Render"), QV_T("frame"));
    CQVMess mixed(41, 1, plainName, QV_T("mixed"));
    CQVMess constants(41, 1, constName, constName);
    CQVMess nulls(41, 1, nullptr, nullptr);
    CQVMess literalAndNull(41, 1, QV_T("half"), nullptr);
  }
  CHECK(captured.calls > 0);
  const unsigned afterAggregated = captured.calls;
  CHECK(StopCQVMess(StartCQVMess(41, 1, QV_T("plain"), constName)) == 0);
  CHECK(CQVMess::Stop(CQVMess::Start(41, 1, plainName, QV_T("start"))) == nullptr);
  CHECK(captured.calls > afterAggregated);
  {
    CQVMessStep outer(41, 1, QV_T("Export"), nullptr);
    CQVMessStep inner(41, 1, plainName, constName, 7);
    CQVMessStep::Stop(CQVMessStep::Start(41, 1, constName, QV_T("start")));
  }
  OssirU_SetActive(41, 1, 0);
  OssirU_SetSink(nullptr, nullptr);
}

void Samples() {
  const float constIn[2] = {0.5f, -2.0f};
  int16_t out[2] = {};
  CHECK(QV_FloatToShort(constIn, out, 2) == 1 && out[0] == 16384 && out[1] == -32768);
  uint32_t peak32 = 0;
  CHECK(QV_FadeFloatToShort(constIn, out, 2, 0.25f, &peak32) == 0 && peak32 == 8192);
  float plainIn[2] = {0.5f, -2.0f};
  uint32_t plainPeak32 = 0;
  CHECK(QV_FadeFloatToShort(plainIn, out, 2, 0.25f, &plainPeak32) == 0 && plainPeak32 == 8192);
  QVULONG peak = 0;
  CHECK(QV_FadeFloatToShort(constIn, out, 2, 0.25f, &peak) == 0 && peak == 8192);
  const int16_t constShorts[2] = {16384, -8192};
  int16_t shorts[2] = {};
  CHECK(QV_FadeShort(constShorts, shorts, 2, 1.0f) == 16384 && shorts[1] == -8192);
  float floats[2] = {};
  QV_ShortToFloat(constShorts, floats, 2);
  CHECK(floats[0] == 0.5f && floats[1] == -0.25f);
  CHECK(QV_FadeShortToFloat(constShorts, floats, 2, 0.5f) == 4096);
}

void Words() {
  uint32_t words[2] = {0x11223344u, 0x000000FFu};
  ByteShuffleStuff::SwapUpperBytes(words, 2);
  CHECK(words[0] == 0x11224433u && words[1] == 0x0000FF00u);
  QVULONG ulWords[1] = {0xAABBCCDDu};
  ByteShuffleStuff::SwapUpperBytes(ulWords, 1);
  CHECK(ulWords[0] == 0xAABBDDCCu);
  ByteShuffleStuff::SwapUpperBytes(nullptr, 0);
}

void Text() {
  const QVWCHAR constList[] = QV_T("intro.avi\0music.wav\0");
  CHECK(QV_MStrlen(constList) == 19);
  CHECK(QV_MStrlen(QV_T("one\0")) == 3);
  CHECK(QV_MStrlen(nullptr) == 0xFFFFFFFFu);
  QVWCHAR copy[32] = {};
  CHECK(QV_MStrcpy(copy, constList) == copy + 21);
  CHECK(QV_MStrcpy(copy, QV_T("a\0b\0")) == copy + 5);
  CHECK(QV_MStrcpy(copy, constList) == copy + 21);
  const QVWCHAR* music = QV_MStrFind(copy, QV_T("m*sic.wav"));
  CHECK(music == copy + 10);
  CHECK(QV_MStrFind(constList, QV_T("m*sic.wav")) == constList + 10);
  const QVWCHAR constPattern[] = QV_T("intro.avi");
  CHECK(QV_MStrFind(copy, constPattern) == copy);
  CHECK(QV_MStrFind(nullptr, QV_T("x")) == nullptr);
  GUID guid = {};
  QV_AToGUID(guid, QV_T("00112233-4455-6677-88-99-aa-bb-cc-dd-ee-ff"));
  CHECK(guid.Data1 == 0x00112233u && guid.Data4[7] == 0xFF);
  Captured captured = {};
  OssirU_SetSink(Capture, &captured);
  const uint8_t bytes[2] = {0x0A, 0xFF};
  QVDisplayVector(QV_T("bytes:"), 42, 1, bytes, 2, 1, 3);
  const QVWCHAR constCaption[] = QV_T("caption");
  QVDisplayVector(constCaption, 42, 1, bytes, 0, 1, 3);
  OssirU_SetSink(nullptr, nullptr);
  CHECK(captured.calls == 4 + 2);
  CHECK(hosttext::Same(captured.text, QV_T("bytes: 0A FF\r\ncaption\r\n")));
}

enum Shade { kShade = 7 };

struct Flags {
  unsigned small : 4;
};

void Channel() {
  Captured captured = {};
  OssirU_SetSink(Capture, &captured);
  // A literal format, alone and with arguments; a const buffer and a const
  // pointer as the format; a plain buffer as the format with a const buffer
  // among the arguments.
  wPrintf(43, 1, QV_T("literal|"));
  wPrintf(43, 1, QV_T("%d|%s|"), -5, QV_T("wide"));
  const QVWCHAR constFormat[] = QV_T("%08X|");
  wPrintf(43, 1, constFormat, 0xCAFEu);
  const QVWCHAR* constPointer = constFormat;
  wPrintf(43, 1, constPointer, 0xBEEFu);
  QVWCHAR plainFormat[] = QV_T("[%s]");
  wPrintf(43, 1, plainFormat, constFormat);
  CHECK(hosttext::Same(captured.text, QV_T("literal|-5|wide|0000CAFE|0000BEEF|[%08X|]")));
  // The arguments reach the "..." promoted as they would from the caller:
  // a float as a double, a short, a char, a bool, an enumerator and a
  // bit-field as an int, an array as its pointer.
  captured = Captured{};
  const float quarter = 0.25f;
  const int16_t negative = -300;
  const char letter = 'A';
  const bool yes = true;
  Flags flags = {};
  flags.small = 9;
  const QVWCHAR word[] = QV_T("word");
  wPrintf(43, 1, QV_T("%9.3lf|%d|%d|%d|%d|%u|%s"), quarter, negative, letter, yes, kShade, flags.small, word);
  CHECK(captured.calls == 1);
  CHECK(hosttext::Same(captured.text, QV_T("    0.250|-300|65|1|7|9|word")));
  // A null format prints nothing, as the exported function does with it.
  wPrintf(43, 1, nullptr);
  CHECK(captured.calls == 1);
  OssirU_SetSink(nullptr, nullptr);
}

}  // namespace

int main() {
  Timers();
  Samples();
  Words();
  Text();
  Channel();
  if (g_failed != 0) return 1;
  printf("const arguments: every call bound and gave its result\n");
  return 0;
}
