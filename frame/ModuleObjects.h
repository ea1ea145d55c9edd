// The library's attach API: the module entry reports the process's
// attaches and detaches here. The module-wide objects are declared by the
// subsystems that use them and defined in ModuleObjects.cpp. Internal.
#ifndef ORBODAREDI_MODULEOBJECTS_H
#define ORBODAREDI_MODULEOBJECTS_H

#include <cstdint>

namespace qvframe {

// The module notifications; the platform's module entry calls them.
void ProcessAttach();
void ProcessDetach();

// Ends the guard-page allocator's lock, which no static destructor ends: for
// a module entry that knows that no host code can call the library any
// more, as a DLL's process detach does (it comes after every static
// destructor of the program and of the DLLs that use this one). Elsewhere
// the lock stays until the process ends.
void EndObjectsWithoutExitDestructor();

// Number of process attaches not yet matched by a detach.
int32_t AttachCountForTesting();

}  // namespace qvframe

#endif
