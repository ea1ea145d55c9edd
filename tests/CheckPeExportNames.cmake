# Fails unless the export table of a mingw-w64 DLL holds exactly the raw
# names of a committed list (one a line; lines starting with # are
# comments): no entry missing, none added (an inline template of the headers
# that got exported would be one), none under another decoration.
# cmake -DLIBRARY=x.dll -DOBJDUMP=... -DEXPECTED=list.txt -P CheckPeExportNames.cmake
cmake_policy(VERSION 3.25)
get_filename_component(_dll "${LIBRARY}" NAME)

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()
# objdump prints the names under "[Ordinal/Name Pointer] Table", one
# "[ n] name" a line, up to the first other line.
string(REPLACE "\n" ";" _lines "${_dump}")
set(_in_table OFF)
set(_actual)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(_in_table ON)
  elseif(_in_table)
    if(_line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
      list(APPEND _actual "${CMAKE_MATCH_1}")
    else()
      break()
    endif()
  endif()
endforeach()
if(NOT _actual)
  message(FATAL_ERROR "no [Ordinal/Name Pointer] Table in ${LIBRARY}")
endif()

file(STRINGS "${EXPECTED}" _listed)
set(_expected)
foreach(_line IN LISTS _listed)
  if(NOT _line MATCHES "^#" AND NOT _line STREQUAL "")
    list(APPEND _expected "${_line}")
  endif()
endforeach()

set(_missing ${_expected})
list(REMOVE_ITEM _missing ${_actual})
set(_extra ${_actual})
list(REMOVE_ITEM _extra ${_expected})
list(LENGTH _actual _exported)
list(LENGTH _expected _count)
if(_missing OR _extra OR NOT _exported EQUAL _count)
  list(JOIN _missing "\n  " _missing)
  list(JOIN _extra "\n  " _extra)
  message(FATAL_ERROR "${_dll} exports ${_exported} entries, the list ${_count}.\n"
    "Listed but not exported:\n  ${_missing}\nExported but not listed:\n  ${_extra}")
endif()
message(STATUS "${_dll}: ${_exported} exports as listed")
