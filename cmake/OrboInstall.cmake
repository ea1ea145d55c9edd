# Install rules, the CMake package and the pkg-config file.
include(CMakePackageConfigHelpers)

# A project that adds OrboDaredi with add_subdirectory installs the shared
# libraries that its programs load, and the documents that must go with
# them, but not the headers and packages for building against OrboDaredi.
option(ORBO_INSTALL
  "Install the headers, the CMake package and the pkg-config file with the libraries (default: ON only when OrboDaredi is the top-level project)."
  ${ORBO_TOP_LEVEL})

# Whatever ORBO_INSTALL says, the documents go to a folder of their own, never
# to a host project's CMAKE_INSTALL_DOCDIR.
install(FILES LICENSE README.md docs/guide.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/OrboDaredi)

if(NOT ORBO_INSTALL)
  install(TARGETS OrboDaredi zadavud OssirU
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
  return()
endif()

install(TARGETS OrboDaredi zadavud OssirU
  EXPORT OrboDarediTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The PDBs beside the DLLs, as hosts ship them: a debugger or a crash report
# of a host finds each by the bare name that its DLL's debug directory holds.
if(ORBO_MSVC_ABI)
  foreach(_module OrboDaredi zadavud OssirU)
    install(FILES $<TARGET_PDB_FILE:${_module}> DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
endif()

# The integrators' binding check travels with the Windows packages.
if(WIN32)
  install(PROGRAMS tools/orbo-bind-check DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

get_property(_orbo_headers GLOBAL PROPERTY ORBO_PUBLIC_HEADERS)
install(FILES ${_orbo_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/OrboDaredi)

install(EXPORT OrboDarediTargets
  NAMESPACE OrboDaredi::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrboDaredi)

configure_package_config_file(cmake/OrboDarediConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrboDarediConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrboDaredi)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrboDarediConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/OrboDarediConfig.cmake
  ${PROJECT_BINARY_DIR}/OrboDarediConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/OrboDaredi)

# The prefix relative to the .pc file, so that the package can be moved.
file(RELATIVE_PATH ORBO_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" ORBO_PC_TO_PREFIX "${ORBO_PC_TO_PREFIX}")
configure_file(cmake/OrboDaredi.pc.in ${PROJECT_BINARY_DIR}/OrboDaredi.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/OrboDaredi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
