// The library-wide guard-page allocator behind the free GAllog and GFreeg,
// and its lock, defined with the other module-wide objects in
// frame/ModuleObjects.cpp. Internal.
#ifndef ORBODAREDI_LIBRARYGALLOG_H
#define ORBODAREDI_LIBRARYGALLOG_H

#include <OrboDaredi/CQVGallog.h>
#include <OrboDaredi/zadavud.h>

namespace qvframe {

// The allocator that the free functions share.
extern CQVGallog g_Gallog;
// Guards g_Gallog's free functions.
extern CCritSec g_csGallog;

}  // namespace qvframe

#endif
