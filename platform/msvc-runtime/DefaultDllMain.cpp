// The DllMain of a DLL that defines none (zadavud, OssirU), as MSVC's static
// runtime supplies: an archive member, linked only when the DLL's own objects
// leave DllMain undefined.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
