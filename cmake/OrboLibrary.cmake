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
target_link_libraries(OrboDaredi
  PUBLIC zadavud OssirU
  PRIVATE orbo_platform)
get_property(_orbo_core_includes GLOBAL PROPERTY ORBO_PUBLIC_DIRS)
list(REMOVE_DUPLICATES _orbo_core_includes)
foreach(_dir IN LISTS _orbo_core_includes)
  target_include_directories(OrboDaredi PUBLIC $<BUILD_INTERFACE:${_dir}>)
endforeach()
target_include_directories(OrboDaredi PUBLIC
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/OrboDaredi>)
orbo_shared_library_defaults(OrboDaredi "${PROJECT_SOURCE_DIR}/cmake/OrboDaredi.map")
if(WIN32)
  include(OrboWindowsRuntime)
  include(OrboWindowsExports)
  orbo_windows_dll_exports(OrboDaredi "${PROJECT_SOURCE_DIR}/frame/OrboDaredi.def")
endif()
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Catch a missing definition at link time rather than in a host.
  target_link_options(OrboDaredi PRIVATE -Wl,--no-undefined)
endif()

# In the build tree hosts include <OrboDaredi/X.h> as they do from an
# installed copy: a forwarding header per public header.
get_property(_orbo_headers GLOBAL PROPERTY ORBO_PUBLIC_HEADERS)
foreach(_h IN LISTS _orbo_headers)
  get_filename_component(_name "${_h}" NAME)
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/include/OrboDaredi/${_name}"
    CONTENT "// Forwards to the source tree's header.\n#include \"${_h}\"\n")
endforeach()
target_include_directories(OrboDaredi PUBLIC $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
