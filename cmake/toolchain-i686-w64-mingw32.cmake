# Cross-builds OrboDaredi for 32-bit Windows with mingw-w64 (Debian's
# g++-mingw-w64-i686). The posix thread model gives the standard library its
# std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ORBO_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ORBO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORBO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORBO_MINGW_PREFIX}-windres)
set(CMAKE_AR ${ORBO_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORBO_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${ORBO_MINGW_PREFIX}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${ORBO_MINGW_PREFIX}-objdump CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${ORBO_MINGW_PREFIX}-dlltool CACHE FILEPATH "")
set(ORBO_CXXFILT ${ORBO_MINGW_PREFIX}-c++filt CACHE FILEPATH "Demangler of the target's C++ names")

set(CMAKE_FIND_ROOT_PATH /usr/${ORBO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime is linked into every module; the unwinder (libgcc_s) and
# the thread library stay shared, one copy in the process: DWARF unwinding
# finds the frames of every module only through one shared unwinder, so an
# exception thrown in a host's channel sink can pass through OssirU.dll back
# into the library's catch. OrboWindowsRuntime.cmake puts both DLLs in bin/.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -shared-libgcc")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -shared-libgcc")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libstdc++ -shared-libgcc")

# Test programs run under Wine, in a prefix of their own inside the build
# folder (see wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine")
