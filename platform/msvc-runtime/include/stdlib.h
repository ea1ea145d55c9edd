// mingw-w64's <stdlib.h>, plus the locale-taking conversions of the
// Universal C runtime that its header leaves out and libc++ calls.
#ifndef ORBO_STDLIB_H
#define ORBO_STDLIB_H

#include_next <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

__declspec(dllimport) float __cdecl _strtof_l(const char* text, char** end, _locale_t locale);
__declspec(dllimport) long double __cdecl _strtold_l(const char* text, char** end, _locale_t locale);
__declspec(dllimport) int __cdecl ___mb_cur_max_l_func(_locale_t locale);

#ifdef __cplusplus
}
#endif

#endif
