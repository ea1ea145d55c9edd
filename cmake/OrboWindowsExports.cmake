# Windows DLL details of the OrboDaredi shared library.
#
# The module-definition file gives the plain-named functions their exact
# exported names (_StartCQVMess@16). The linker's own import library would
# then ask for "__StartCQVMess@16", so after every link the import library is
# made anew with dlltool from the DLL's export list: the stdcall entries get
# the underscore in their import name and keep the @n of their symbol, as a
# host's declaration expects.
# orbo_windows_dll_exports(target def-file)
function(orbo_windows_dll_exports target def_file)
  target_sources(${target} PRIVATE ${def_file})
  set(_exports "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.def")
  target_link_options(${target} PRIVATE "-Wl,--output-def,${_exports}")
  find_program(ORBO_DLLTOOL NAMES ${CMAKE_DLLTOOL} ${ORBO_MINGW_PREFIX}-dlltool dlltool REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -DEXPORTS=${_exports}
      -DDLL=$<TARGET_FILE_NAME:${target}>
      -DIMPORT_LIBRARY=$<TARGET_LINKER_FILE:${target}>
      -DDLLTOOL=${ORBO_DLLTOOL}
      -P ${PROJECT_SOURCE_DIR}/cmake/MakeImportLibrary.cmake
    VERBATIM)
endfunction()
