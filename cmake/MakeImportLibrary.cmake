# Makes a DLL's import library from the export list the linker wrote
# (--output-def). An entry "_f@n = f@n" (a stdcall function exported under
# its exact decorated name) becomes "f@n", which dlltool, told to add the
# underscore to stdcall names, turns into the symbol _f@n importing "_f@n".
# cmake -DEXPORTS=... -DDLL=name.dll -DIMPORT_LIBRARY=... -DDLLTOOL=... -P MakeImportLibrary.cmake
file(STRINGS "${EXPORTS}" _lines)
set(_def "LIBRARY \"${DLL}\"\nEXPORTS\n")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^[ \t]*EXPORTS" OR _line MATCHES "^[ \t]*LIBRARY" OR _line MATCHES "^[ \t]*$")
    continue()
  endif()
  string(REGEX REPLACE "^([ \t]*)_([A-Za-z0-9_]+@[0-9]+) = [A-Za-z0-9_]+@[0-9]+" "\\1\\2" _line "${_line}")
  string(APPEND _def "${_line}\n")
endforeach()
set(_import_def "${EXPORTS}.import")
file(WRITE "${_import_def}" "${_def}")
execute_process(
  COMMAND ${DLLTOOL} --add-stdcall-underscore -d ${_import_def} -D ${DLL} -l ${IMPORT_LIBRARY}
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "dlltool could not make ${IMPORT_LIBRARY}")
endif()
