// A host that reads the version macros: they agree with the CMake package's
// version and with one another.
#include <OrboDaredi/OrboDarediVersion.h>

#include <cstdio>
#include <cstring>
#include <string>

int main() {
  const std::string parts = std::to_string(ORBODAREDI_VERSION_MAJOR) + "." +
                            std::to_string(ORBODAREDI_VERSION_MINOR) + "." +
                            std::to_string(ORBODAREDI_VERSION_PATCH);
  const int number = ORBODAREDI_VERSION_MAJOR * 10000 + ORBODAREDI_VERSION_MINOR * 100 + ORBODAREDI_VERSION_PATCH;
  if (std::strcmp(ORBODAREDI_VERSION_STRING, PACKAGE_VERSION) != 0 || parts != PACKAGE_VERSION ||
      ORBODAREDI_VERSION != number) {
    std::fprintf(stderr, "version macros %s (%s, %d) disagree with the package's %s\n", ORBODAREDI_VERSION_STRING,
                 parts.c_str(), ORBODAREDI_VERSION, PACKAGE_VERSION);
    return 1;
  }
  std::printf("OrboDaredi %s\n", ORBODAREDI_VERSION_STRING);
  return 0;
}
