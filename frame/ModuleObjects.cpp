// The module-wide objects in their order of construction, then the module
// entry. C++ constructs the objects of one translation unit in the order of
// their definitions and destroys them in reverse, so the locks exist before
// the first attach and outlive the registries' release at the last detach.
// The guard-page allocator and its lock are built in that order too, but
// outlive every static destructor.
#include "frame/ModuleObjects.h"

#include <OrboDaredi/CQVMess.h>
#include <OrboDaredi/CQVMessStep.h>
#include "checksum/Crc1615Engine.h"
#include "measure/MeasureLocks.h"
#include "memory/LibraryGallog.h"

namespace {

// Plain static data: zero before any constructor runs.
int32_t g_lAttachCount = 0;

}  // namespace

CQVMessung* CQVMessung::m_pMessObj[CQVMessung::kRegistrySlots];
CQVMessSteps* CQVMessSteps::m_pMessObj[CQVMessSteps::kRegistrySlots];

CQVDualCRC g_CRC1615(16, 0x1021, 15, 0x8123);

namespace qvframe {

// Built here, in their order, but without an exit-time destructor: a host's
// static destructor may call GAllog and GFreeg after this module's own have
// run.
qvp::NoExitDestructor<CQVGallog> g_Gallog;
qvp::NoExitDestructor<CCritSec> g_csGallog;
CCritSec g_csMess;
CCritSec g_csMessSteps;

void ProcessAttach() {
  if (g_lAttachCount == 0) {
    CQVMessung::Init();
    CQVMessSteps::Init();
  }
  ++g_lAttachCount;
}

void ProcessDetach() {
  --g_lAttachCount;
  if (g_lAttachCount == 0) {
    CQVMessung::Term();
    CQVMessSteps::Term();
  }
}

// The system may keep track of a critical section while it lives: an unloaded
// DLL must not leave one behind. The allocator's destructor does nothing.
void EndObjectsWithoutExitDestructor() { g_csGallog.Destroy(); }

int32_t AttachCountForTesting() { return g_lAttachCount; }

}  // namespace qvframe

#include "frame/ModuleEntry.inc"
