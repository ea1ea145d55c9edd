// The library-wide guard-page allocator behind the free GAllog and GFreeg,
// and its lock, defined with the other module-wide objects in
// frame/ModuleObjects.cpp. Internal.
#ifndef ORBODAREDI_LIBRARYGALLOG_H
#define ORBODAREDI_LIBRARYGALLOG_H

#include <OrboDaredi/CQVGallog.h>
#include <OrboDaredi/zadavud.h>
#include "platform/NoExitDestructor.h"

namespace qvframe {

// The allocator that the free functions share, and the lock that guards
// them: no static destructor ends them, so that they serve the whole exit
// sequence.
extern qvp::NoExitDestructor<CQVGallog> g_Gallog;
extern qvp::NoExitDestructor<CCritSec> g_csGallog;

}  // namespace qvframe

#endif
