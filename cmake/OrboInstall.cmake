# Install rules, the CMake package and the pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS OrboDaredi zadavud OssirU
  EXPORT OrboDarediTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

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

# What a user of the package reads: the licence, the overview and the guide.
install(FILES LICENSE README.md docs/guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
