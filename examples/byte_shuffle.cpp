// Byte shuffling: bits 0-7 and 8-15 of every 32-bit word trade places.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>

int main() {
  uint32_t words[3] = {0x11223344, 0xAABBCCDD, 0x000000FF};
  ByteShuffleStuff::SwapUpperBytes(words, 3);  // in place; MMX where the processor has it
  std::printf("%08X %08X %08X\n", words[0], words[1], words[2]);
  // The highest set bit among bits 0-15, counted from 1; 0 when there is none.
  const bool bits = QV_BitToInt(0x1234) == 13 && QV_BitToInt(0) == 0 && QV_BitToInt(0x10000) == 0;
  return words[0] == 0x11224433 && words[1] == 0xAABBDDCC && words[2] == 0x0000FF00 && bits ? 0 : 1;
}
