# Cross-builds OrboDaredi for 32-bit Windows in the MSVC ABI: clang 19 with
# --target=i686-pc-windows-msvc (the platform compiler's decoration, thiscall
# members, class layout, exceptions and RTTI), lld-link, mingw-w64's C
# headers and libc++ in its vcruntime mode, linked statically into every
# module (cmake/build-msvc-libcxx.sh builds it once per machine). No static
# part of a C runtime is linked: the modules' startup code and the few C++
# runtime pieces that libc++ and vcruntime140.dll leave to it are the
# project's own (platform/msvc-runtime/), and the DLLs import the hosts' C
# runtime, ucrtbase.dll and vcruntime140.dll, through import libraries made
# from our own lists of their entries.
#
# The libc++ build itself uses this file with ORBO_LIBCXX_BUILD set, so that
# the library and its users see its headers with the same flags.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ORBO_MSVC_ABI ON)

set(ORBO_MSVC_TARGET i686-pc-windows-msvc)
set(ORBO_LLVM_VERSION 19)
set(ORBO_LLVM_BIN /usr/lib/llvm-${ORBO_LLVM_VERSION}/bin)
set(CMAKE_C_COMPILER ${ORBO_LLVM_BIN}/clang)
set(CMAKE_CXX_COMPILER ${ORBO_LLVM_BIN}/clang++)
set(CMAKE_C_COMPILER_TARGET ${ORBO_MSVC_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${ORBO_MSVC_TARGET})
set(CMAKE_LINKER ${ORBO_LLVM_BIN}/lld-link CACHE FILEPATH "")
set(CMAKE_AR ${ORBO_LLVM_BIN}/llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORBO_LLVM_BIN}/llvm-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${ORBO_LLVM_BIN}/llvm-nm CACHE FILEPATH "")
set(CMAKE_MT ${ORBO_LLVM_BIN}/llvm-mt CACHE FILEPATH "")
set(CMAKE_RC_COMPILER ${ORBO_LLVM_BIN}/llvm-rc CACHE FILEPATH "")
set(ORBO_DLLTOOL ${ORBO_LLVM_BIN}/llvm-dlltool CACHE FILEPATH "Maker of import libraries")
set(ORBO_READOBJ ${ORBO_LLVM_BIN}/llvm-readobj CACHE FILEPATH "Reader of PE export and import tables")
set(ORBO_UNDNAME ${ORBO_LLVM_BIN}/llvm-undname CACHE FILEPATH "Demangler of MSVC-decorated names")

# Configuration checks compile only: nothing links without our startup code.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORBO_LIBCXX_BUILD)

set(ORBO_MINGW_INCLUDE /usr/i686-w64-mingw32/include)
# Where cmake/build-msvc-libcxx.sh installs libc++ (headers and libc++.lib).
set(ORBO_LIBCXX_ROOT /var/cache/orbo/libcxx-llvm${ORBO_LLVM_VERSION}-${ORBO_MSVC_TARGET})
get_filename_component(_orbo_runtime_dir ${CMAKE_CURRENT_LIST_DIR}/../platform/msvc-runtime ABSOLUTE)
set(_orbo_msvc_flags -march=pentium4
  # No SDK or MSVC folders exist here: libc++'s headers, the platform's C++
  # runtime headers of our own, and mingw-w64's C headers for the Universal C
  # runtime, in that order.
  -nostdlibinc)
if(NOT ORBO_LIBCXX_BUILD)
  if(NOT EXISTS ${ORBO_LIBCXX_ROOT}/lib/libc++.lib)
    message(FATAL_ERROR "no libc++ for ${ORBO_MSVC_TARGET} in ${ORBO_LIBCXX_ROOT}: run cmake/install-lane-deps.sh msvc")
  endif()
  list(APPEND _orbo_msvc_flags -isystem ${ORBO_LIBCXX_ROOT}/include/c++/v1)
endif()
list(APPEND _orbo_msvc_flags
  -isystem ${_orbo_runtime_dir}/include
  -isystem ${ORBO_MINGW_INCLUDE}
  -D_UCRT
  # The platform's exception classes (vcruntime_exception.h) are declared.
  -D_HAS_EXCEPTIONS=1
  -include ${_orbo_runtime_dir}/Prelude.h)
list(JOIN _orbo_msvc_flags " " _orbo_msvc_flags)
set(CMAKE_C_FLAGS_INIT "${_orbo_msvc_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_orbo_msvc_flags}")

# No runtime library flags (they would name MSVC's own libraries), no
# default import libraries: every module names what it links.
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
# (The driver also sees the compile flags when it links: no notes on them.)
set(_orbo_msvc_link "-fuse-ld=lld-link -Xlinker /nodefaultlib -Xlinker /manifest:no -Wno-unused-command-line-argument")
# The image's debug directory names its PDB alone, not this machine's build
# folder: a debugger finds it beside the DLL or through a symbol path.
string(APPEND _orbo_msvc_link " -Xlinker /pdbaltpath:%_PDB%")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_orbo_msvc_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_orbo_msvc_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_orbo_msvc_link}")

# Release is what hosts ship: optimised as the platform compiler's /O2, with
# CodeView debug information, so that every image has its PDB. Compiling with
# -g makes the driver link with /debug, which would keep unreferenced code:
# /opt:ref drops it again, as a release link does.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG -g -Xclang -gcodeview" CACHE STRING "Flags of Release builds.")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG -g -Xclang -gcodeview" CACHE STRING "Flags of Release builds.")
foreach(_kind EXE SHARED MODULE)
  set(CMAKE_${_kind}_LINKER_FLAGS_RELEASE_INIT "-Xlinker /opt:ref")
endforeach()

# Test programs run under Wine, in a prefix of their own inside the build
# folder (see wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine")
