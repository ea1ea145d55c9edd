// The load configuration of every module of the msvc lane, in place of the one
// in MSVC's static C runtime. On 32-bit Windows the exception dispatcher calls
// a frame's handler only when the handler's image lists it in the SafeSEH
// table that this record points to; an image without the record is marked
// "no SEH" by the linker, and a C++ exception that reaches one of its frames
// ends the process. The linker (lld-link /safeseh) gathers the handlers that
// the objects register and defines the table and its count.
#include <stddef.h>
#include <stdint.h>

extern "C" {
// Defined by the linker: the sorted handler RVAs and, as the symbol's
// absolute value (its "address"), how many there are.
extern const uint32_t __safe_se_handler_table[];
extern const char __safe_se_handler_count;
}

namespace {

// The documented 32-bit load configuration directory up to its SafeSEH
// fields (72 bytes), the layout that every loader since the SafeSEH one
// reads. Addresses are virtual addresses, so pointers in a 32-bit image.
struct LoadConfigDirectory32 {
  uint32_t Size;
  uint32_t TimeDateStamp;
  uint16_t MajorVersion;
  uint16_t MinorVersion;
  uint32_t GlobalFlagsClear;
  uint32_t GlobalFlagsSet;
  uint32_t CriticalSectionDefaultTimeout;
  uint32_t DeCommitFreeBlockThreshold;
  uint32_t DeCommitTotalFreeThreshold;
  const void* LockPrefixTable;
  uint32_t MaximumAllocationSize;
  uint32_t VirtualMemoryThreshold;
  uint32_t ProcessHeapFlags;
  uint32_t ProcessAffinityMask;
  uint16_t CSDVersion;
  uint16_t DependentLoadFlags;
  const void* EditList;
  // No /GS cookie: the lane's code is not built with stack protection, and a
  // cookie address here would have the loader write a value nobody reads.
  const void* SecurityCookie;
  const void* SEHandlerTable;
  // The count, spelled as an address so that the record is constant data
  // the linker fills in, never a dynamic initializer that would run after
  // the loader has read it.
  const void* SEHandlerCount;
};

static_assert(sizeof(void*) == 4, "the 32-bit load configuration");
static_assert(offsetof(LoadConfigDirectory32, LockPrefixTable) == 32, "documented layout");
static_assert(offsetof(LoadConfigDirectory32, CSDVersion) == 52, "documented layout");
static_assert(offsetof(LoadConfigDirectory32, SecurityCookie) == 60, "documented layout");
static_assert(offsetof(LoadConfigDirectory32, SEHandlerTable) == 64, "documented layout");
static_assert(sizeof(LoadConfigDirectory32) == 72, "documented layout");

}  // namespace

// The linker finds the record by this name (__load_config_used once
// decorated) and points the image's load configuration directory at it.
extern "C" const LoadConfigDirectory32 _load_config_used = {
    sizeof(LoadConfigDirectory32), 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, nullptr,
    nullptr, __safe_se_handler_table, &__safe_se_handler_count,
};
