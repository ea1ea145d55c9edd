// Wine calls any exception handler, so under Wine an image that 32-bit
// Windows would refuse to run handlers in passes every test. This host does
// what Windows does before it calls a frame's handler, for every frame that
// is registered while a channel sink of the host runs inside a timer report
// (host, OrboDaredi.dll's report with its catch, OssirU.dll's wPrintf, the
// sink): a handler that lies in one of our images or in the host must come
// from an image that is not marked "no SEH" and whose load configuration
// lists it in its SafeSEH table. The handlers of the system's own DLLs are
// the system's business.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <OrboDaredi/OrboDaredi.h>

#include <stddef.h>
#include <stdint.h>

#include "HostChecks.h"

namespace {

struct Registration {
  Registration* next;
  void* handler;
};

struct Image {
  const char* name;
  const unsigned char* base;
  unsigned handlers = 0;
};

const IMAGE_NT_HEADERS32& HeadersOf(const unsigned char* base) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return *reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
}

// Checks that the image at `base` lets the dispatcher call `handler`.
void CheckHandlerAllowed(const unsigned char* base, uintptr_t handler, const char* name) {
  const IMAGE_OPTIONAL_HEADER32& optional = HeadersOf(base).OptionalHeader;
  if (!HOST_CHECK((optional.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NO_SEH) == 0)) {
    printf("  %s is marked \"no SEH\"\n", name);
    return;
  }
  const IMAGE_DATA_DIRECTORY& entry = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG];
  const DWORD needed = offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, SEHandlerCount) + sizeof(DWORD);
  if (!HOST_CHECK(entry.VirtualAddress != 0 && entry.Size >= needed)) {
    printf("  %s has no load configuration with SafeSEH fields\n", name);
    return;
  }
  const auto* config = reinterpret_cast<const IMAGE_LOAD_CONFIG_DIRECTORY32*>(base + entry.VirtualAddress);
  if (!HOST_CHECK(config->Size >= needed && config->SEHandlerTable != 0)) return;
  const auto* table = reinterpret_cast<const DWORD*>(static_cast<uintptr_t>(config->SEHandlerTable));
  const uintptr_t rva = handler - reinterpret_cast<uintptr_t>(base);
  for (DWORD i = 0; i < config->SEHandlerCount; ++i) {
    if (table[i] == rva) return;
  }
  HOST_CHECK(!"the handler is in its image's SafeSEH table");
  printf("  %s: handler at RVA 0x%lx is not among its %lu SafeSEH entries\n", name,
         static_cast<unsigned long>(rva), static_cast<unsigned long>(config->SEHandlerCount));
}

Image g_images[] = {{"OrboDaredi.dll", nullptr}, {"zadavud.dll", nullptr},
                    {"OssirU.dll", nullptr},     {"the host", nullptr}};
constexpr size_t kImages = sizeof(g_images) / sizeof(g_images[0]);
unsigned g_sinkCalls = 0;

void CheckEveryRegisteredHandler(void*, uint32_t, uint32_t, const QVWCHAR*) {
  ++g_sinkCalls;
  // The thread's block starts with its NT_TIB, whose first field heads the
  // chain of registrations, innermost first.
  const auto* tib = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
  for (auto* record = reinterpret_cast<Registration*>(tib->ExceptionList);
       record != reinterpret_cast<Registration*>(~uintptr_t{0}); record = record->next) {
    const auto handler = reinterpret_cast<uintptr_t>(record->handler);
    for (Image& image : g_images) {
      const auto start = reinterpret_cast<uintptr_t>(image.base);
      if (handler < start || handler - start >= HeadersOf(image.base).OptionalHeader.SizeOfImage) continue;
      ++image.handlers;
      CheckHandlerAllowed(image.base, handler, image.name);
    }
  }
}

}  // namespace

int main() {
  const wchar_t* const files[] = {L"OrboDaredi.dll", L"zadavud.dll", L"OssirU.dll", nullptr};
  for (size_t i = 0; i < kImages; ++i) {
    // (A module handle is the address its image is loaded at.)
    g_images[i].base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(files[i]));
    if (!HOST_CHECK(g_images[i].base != nullptr)) return hostcheck::Finish();
  }
  OssirU_SetSink(CheckEveryRegisteredHandler, nullptr);
  OssirU_SetActive(3, 1, 1);
  {
    CQVMess outer(3, 1, QV_T("SafeSEH"), QV_T("outer"));
    CQVMess inner(3, 1, QV_T("SafeSEH"), QV_T("inner"));
  }
  OssirU_SetSink(nullptr, nullptr);
  HOST_CHECK(g_sinkCalls > 0);
  // The report's catch, at least, is a frame of OrboDaredi.dll on the way.
  HOST_CHECK(g_images[0].handlers > 0);
  for (const Image& image : g_images) {
    printf("%s: %u registered handlers checked\n", image.name, image.handlers);
  }
  return hostcheck::Finish();
}
