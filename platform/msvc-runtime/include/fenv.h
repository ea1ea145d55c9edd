// mingw-w64's <fenv.h>, with the rounding directions as ucrtbase.dll's
// fegetround and fesetround take and give them (its control-word constants,
// _RC_UP and its kin): mingw's values are those of its own runtime, which
// ucrtbase.dll refuses.
#ifndef ORBO_FENV_H
#define ORBO_FENV_H

#include_next <fenv.h>

#undef FE_TONEAREST
#undef FE_UPWARD
#undef FE_DOWNWARD
#undef FE_TOWARDZERO
#define FE_TONEAREST 0x0000
#define FE_UPWARD 0x0200
#define FE_DOWNWARD 0x0100
#define FE_TOWARDZERO 0x0300

#endif
