// The one entry of convention_calls.cpp, spelled __cdecl as the reporting
// part of the host (built with the default convention) calls it.
#ifndef ORBO_TESTS_MSVC_CONVENTIONCALLS_H
#define ORBO_TESTS_MSVC_CONVENTIONCALLS_H

// Records one check: passed or not, its text and line.
typedef void(__cdecl* ConventionCheck)(bool ok, const char* what, int line);

// Makes every call and hands each check to check.
void __cdecl RunConventionCalls(ConventionCheck check);

#endif
