// The two module-wide locks of the timers, defined with the other
// module-wide objects in frame/ModuleObjects.cpp. Internal.
#ifndef ORBODAREDI_MEASURELOCKS_H
#define ORBODAREDI_MEASURELOCKS_H

#include <OrboDaredi/zadavud.h>

namespace qvframe {

// Guards the aggregated-timer registry and every aggregated report.
extern CCritSec g_csMess;
// Guards the slots of the step-timer registry.
extern CCritSec g_csMessSteps;

}  // namespace qvframe

#endif
