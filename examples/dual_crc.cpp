// The dual CRC: a 16-bit and a 15-bit CRC of one buffer in one value.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>

int main() {
  const char data[] = "123456789";
  const uint32_t crc = QV_GetCRC1615(data, 9);
  const uint32_t crc16 = crc & 0xFFFF;  // bits 0-15; bit 16 is always 0
  const uint32_t crc15 = crc >> 17;     // bits 17-31
  std::printf("%08X: CRC-16 %04X, CRC-15 %04X\n", crc, crc16, crc15);
  return crc == 0x0D2831C3 ? 0 : 1;
}
