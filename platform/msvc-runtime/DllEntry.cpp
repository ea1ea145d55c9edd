// _DllMainCRTStartup, the entry point of each DLL of the msvc lane, in place
// of the one in MSVC's static C runtime: the module's initializers run before
// DllMain sees the process attach, and its exit list after DllMain has
// handled the process detach, so static objects live exactly from just
// before the attach to just after the detach.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "ModuleStartup.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

extern "C" BOOL WINAPI _DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (!orbo_msvc::RunInitializers()) {
      orbo_msvc::RunExitList();
      return FALSE;
    }
    if (DllMain(instance, reason, reserved) == FALSE) {
      // The loader sends no detach after a failed attach: undo it here.
      DllMain(instance, DLL_PROCESS_DETACH, reserved);
      orbo_msvc::RunExitList();
      return FALSE;
    }
    return TRUE;
  }
  const BOOL result = DllMain(instance, reason, reserved);
  if (reason == DLL_PROCESS_DETACH) orbo_msvc::RunExitList();
  return result;
}
