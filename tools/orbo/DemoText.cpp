// The demo's text and diagnostics sections: the vector dump in its three
// formats, a multi-string search and a GUID round trip.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>
#include <cstring>

#include "ChannelToStdout.h"
#include "Demo.h"
#include "GuidLayout.h"
#include "Utf16.h"

namespace orbo {

// Runs the library's text functions on fixed data and checks the results in two ways. The vector
// dump is judged by the number of texts that reach the channel, so it needs a live
// ChannelToStdout. The multi-string and GUID sections compare returned pointers and bytes instead,
// and pass UTF-16 text through ToUtf8 before printing it.
bool DemoVectorDump() {
  DemoHeading("Vector dump");
  std::printf("QVDisplayVector of four 16-bit values on user 4, level 1, in each format:\n");
  const uint16_t values[] = {0x0001u, 0x00FFu, 0x1234u, 0xFFFFu};
  const uint32_t before = ChannelToStdout::TextsWritten();
  // The last two arguments select the format (1 hex, 2 decimal, 3 binary) and the element size,
  // where 2 means 16 bits.
  QVDisplayVector(u"hex:", 4, 1, values, 4, 1, 2);
  QVDisplayVector(u"dec:", 4, 1, values, 4, 2, 2);
  QVDisplayVector(u"bin:", 4, 1, values, 4, 3, 2);
  // Per dump: the caption, one call per value and the line end.
  return ChannelToStdout::TextsWritten() - before == 3 * (1 + 4 + 1);
}

bool DemoMultiStrings() {
  DemoHeading("Multi-strings");
  // The literal's own terminating zero is the empty string that ends the list.
  const QVWCHAR list[] = u"intro.avi\0music.wav\0title.png\0";
  // Exactly as large as the list: three names of 9 code units with a zero each, plus the closing
  // zero, make 31.
  QVWCHAR copy[sizeof list / sizeof list[0]];
  const QVWCHAR* end = QV_MStrcpy(copy, list);
  std::printf("The list intro.avi, music.wav, title.png: QV_MStrlen = %u, QV_MStrcpy copied %d code units\n",
              QV_MStrlen(list), static_cast<int>(end - copy));
  std::printf("QV_MStrFind, where '*' stands for exactly one character:\n");
  // "music.*" finds nothing, because one '*' cannot stand for the three letters of "wav".
  const QVWCHAR* patterns[] = {u"title.png", u"m*sic.wav", u"*****.avi", u"music.*", u"intro.mov"};
  bool ok = end - copy == static_cast<int>(sizeof list / sizeof list[0]);
  for (const QVWCHAR* pattern : patterns) {
    const QVWCHAR* found = QV_MStrFind(copy, pattern);
    if (found != nullptr) {
      std::printf("  %-12s -> %s (code unit %d)\n", ToUtf8(pattern).c_str(), ToUtf8(found).c_str(),
                  static_cast<int>(found - copy));
    } else {
      std::printf("  %-12s -> none\n", ToUtf8(pattern).c_str());
    }
  }
  // music.wav starts at code unit 10, after the nine of intro.avi and their zero.
  ok = ok && QV_MStrFind(copy, u"m*sic.wav") == copy + 10 && QV_MStrFind(copy, u"intro.mov") == nullptr;
  return ok;
}

bool DemoGuidText() {
  DemoHeading("GUID text");
  const GUID guid = {0x00112233u, 0x4455u, 0x6677u, {0x88u, 0x99u, 0xAAu, 0xBBu, 0xCCu, 0xDDu, 0xEEu, 0xFFu}};
  // 32 hexadecimal digits, 4 hyphens and the terminating zero.
  QVWCHAR written[37];
  QV_GUIDToA(guid, written);
  std::printf("QV_GUIDToA writes  %s\n", ToUtf8(written).c_str());
  // The written text is not passed to QV_AToGUID as it is; ReadingLayout first gives it the layout
  // that function reads.
  const Text16 layout = ReadingLayout(written);
  GUID read;
  QV_AToGUID(read, layout.c_str());
  QVWCHAR again[37];
  QV_GUIDToA(read, again);
  // A GUID has no padding, so comparing bytes is exact, and as all 16 bytes differ, any two
  // swapped would show.
  const bool same = std::memcmp(&read, &guid, sizeof guid) == 0;
  std::printf("QV_AToGUID reads   %s (each byte of Data4 at its own position)\n", ToUtf8(layout.c_str()).c_str());
  std::printf("and gives back     %s: %s\n", ToUtf8(again).c_str(), same ? "the same GUID" : "A DIFFERENT GUID");
  return same;
}

}  // namespace orbo
