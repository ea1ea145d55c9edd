// Sample conversion between float (full scale +-1.0) and 16-bit samples.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>

int main() {
  const float in[4] = {0.5f, -0.25f, 1.25f, -1.0f};
  int16_t out[4];
  uint32_t peak = 0;
  // Times gain, times 32767, rounded; 1.25 is clipped to 32767 and counted.
  const uint32_t clipped = QV_FadeFloatToShort(in, out, 4, 1.0f, &peak);
  std::printf("%d %d %d %d, clipped %u, peak %u of 16384\n", out[0], out[1], out[2], out[3], clipped, peak);

  float back[4];
  const uint32_t backPeak = QV_FadeShortToFloat(out, back, 4, 0.5f);  // times 1/32768 and the gain
  return clipped == 1 && peak == 16383 && out[0] == 16384 && back[0] == 0.25f && backPeak == 8192 ? 0 : 1;
}
