# The parts beside the library (tests, orbo) are built by default only in a
# top-level build that finds what they need, so that a plain
# "cmake -S . -B build && cmake --build build" needs nothing but a compiler,
# and a project that adds OrboDaredi as a subdirectory gets the library
# alone. A part asked for with -D...=ON whose dependencies are missing stops
# the configuration with a message that says what to install.

# GoogleTest, installed or as sources (ORBO_GTEST_SOURCE_DIR). Sets
# ORBO_TEST_DEPENDENCIES_FOUND, and ORBO_TEST_DEPENDENCIES_MISSING when false.
macro(orbo_find_test_dependencies)
  set(ORBO_TEST_DEPENDENCIES_FOUND ON)
  if(NOT ORBO_GTEST_SOURCE_DIR)
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      set(ORBO_TEST_DEPENDENCIES_FOUND OFF)
      set(ORBO_TEST_DEPENDENCIES_MISSING "the tests need GoogleTest (cmake/install-deps.sh base, as root)")
    endif()
  endif()
endmacro()

# What orbo needs: a POSIX system, CLI11 and a libsndfile that links for the
# target (a -m32 build on x86-64 may see only the 64-bit one). Sets
# ORBO_TOOL_DEPENDENCIES_FOUND, and ORBO_TOOL_DEPENDENCIES_MISSING when false.
macro(orbo_find_tool_dependencies)
  set(ORBO_TOOL_DEPENDENCIES_FOUND OFF)
  if(WIN32)
    set(ORBO_TOOL_DEPENDENCIES_MISSING "orbo is a POSIX host (signals, fork): there is no Windows orbo")
  else()
    find_package(CLI11 CONFIG QUIET)
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
      pkg_check_modules(SNDFILE QUIET IMPORTED_TARGET GLOBAL sndfile)
    endif()
    if(NOT CLI11_FOUND OR NOT SNDFILE_FOUND)
      set(ORBO_TOOL_DEPENDENCIES_MISSING "orbo needs CLI11 and libsndfile (cmake/install-deps.sh tools, as root)")
    else()
      include(CheckCXXSourceCompiles)
      set(CMAKE_REQUIRED_LIBRARIES PkgConfig::SNDFILE)
      check_cxx_source_compiles("#include <sndfile.h>\nint main() { return sf_version_string() == nullptr; }"
        ORBO_SNDFILE_LINKS)
      unset(CMAKE_REQUIRED_LIBRARIES)
      if(ORBO_SNDFILE_LINKS)
        set(ORBO_TOOL_DEPENDENCIES_FOUND ON)
      else()
        set(ORBO_TOOL_DEPENDENCIES_MISSING "libsndfile does not link for this target")
      endif()
    endif()
  endif()
endmacro()

# option(name description default) for a part whose dependencies the macro
# find_macro probes (setting prefix_FOUND and prefix_MISSING): on the first
# configuration of a top-level build the default is whether they are found.
macro(orbo_part_option name description find_macro prefix)
  set(_orbo_default OFF)
  if(ORBO_TOP_LEVEL AND NOT DEFINED CACHE{${name}})
    cmake_language(CALL ${find_macro})
    if(${prefix}_FOUND)
      set(_orbo_default ON)
    else()
      message(STATUS "OrboDaredi: ${name} is OFF: ${${prefix}_MISSING}")
    endif()
  endif()
  option(${name} "${description}" ${_orbo_default})
endmacro()
