// The module's initializer sections, as the static part of MSVC's C runtime
// lays them out: the compiler puts a pointer to each C++ dynamic initializer
// in .CRT$XCU (.CRT$XCL etc. for init_priority) and C initializers in
// .CRT$XI*; the linker sorts the sections by the text after '$', so the
// markers in .CRT$XCA/.CRT$XCZ and .CRT$XIA/.CRT$XIZ bracket them.
#include <stdint.h>

#include "ModuleStartup.h"

typedef void(__cdecl* CxxInitializer)();
typedef int(__cdecl* CInitializer)();

#pragma section(".CRT$XIA", long, read)
#pragma section(".CRT$XIZ", long, read)
#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)

extern "C" {
__declspec(allocate(".CRT$XIA")) CInitializer __xi_a[] = {nullptr};
__declspec(allocate(".CRT$XIZ")) CInitializer __xi_z[] = {nullptr};
__declspec(allocate(".CRT$XCA")) CxxInitializer __xc_a[] = {nullptr};
__declspec(allocate(".CRT$XCZ")) CxxInitializer __xc_z[] = {nullptr};
}

namespace orbo_msvc {
namespace {

// The entries between two markers. The markers are distinct objects to the
// compiler, so the walk goes by address; the linker may pad with zeros.
template <typename Entry>
Entry EntryAt(uintptr_t address) {
  return *reinterpret_cast<Entry const volatile*>(address);
}

}  // namespace

bool RunInitializers() {
  const uintptr_t cFirst = reinterpret_cast<uintptr_t>(__xi_a + 1);
  const uintptr_t cEnd = reinterpret_cast<uintptr_t>(__xi_z);
  for (uintptr_t at = cFirst; at < cEnd; at += sizeof(CInitializer)) {
    const CInitializer initializer = EntryAt<CInitializer>(at);
    if (initializer != nullptr && initializer() != 0) return false;
  }
  const uintptr_t cxxFirst = reinterpret_cast<uintptr_t>(__xc_a + 1);
  const uintptr_t cxxEnd = reinterpret_cast<uintptr_t>(__xc_z);
  for (uintptr_t at = cxxFirst; at < cxxEnd; at += sizeof(CxxInitializer)) {
    const CxxInitializer initializer = EntryAt<CxxInitializer>(at);
    if (initializer != nullptr) initializer();
  }
  return true;
}

}  // namespace orbo_msvc
