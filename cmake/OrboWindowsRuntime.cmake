# The GCC runtime DLLs that mingw-w64 outputs import (the shared unwinder and
# the thread library), copied beside the programs and DLLs in bin/ and
# installed with them, so that Windows finds them without a PATH.
set(ORBO_WINDOWS_RUNTIME_DLLS)
foreach(_dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    message(FATAL_ERROR "the compiler does not know where ${_dll} is")
  endif()
  file(COPY "${_path}" DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  list(APPEND ORBO_WINDOWS_RUNTIME_DLLS "${_path}")
endforeach()
install(FILES ${ORBO_WINDOWS_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
