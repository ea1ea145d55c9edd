# Fails unless _actual (a DLL's raw export names) holds exactly the names of
# the committed list EXPECTED (one a line; lines starting with # are
# comments), which must itself hold EXPECTED_COUNT names when given.
# In: _dll (the DLL's file name, for messages), _actual, EXPECTED,
# [EXPECTED_COUNT]. Out: _exported (how many names the DLL exports).
file(STRINGS "${EXPECTED}" _listed)
set(_expected)
foreach(_line IN LISTS _listed)
  if(NOT _line MATCHES "^#" AND NOT _line STREQUAL "")
    list(APPEND _expected "${_line}")
  endif()
endforeach()
list(LENGTH _expected _count)
if(DEFINED EXPECTED_COUNT AND NOT _count EQUAL EXPECTED_COUNT)
  message(FATAL_ERROR "${EXPECTED} lists ${_count} entries, not ${EXPECTED_COUNT}")
endif()

set(_missing ${_expected})
list(REMOVE_ITEM _missing ${_actual})
set(_extra ${_actual})
list(REMOVE_ITEM _extra ${_expected})
list(LENGTH _actual _exported)
if(_missing OR _extra OR NOT _exported EQUAL _count)
  list(JOIN _missing "\n  " _missing)
  list(JOIN _extra "\n  " _extra)
  message(FATAL_ERROR "${_dll} exports ${_exported} entries, the list ${_count}.\n"
    "Listed but not exported:\n  ${_missing}\nExported but not listed:\n  ${_extra}")
endif()
