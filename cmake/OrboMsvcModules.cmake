# Modules of the msvc lane (toolchain-i686-pc-windows-msvc.cmake): what every
# DLL and program links in place of the MSVC C runtime's static part, and the
# import libraries of the C runtime DLLs that the product family's hosts use.
#
# orbo_msvc_runtime        startup pieces, the load configuration and the
#                          small C++ runtime, linked into every module (each
#                          has its own, as with MSVC)
# orbo_msvc_dll_entry      _DllMainCRTStartup
# orbo_msvc_program_entry  mainCRTStartup
# orbo_msvc_default_dllmain  the DllMain of a DLL without one (an archive)
# orbo_msvc_system         libc++, and ucrtbase.dll, vcruntime140.dll,
#                          msvcp140.dll (exception_ptr only), kernel32.dll
#                          and ntdll.dll: import libraries made
#                          by llvm-dlltool from our own lists,
#                          platform/msvc-runtime/*.def
set(_orbo_rt ${PROJECT_SOURCE_DIR}/platform/msvc-runtime)

add_library(orbo_msvc_runtime OBJECT
  ${_orbo_rt}/Prelude.h
  ${_orbo_rt}/ModuleStartup.h
  ${_orbo_rt}/Initializers.cpp
  ${_orbo_rt}/ExitList.cpp
  ${_orbo_rt}/LoadConfig.cpp
  ${_orbo_rt}/ThreadLocalStorage.cpp
  ${_orbo_rt}/ThreadSafeStatics.cpp
  ${_orbo_rt}/CxxRuntime.cpp
  ${_orbo_rt}/MingwHeaderFunctions.cpp)
add_library(orbo_msvc_dll_entry OBJECT ${_orbo_rt}/DllEntry.cpp)
add_library(orbo_msvc_program_entry OBJECT ${_orbo_rt}/ProgramEntry.cpp)
add_library(orbo_msvc_default_dllmain STATIC ${_orbo_rt}/DefaultDllMain.cpp)
foreach(_t orbo_msvc_runtime orbo_msvc_dll_entry orbo_msvc_program_entry orbo_msvc_default_dllmain)
  orbo_target_defaults(${_t})
endforeach()

set(_orbo_import_libraries)
foreach(_dll ucrtbase vcruntime140 msvcp140 ntdll kernel32)
  set(_lib ${PROJECT_BINARY_DIR}/lib/${_dll}.lib)
  add_custom_command(OUTPUT ${_lib}
    COMMAND ${ORBO_DLLTOOL} -m i386 -k -d ${_orbo_rt}/${_dll}.def -D ${_dll}.dll -l ${_lib}
    DEPENDS ${_orbo_rt}/${_dll}.def
    COMMENT "Import library of ${_dll}.dll"
    VERBATIM)
  list(APPEND _orbo_import_libraries ${_lib})
endforeach()
add_custom_target(orbo_msvc_import_libraries DEPENDS ${_orbo_import_libraries})
add_library(orbo_msvc_system INTERFACE)
# libc++ (static, cmake/build-msvc-libcxx.sh) goes into every module too.
target_link_libraries(orbo_msvc_system INTERFACE
  ${ORBO_LIBCXX_ROOT}/lib/libc++.lib
  ${_orbo_import_libraries})
add_dependencies(orbo_msvc_system orbo_msvc_import_libraries)
# The POSIX names of ucrtbase.dll's _close, _dup, ... (GoogleTest calls some),
# as MSVC's oldnames.lib resolves them: weak aliases.
foreach(_name close creat dup dup2 fdopen read write)
  target_link_options(orbo_msvc_system INTERFACE "LINKER:/alternatename:_${_name}=__${_name}")
endforeach()

# Links one module of the msvc lane: orbo_msvc_module(target DLL|PROGRAM)
function(orbo_msvc_module target kind)
  if(kind STREQUAL "DLL")
    set(_entry orbo_msvc_dll_entry)
    target_link_libraries(${target} PRIVATE orbo_msvc_default_dllmain)
  else()
    set(_entry orbo_msvc_program_entry)
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:orbo_msvc_runtime> $<TARGET_OBJECTS:${_entry}>)
  target_link_libraries(${target} PRIVATE orbo_msvc_system)
  # A SafeSEH handler table, pointed to by our load configuration (kept even
  # though nothing references it): without both, the linker marks the image
  # "no SEH", and 32-bit Windows never calls a handler inside it.
  target_link_options(${target} PRIVATE "SHELL:-Xlinker /safeseh" "SHELL:-Xlinker /include:__load_config_used")
endfunction()
