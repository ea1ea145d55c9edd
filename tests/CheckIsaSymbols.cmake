# Fails when an object built with instruction-set flags defines a global or
# weak symbol other than its unit's declared entry points.
#   -DOBJECTS=a.o|b.o|...   every object of the library
#   -DUNITS=name|entry@entry;name|...   the ISA units and their entry points
#   -DNM=nm
#   -DMSVC_DECORATION=ON   the objects are of the MSVC ABI
# Symbols are compared demangled; an MSVC-decorated one (which nm leaves as
# it is) by its qualified name: ?g_FoldedCrc@qvcrc@@... is qvcrc::g_FoldedCrc. Some compiler-made symbols carry no code
# of the unit's instruction set and are allowed everywhere: the PIC thunks of
# 32-bit x86 (a load of the return address), the data reference to the C++
# personality routine, and AddressSanitizer's one-byte ODR indicators of
# globals.
string(REPLACE "|" ";" _objects "${OBJECTS}")
set(_failures "")
set(_checked 0)
foreach(_unit IN LISTS UNITS)
  string(FIND "${_unit}" "|" _bar)
  string(SUBSTRING "${_unit}" 0 ${_bar} _name)
  math(EXPR _after "${_bar} + 1")
  string(SUBSTRING "${_unit}" ${_after} -1 _entries)
  string(REPLACE "@" ";" _entries "${_entries}")
  set(_object "")
  foreach(_candidate IN LISTS _objects)
    if(_candidate MATCHES "[/\\\\]${_name}\\.(o|obj)$")
      set(_object "${_candidate}")
    endif()
  endforeach()
  if(_object STREQUAL "")
    string(APPEND _failures "no object of the ISA unit ${_name}\n")
    continue()
  endif()
  # MSVC-decorated names are read raw (below): newer llvm-nm would demangle
  # them into whole signatures.
  set(_demangle -C)
  if(MSVC_DECORATION)
    set(_demangle)
  endif()
  execute_process(COMMAND ${NM} --defined-only ${_demangle} "${_object}"
    OUTPUT_VARIABLE _symbols RESULT_VARIABLE _result ERROR_VARIABLE _error)
  if(NOT _result EQUAL 0)
    string(APPEND _failures "${NM} failed on ${_object}: ${_error}\n")
    continue()
  endif()
  math(EXPR _checked "${_checked} + 1")
  string(REPLACE "\n" ";" _lines "${_symbols}")
  foreach(_line IN LISTS _lines)
    # "address type name" (no address for some COFF symbols).
    if(NOT _line MATCHES "^([0-9a-fA-F]+ )?([A-Za-z]) (.+)$")
      continue()
    endif()
    set(_type "${CMAKE_MATCH_2}")
    set(_symbol "${CMAKE_MATCH_3}")
    # Lower-case types are local, except u, v and w (unique, weak object,
    # weak); N marks a debugging symbol (COFF).
    if(_type MATCHES "^[a-tx-z]$" OR _type STREQUAL "N")
      continue()
    endif()
    if(_symbol MATCHES "^__x86\\.get_pc_thunk\\." OR _symbol STREQUAL "DW.ref.__gxx_personality_v0"
       OR _symbol MATCHES "^__odr_asan\\.")
      continue()
    endif()
    # MSVC ABI: the pooled constants of floating-point and vector literals
    # (__real@3f800000 is 1.0f) are data named by their bytes, the same in
    # every object that has them.
    if(_symbol MATCHES "^__(real|xmm|ymm|zmm)@[0-9a-f]+$")
      continue()
    endif()
    # A plain MSVC name: ?name@inner@outer@@type. Operators, special members
    # and templates (?? or ?$) stay decorated and so match no entry point.
    if(_symbol MATCHES "^\\?([A-Za-z_][A-Za-z0-9_]*(@[A-Za-z_][A-Za-z0-9_]*)*)@@")
      string(REPLACE "@" ";" _parts "${CMAKE_MATCH_1}")
      list(REVERSE _parts)
      list(JOIN _parts "::" _symbol)
    endif()
    list(FIND _entries "${_symbol}" _index)
    if(_index LESS 0)
      string(APPEND _failures "${_name}: ${_type} ${_symbol}\n")
    endif()
  endforeach()
endforeach()
if(NOT _failures STREQUAL "")
  message(FATAL_ERROR "ISA objects define symbols that the linker may share with baseline code:\n${_failures}")
endif()
message(STATUS "${_checked} ISA objects define only their entry points")
