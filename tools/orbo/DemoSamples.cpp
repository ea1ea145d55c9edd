// The demo's sample and checksum sections: the dual CRC, a float to 16-bit
// conversion with its clip count and peak, and the byte shuffle.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>

#include "Demo.h"

namespace orbo {

// Feeds small fixed inputs to the library, prints what comes back and compares it with known
// results. The sections share no state and can run in any order. Within the sample conversion, the
// 16-bit output of the first call is the input of the second.
bool DemoDualCrc() {
  DemoHeading("Dual CRC");
  const char check[] = "123456789";
  // The length 9 leaves out the literal's terminating zero, which would change the CRC.
  const uint32_t crc = QV_GetCRC1615(check, 9);
  std::printf("QV_GetCRC1615(\"%s\", 9) = %08X\n", check, crc);
  std::printf("  16-bit CRC (bits 0-15):  %04X\n", crc & 0xFFFFu);
  std::printf("  bit 16:                  %u\n", (crc >> 16) & 1u);
  std::printf("  15-bit CRC (bits 17-31): %04X\n", crc >> 17);
  // The value splits into 31C3 in the low half, a clear bit 16 and 0694 above it.
  return crc == 0x0D2831C3u;
}

bool DemoSampleConversion() {
  DemoHeading("Sample conversion");
  const float in[] = {0.0f, 0.25f, -0.5f, 0.99998f, 1.0f, -1.0f, 1.5f, -2.0f};
  const uint32_t count = sizeof in / sizeof in[0];
  int16_t out[count];
  uint32_t peak = 0;
  const uint32_t clipped = QV_FadeFloatToShort(in, out, count, 1.0f, &peak);
  std::printf("QV_FadeFloatToShort, gain 1.0 (times 32767, rounded half away from zero):\n");
  for (uint32_t i = 0; i < count; ++i) std::printf("  %9.5f -> %6d\n", static_cast<double>(in[i]), out[i]);
  std::printf("clipped samples: %u (1.0 itself counts: 32767.5 is past 32767)\n", clipped);
  std::printf("peak: %u (the largest magnitude, halved: 16384 is full scale)\n", peak);

  float back[count];
  // Starts from the clipped 16-bit values, so the last sample comes from -32768 and not from the
  // original -2.0.
  const uint32_t backPeak = QV_FadeShortToFloat(out, back, count, 0.5f);
  std::printf("QV_FadeShortToFloat of those, gain 0.5: %g %g ... %g, peak %u\n", static_cast<double>(back[1]),
              static_cast<double>(back[2]), static_cast<double>(back[count - 1]), backPeak);
  // The three clipped samples are 1.0, 1.5 and -2.0; -1.0 is not counted. The peak comes from
  // -32768, whose magnitude halved is 16384, and gain 0.5 halves that again to 8192.
  return clipped == 3 && peak == 16384 && out[4] == 32767 && out[7] == -32768 && backPeak == 8192;
}

bool DemoByteShuffle() {
  DemoHeading("Byte shuffle and bit index");
  uint32_t words[] = {0x11223344u, 0xAABBCCDDu, 0x000000FFu};
  const uint32_t count = sizeof words / sizeof words[0];
  std::printf("ByteShuffleStuff::SwapUpperBytes exchanges bits 0-7 and 8-15 of every word:\n ");
  for (uint32_t word : words) std::printf(" %08X", word);
  // Works in place, so the old words have to be printed before this call.
  ByteShuffleStuff::SwapUpperBytes(words, count);
  std::printf("\n ->");
  for (uint32_t word : words) std::printf(" %08X", word);
  std::printf("\n");
  const uint32_t values[] = {0x0u, 0x1u, 0xFFu, 0x1234u, 0x8000u, 0x10000u};
  std::printf("QV_BitToInt, the 1-based highest set bit of the low 16 bits:");
  for (uint32_t value : values) std::printf(" %X->%u", value, QV_BitToInt(value));
  std::printf("\n");
  // 0x1234 has bit 12 as its highest, hence 13; 0x10000 has no bit set in the low 16, hence 0.
  return words[0] == 0x11224433u && words[1] == 0xAABBDDCCu && words[2] == 0x0000FF00u &&
         QV_BitToInt(0x1234u) == 13 && QV_BitToInt(0x10000u) == 0;
}

}  // namespace orbo
