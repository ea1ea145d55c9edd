# GoogleTest for the unit tests: the installed package on a native build, or
# built here from its sources (Debian's googletest package ships them under
# /usr/src/googletest) when the tests target another machine: 32-bit Linux,
# Windows. The targets are GTest::gtest, GTest::gmock and GTest::gtest_main.
if(ORBO_GTEST_SOURCE_DIR)
  set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest is built for the tests only" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "The tests use GoogleMock's matchers" FORCE)
  if(ORBO_MSVC_ABI)
    # Its threads are Win32's there; the configuration checks cannot link, so
    # they would take mingw's pthread.h for a library.
    set(gtest_disable_pthreads ON CACHE BOOL "GoogleTest uses Win32 threads" FORCE)
  endif()
  add_subdirectory(${ORBO_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
