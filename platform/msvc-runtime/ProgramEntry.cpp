// mainCRTStartup, the entry point of a console program of the msvc lane (the
// test hosts), in place of the one in MSVC's static C runtime: the program's
// initializers, main with the arguments that ucrtbase.dll parses, the
// program's exit list, then ucrtbase's exit (which flushes its streams and
// ends the process).
#include <stdlib.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "ModuleStartup.h"

extern "C" int main(int argc, char** argv);

// ucrtbase.dll's argument parser (corecrt_startup.h, which mingw-w64 lacks).
extern "C" __declspec(dllimport) int __cdecl _configure_narrow_argv(int mode);

extern "C" void __cdecl mainCRTStartup() {
  if (!orbo_msvc::RunInitializers()) ::ExitProcess(255);
  const int kUnexpandedArguments = 1;
  if (_configure_narrow_argv(kUnexpandedArguments) != 0) ::ExitProcess(255);
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wmain"  // calling main is this function's purpose
  const int code = main(*__p___argc(), *__p___argv());
#pragma clang diagnostic pop
  orbo_msvc::RunExitList();
  exit(code);
}
