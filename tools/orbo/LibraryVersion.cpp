// The library exports no version of its own (its ABI stays as it is), but
// its file carries the full version in its name, behind the link that the
// dynamic loader follows by the library's soname.
#include "LibraryVersion.h"

#include <OrboDaredi/OrboDaredi.h>
#include <OrboDaredi/OrboDarediVersion.h>
#include <dlfcn.h>

#include <cctype>
#include <climits>
#include <cstdlib>

namespace orbo {

std::string LoadedLibraryVersion() {
  Dl_info info{};
  // Any exported function names the file it was loaded from.
  if (dladdr(reinterpret_cast<void*>(&QV_GetCRC1615), &info) == 0 || info.dli_fname == nullptr) return {};
  char* real = realpath(info.dli_fname, nullptr);
  if (real == nullptr) return {};
  const std::string path = real;
  std::free(real);
  const std::string marker = ".so.";
  const std::size_t at = path.rfind(marker);
  if (at == std::string::npos) return {};
  const std::string version = path.substr(at + marker.size());
  int dots = 0;
  for (const char c : version) {
    if (c == '.') {
      ++dots;
    } else if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
      return {};
    }
  }
  return dots == 2 && version.front() != '.' && version.back() != '.' ? version : std::string();
}

std::string VersionText() {
  const std::string built = ORBODAREDI_VERSION_STRING;
  const std::string loaded = LoadedLibraryVersion();
  const std::string library = loaded.empty() || loaded == built ? built : loaded + ", built against " + built;
  return "orbo " ORBO_VERSION " (OrboDaredi " + library + ")";
}

}  // namespace orbo
