# Checks one image (DLL or program) of the msvc lane as 32-bit Windows will
# load it, with llvm-readobj:
# - it is not marked "no SEH", has a load configuration that reaches the
#   SafeSEH fields, and, when any of the objects it was linked from registers
#   an exception handler (a non-empty .sxdata section), a handler table that
#   is not empty: otherwise Windows calls none of its handlers, and the
#   first C++ exception that reaches one of its frames ends the process;
# - its debug directory names its PDB without a folder, and (NO_TREE_PATHS)
#   no folder of the build or source tree appears anywhere in it.
# cmake -DIMAGE=... -DREADOBJ=... "-DOBJECTS=a.obj|b.lib|..."
#       [-DNO_TREE_PATHS=ON -DBUILD_DIR=... -DSOURCE_DIR=...] -P CheckShippedImage.cmake
get_filename_component(_name "${IMAGE}" NAME)

function(orbo_readobj out)
  execute_process(COMMAND ${READOBJ} ${ARGN} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${READOBJ} ${ARGN} failed")
  endif()
  set(${out} "${_dump}" PARENT_SCOPE)
endfunction()

set(_faults)

orbo_readobj(_headers --file-headers "${IMAGE}")
if(_headers MATCHES "IMAGE_DLL_CHARACTERISTICS_NO_SEH")
  list(APPEND _faults "it is marked IMAGE_DLL_CHARACTERISTICS_NO_SEH")
endif()

orbo_readobj(_config --coff-load-config "${IMAGE}")
set(_handlers 0)
if(NOT _config MATCHES "LoadConfig \\[\n *Size: (0x[0-9A-Fa-f]+)")
  list(APPEND _faults "it has no load configuration")
else()
  math(EXPR _size "${CMAKE_MATCH_1}")
  # Size, 4 + ... up to SEHandlerCount at offset 68.
  if(_size LESS 72)
    list(APPEND _faults "its load configuration (${_size} bytes) stops before the SafeSEH fields")
  elseif(_config MATCHES "SEHandlerCount: ([0-9]+)")
    set(_handlers ${CMAKE_MATCH_1})
  endif()
endif()

string(REPLACE "|" ";" _objects "${OBJECTS}")
set(_registering)
foreach(_object IN LISTS _objects)
  orbo_readobj(_sections --sections "${_object}")
  if(_sections MATCHES "Name: \\.sxdata [^\n]*\n[^}]*RawDataSize: [1-9]")
    list(APPEND _registering "${_object}")
  endif()
endforeach()
if(_registering AND _handlers EQUAL 0)
  list(GET _registering 0 _first)
  list(LENGTH _registering _count)
  list(APPEND _faults "its SafeSEH table is empty, yet ${_count} of its objects register handlers (${_first} among them)")
endif()

orbo_readobj(_debug --coff-debug-directory "${IMAGE}")
if(NOT _debug MATCHES "PDBFileName: ([^\n]*)")
  list(APPEND _faults "its debug directory names no PDB")
else()
  set(_pdb "${CMAKE_MATCH_1}")
  if(_pdb MATCHES "[/\\\\]")
    list(APPEND _faults "its debug directory names the PDB with a folder: ${_pdb}")
  endif()
endif()

# (Test hosts keep the file names of their checks: only shipped images.)
set(_dirs)
if(NO_TREE_PATHS)
  set(_dirs "${BUILD_DIR}" "${SOURCE_DIR}")
endif()
foreach(_dir IN LISTS _dirs)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" _pattern "${_dir}")
  file(STRINGS "${IMAGE}" _hits REGEX "${_pattern}")
  if(_hits)
    list(GET _hits 0 _hit)
    list(APPEND _faults "it holds the path ${_dir}: ${_hit}")
  endif()
endforeach()

if(_faults)
  list(JOIN _faults "\n  " _faults)
  message(FATAL_ERROR "${_name}:\n  ${_faults}")
endif()
message(STATUS "${_name}: SafeSEH table of ${_handlers} handlers, PDB named without a folder")
