// The library's module-wide objects, defined in their order of construction
// in ModuleObjects.cpp. Internal: hosts never see these.
#ifndef ORBODAREDI_MODULEOBJECTS_H
#define ORBODAREDI_MODULEOBJECTS_H

#include <cstdint>

#include "CQVDualCRC.h"
#include "CQVGallog.h"
#include "zadavud.h"

// The CRC engine behind QV_GetCRC1615, built first of all.
extern CQVDualCRC g_CRC1615;

namespace qvframe {

// The guard-page allocator behind the free GAllog and GFreeg.
extern CQVGallog g_Gallog;
// Guards g_Gallog's free functions.
extern CCritSec g_csGallog;
// Guards the aggregated-timer registry and every aggregated report.
extern CCritSec g_csMess;
// Guards the slots of the step-timer registry.
extern CCritSec g_csMessSteps;

// The module notifications; the platform's module entry calls them.
void ProcessAttach();
void ProcessDetach();

// Number of process attaches not yet matched by a detach.
int32_t AttachCountForTesting();

}  // namespace qvframe

#endif
