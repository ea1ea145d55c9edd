# The shared library OrboDaredi, built from the objects every subsystem added
# to OrboDarediCore. Tests link the objects directly (see tests/), hosts the
# shared library.
add_library(OrboDaredi SHARED $<TARGET_OBJECTS:OrboDarediCore>)
add_library(OrboDaredi::OrboDaredi ALIAS OrboDaredi)
set_target_properties(OrboDaredi PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  # An installed OrboDaredi finds its siblings beside it, wherever the prefix moved.
  INSTALL_RPATH "$ORIGIN")
orbo_target_defaults(OrboDaredi)
# Hosts link the siblings but take their headers from the include root
# below, never from the siblings' source folders.
target_link_libraries(OrboDaredi
  PUBLIC $<LINK_ONLY:zadavud> $<LINK_ONLY:OssirU>
  PRIVATE orbo_platform)
orbo_shared_library_defaults(OrboDaredi "${PROJECT_SOURCE_DIR}/cmake/OrboDaredi.map")
if(ORBO_MSVC_ABI)
  include(OrboMsvcModules)
  foreach(_module OrboDaredi zadavud OssirU)
    orbo_msvc_module(${_module} DLL)
  endforeach()
elseif(WIN32)
  include(OrboWindowsRuntime)
  include(OrboWindowsExports)
  orbo_windows_dll_exports(OrboDaredi "${PROJECT_SOURCE_DIR}/frame/OrboDaredi.def")
endif()
if(WIN32)
  include(OrboVersionResource)
  orbo_windows_version_resource(OrboDaredi "Shared tools of the editing hosts: timers, containers, samples, checksums, text")
  orbo_windows_version_resource(zadavud "Critical sections, scoped locks and stopwatches")
  orbo_windows_version_resource(OssirU "The debug-print channel")
endif()
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Catch a missing definition at link time rather than in a host.
  target_link_options(OrboDaredi PRIVATE -Wl,--no-undefined)
endif()

# The include root: hosts include <OrboDaredi/X.h>, and the public headers
# include one another the same way, so that only the root is on a host's
# include path, in the build tree (a forwarding header per public header in
# build/include/OrboDaredi) as in an installed copy (include/OrboDaredi).
get_property(_orbo_headers GLOBAL PROPERTY ORBO_PUBLIC_HEADERS)
foreach(_h IN LISTS _orbo_headers)
  get_filename_component(_name "${_h}" NAME)
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/include/OrboDaredi/${_name}"
    CONTENT "// Forwards to the source tree's header.\n#include \"${_h}\"\n")
endforeach()
foreach(_target IN ITEMS OrboDaredi OrboDarediCore zadavud OssirU orbo_platform)
  target_include_directories(${_target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
