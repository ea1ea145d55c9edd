// The printf engine rounds its last digit in the direction that the host set
// through its C runtime's fesetround: a host of the platform's compiler
// passes ucrtbase's own values (its <fenv.h> gives FE_UPWARD as 0x200, where
// the mingw-w64 headers that this lane compiles with say 0x800), and wPrintf
// in OssirU.dll must read them back in those terms.
#include <OrboDaredi/OssirU.h>

#include <fenv.h>
#include <wchar.h>
// As in the lane's other hosts, <windows.h> comes before HostChecks.h: with
// it, mingw-w64's <stdio.h> defines printf inline over the runtime's
// __stdio_common_vfprintf instead of naming a printf that ucrtbase lacks.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "HostChecks.h"

namespace {

// ucrtbase's rounding directions, as the platform's <fenv.h> defines them.
const int kUcrtToNearest = 0x000;
const int kUcrtDownward = 0x100;
const int kUcrtUpward = 0x200;
const int kUcrtTowardZero = 0x300;

struct RoundingCase {
  const char* direction;
  int mode;
  // "%.1f" of 0.15 and 0.16 (just below and just above their decimal
  // values as doubles) and of their negatives: every direction differs.
  const wchar_t* digits;
};

const RoundingCase kCases[] = {
    {"to nearest", kUcrtToNearest, L"0.1 -0.1 0.2 -0.2"},
    {"upward", kUcrtUpward, L"0.2 -0.1 0.2 -0.1"},
    {"downward", kUcrtDownward, L"0.1 -0.2 0.1 -0.2"},
    {"toward zero", kUcrtTowardZero, L"0.1 -0.1 0.1 -0.1"},
};

wchar_t g_text[64];

void Keep(void*, uint32_t, uint32_t, const QVWCHAR* text) { wcscpy_s(g_text, 64, text); }

}  // namespace

int main() {
  OssirU_SetSink(Keep, nullptr);
  for (const RoundingCase& c : kCases) {
    if (!HOST_CHECK(fesetround(c.mode) == 0)) continue;
    HOST_CHECK(fegetround() == c.mode);
    g_text[0] = 0;
    wPrintf(1, 1, L"%.1f %.1f %.1f %.1f", 0.15, -0.15, 0.16, -0.16);
    if (!HOST_CHECK(wcscmp(g_text, c.digits) == 0)) {
      printf("  rounding %s: \"%ls\", expected \"%ls\"\n", c.direction, g_text, c.digits);
    }
  }
  fesetround(kUcrtToNearest);
  OssirU_SetSink(nullptr, nullptr);
  return hostcheck::Finish();
}
