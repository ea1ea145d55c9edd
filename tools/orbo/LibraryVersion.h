// The version of the OrboDaredi library that orbo runs with, which can
// differ from the one whose headers it was built against.
#ifndef ORBO_LIBRARYVERSION_H
#define ORBO_LIBRARYVERSION_H

#include <string>

namespace orbo {

// "MAJOR.MINOR.PATCH" of the loaded shared library, read from the name of
// its file (libOrboDaredi.so.2.0.0); empty when the name tells none.
std::string LoadedLibraryVersion();

// "orbo V (OrboDaredi V)", or "orbo V (OrboDaredi L, built against V)"
// when the loaded library is another version.
std::string VersionText();

}  // namespace orbo

#endif
