# Fails unless the export table of a mingw-w64 DLL holds exactly the raw
# names of a committed list (one a line; lines starting with # are
# comments): no entry missing, none added (an inline template of the headers
# that got exported would be one), none under another decoration.
# cmake -DLIBRARY=x.dll -DOBJDUMP=... -DEXPECTED=list.txt -P CheckPeExportNames.cmake
cmake_policy(VERSION 3.25)
get_filename_component(_dll "${LIBRARY}" NAME)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ReadPeExportTable.cmake)
set(_actual ${_raw})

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
