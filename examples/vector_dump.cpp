// The vector dump: an array of 8-, 16- or 32-bit values as one channel line.
#include <OrboDaredi/OrboDaredi.h>

#include <string>

static std::basic_string<QVWCHAR> g_text;

static void Collect(void*, uint32_t, uint32_t, const QVWCHAR* text) { g_text += text; }

int main() {
  const uint16_t values[3] = {0x0001, 0x1234, 0xFFFF};
  OssirU_SetSink(Collect, nullptr);
  // Format 1 hexadecimal, 2 decimal, 3 binary; size 1 is 32-bit, 2 16-bit, 3 8-bit.
  QVDisplayVector(QV_T("levels:"), 4, 1, values, 3, 1, 2);
  QVDisplayVector(QV_T("levels:"), 4, 1, values, 3, 2, 2);
  OssirU_SetSink(nullptr, nullptr);
  return g_text == QV_T("levels: 0001 1234 FFFF\r\nlevels: 00001 04660 65535\r\n") ? 0 : 1;
}
