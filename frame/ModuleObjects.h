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

// Number of process attaches not yet matched by a detach.
int32_t AttachCountForTesting();

}  // namespace qvframe

#endif
