# Reads the export names of a Windows DLL for CheckExportedSurface.cmake and
# normalises them so that they compare with the committed lists, which are
# written as Linux's nm -C prints the ELF names:
# - the two plain-named functions must be exported exactly as
#   _StartCQVMess@16 and _StopCQVMess@4 and are listed as StartCQVMess and
#   StopCQVMess; any other undecorated name stays as it is (and so differs);
# - C++ names lose a calling-convention suffix @n, are demangled with the
#   target's c++filt, and wchar_t (the 16-bit code unit on Windows) is
#   written char16_t, the code unit's type on Linux;
# - the interface's 32-bit integers are long and unsigned long on Windows
#   (int32_t and uint32_t on Linux): a C++ name that has an int among its
#   argument types is wrong as it stands and kept so (it then differs), and
#   long is written int, as on Linux.
# In: LIBRARY, OBJDUMP, CXXFILT. Out: _actual (list of entries).
include(${CMAKE_CURRENT_LIST_DIR}/ReadPeExportTable.cmake)

set(_actual)
set(_mangled)
foreach(_name IN LISTS _raw)
  if(_name STREQUAL "_StartCQVMess@16")
    list(APPEND _actual "StartCQVMess")
  elseif(_name STREQUAL "_StopCQVMess@4")
    list(APPEND _actual "StopCQVMess")
  elseif(_name MATCHES "^_Z")
    string(REGEX REPLACE "@[0-9]+$" "" _name "${_name}")
    list(APPEND _mangled "${_name}")
  else()
    list(APPEND _actual "${_name}")
  endif()
endforeach()

if(_mangled)
  # One name per argument, one demangled name per output line.
  execute_process(COMMAND ${CXXFILT} --no-strip-underscore ${_mangled}
    OUTPUT_VARIABLE _demangled RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${CXXFILT} failed")
  endif()
  string(REGEX REPLACE "\n$" "" _demangled "${_demangled}")
  string(REPLACE "\n" ";" _demangled "${_demangled}")
  foreach(_name IN LISTS _demangled)
    if(_name STREQUAL "")
      continue()
    endif()
    if(_name MATCHES "(^|[^A-Za-z0-9_])int([^A-Za-z0-9_]|$)")
      list(APPEND _actual "${_name} (an int where the interface has long)")
      continue()
    endif()
    # Until nothing changes: one pass cannot see a match next to the last one.
    set(_before "")
    while(NOT _before STREQUAL _name)
      set(_before "${_name}")
      string(REGEX REPLACE "(^|[^A-Za-z0-9_])wchar_t([^A-Za-z0-9_]|$)" "\\1char16_t\\2" _name "${_name}")
      string(REGEX REPLACE "(^|[^A-Za-z0-9_])long([^A-Za-z0-9_]|$)" "\\1int\\2" _name "${_name}")
    endwhile()
    list(APPEND _actual "${_name}")
  endforeach()
endif()
