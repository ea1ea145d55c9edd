// Text helpers for the small hosts that use no C++ library: a comparison of
// zero-terminated 16-bit strings and a channel sink that keeps what it gets.
#ifndef ORBO_TESTS_SUPPORT_HOSTTEXT_H
#define ORBO_TESTS_SUPPORT_HOSTTEXT_H

#include <OrboDaredi/OrboDaredi.h>

namespace hosttext {

inline bool Same(const QVWCHAR* a, const QVWCHAR* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The sink's context: how many texts came, and their first 255 code units.
struct Captured {
  unsigned calls;
  QVWCHAR text[256];
};

// The sink type is __cdecl; so is this, whatever a host's default.
inline void QV_CDECL Capture(void* context, uint32_t, uint32_t, const QVWCHAR* text) {
  Captured& captured = *static_cast<Captured*>(context);
  ++captured.calls;
  unsigned used = 0;
  while (captured.text[used] != 0) ++used;
  while (*text != 0 && used < 255) captured.text[used++] = *text++;
  captured.text[used] = 0;
}

}  // namespace hosttext

#endif
