# Fails unless the export table of a mingw-w64 DLL holds exactly the raw
# names of a committed list (one a line; lines starting with # are
# comments): no entry missing, none added (an inline template of the headers
# that got exported would be one), none under another decoration.
# cmake -DLIBRARY=x.dll -DOBJDUMP=... -DEXPECTED=list.txt -P CheckPeExportNames.cmake
cmake_policy(VERSION 3.25)
get_filename_component(_dll "${LIBRARY}" NAME)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ReadPeExportTable.cmake)
set(_actual ${_raw})

include(${CMAKE_CURRENT_LIST_DIR}/CompareExportList.cmake)
message(STATUS "${_dll}: ${_exported} exports as listed")
