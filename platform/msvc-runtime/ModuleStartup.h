// What the module entries (DllEntry.cpp, ProgramEntry.cpp) call of the
// startup pieces that every module of the msvc lane links: the initializer
// sections and the module's exit list.
#ifndef ORBO_MSVC_MODULE_STARTUP_H
#define ORBO_MSVC_MODULE_STARTUP_H

namespace orbo_msvc {

// Runs the module's C initializers (.CRT$XI*), then its C++ dynamic
// initializers (.CRT$XC*), in their link order. False when a C initializer
// reported failure; the C++ ones have not run then.
bool RunInitializers();

// Runs what atexit registered in this module, last first, and empties the
// list. Safe to call again.
void RunExitList();

}  // namespace orbo_msvc

#endif
