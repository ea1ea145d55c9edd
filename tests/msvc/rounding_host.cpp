// The printf engine in OssirU.dll rounds its last digit in the direction
// that the host set through its C runtime's fesetround, in ucrtbase.dll's
// own terms (FE_UPWARD 0x200 and its kin, as the platform's <fenv.h> and the
// lane's give them; mingw-w64's own header says 0x800, which ucrtbase.dll
// refuses).
#include <OrboDaredi/OssirU.h>

#include <fenv.h>
#include <wchar.h>

#include "HostChecks.h"

namespace {

struct RoundingCase {
  const char* direction;
  int mode;
  // "%.1f" of 0.15 and 0.16 (just below and just above their decimal
  // values as doubles) and of their negatives: every direction differs.
  const wchar_t* digits;
};

static_assert(FE_UPWARD == 0x200 && FE_DOWNWARD == 0x100 && FE_TOWARDZERO == 0x300,
              "ucrtbase.dll's rounding directions");

const RoundingCase kCases[] = {
    {"to nearest", FE_TONEAREST, L"0.1 -0.1 0.2 -0.2"},
    {"upward", FE_UPWARD, L"0.2 -0.1 0.2 -0.1"},
    {"downward", FE_DOWNWARD, L"0.1 -0.2 0.1 -0.2"},
    {"toward zero", FE_TOWARDZERO, L"0.1 -0.1 0.1 -0.1"},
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
  fesetround(FE_TONEAREST);
  OssirU_SetSink(nullptr, nullptr);
  return hostcheck::Finish();
}
