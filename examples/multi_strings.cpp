// Multi-strings: strings packed back to back, ended by an empty string.
#include <OrboDaredi/OrboDaredi.h>

int main() {
  // The literal's own final zero is the empty string that ends the list.
  const QVWCHAR list[] = QV_T("intro.avi\0music.wav\0title.png\0");
  QVWCHAR copy[64];
  const QVWCHAR* end = QV_MStrcpy(copy, list);  // gives the end of the copy
  const uint32_t length = QV_MStrlen(copy);     // size in code units minus 2

  // '*' stands for exactly one character, in the pattern or in the entry.
  const QVWCHAR* music = QV_MStrFind(copy, QV_T("m*sic.wav"));
  const QVWCHAR* none = QV_MStrFind(copy, QV_T("*.wav"));
  return end - copy == 31 && length == 29 && music == copy + 10 && none == nullptr ? 0 : 1;
}
