# Checks one DLL of the msvc lane on the build machine, with llvm-readobj:
# - its export table is exactly the committed list of raw MSVC-decorated
#   names (one per line; lines starting with # are comments), which must
#   itself hold EXPECTED_COUNT names when given;
# - it imports from no DLL but those in ALLOWED_IMPORTS (no GCC runtime).
# cmake -DLIBRARY=... -DREADOBJ=... -DEXPECTED=list.txt [-DEXPECTED_COUNT=n]
#       -DALLOWED_IMPORTS=a.dll;b.dll -P CheckPeTables.cmake
cmake_policy(SET CMP0057 NEW)  # IN_LIST
get_filename_component(_dll "${LIBRARY}" NAME)

execute_process(COMMAND ${READOBJ} --coff-exports ${LIBRARY} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${READOBJ} --coff-exports failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\n *Name: [^\n]+" _lines "${_dump}")
set(_actual)
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "^\n *Name: " "" _name "${_line}")
  list(APPEND _actual "${_name}")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../CompareExportList.cmake)

execute_process(COMMAND ${READOBJ} --coff-imports ${LIBRARY} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${READOBJ} --coff-imports failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "Import {\n *Name: [^\n]+" _blocks "${_dump}")
string(TOLOWER "${ALLOWED_IMPORTS}" _allowed)
set(_foreign)
foreach(_block IN LISTS _blocks)
  string(REGEX REPLACE "^Import {\n *Name: " "" _name "${_block}")
  string(TOLOWER "${_name}" _lower)
  if(NOT _lower IN_LIST _allowed)
    list(APPEND _foreign "${_name}")
  endif()
endforeach()
if(_foreign)
  message(FATAL_ERROR "${_dll} imports from ${_foreign}; allowed: ${ALLOWED_IMPORTS}")
endif()
message(STATUS "${_dll}: ${_exported} exports as listed; imports only from ${ALLOWED_IMPORTS}")
