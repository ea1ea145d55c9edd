# Fails when one of the three libraries imports from another of them anything
# but the sibling services that OrboDaredi is built on, each named exactly:
# the CCritSec and CLock constructors and destructors, OpenStopWatch,
# StopWatch and CloseStopWatch of zadavud, Is_wPrintf_User_Level_Active and
# wPrintf of OssirU, in the interface's own types (on Windows wPrintf's
# format is a plain pointer, as the product family declares it; on Linux it
# is const, as the ELF interface has always had it). A product's own sibling
# DLLs provide exactly these; any other import (another CCritSec member, a
# stopwatch call in unsigned int where the product declares unsigned long)
# finds no export there, and OrboDaredi does not load at all.
#
# Shared objects: a library's undefined dynamic symbols that another of the
# three defines (nm -D), demangled.
# cmake -DLIBRARIES="a.so;b.so;c.so" [-DNM=nm] [-DCXXFILT=c++filt] -P CheckSiblingImports.cmake
# mingw-w64 DLLs: the PE import table's entries from the other two DLLs, demangled.
# cmake -DLIBRARIES="a.dll;b.dll;c.dll" -DOBJDUMP=... -DCXXFILT=... -P CheckSiblingImports.cmake
# DLLs of the MSVC ABI: the same entries, in their raw decoration.
# cmake -DLIBRARIES="a.dll;b.dll;c.dll" -DREADOBJ=llvm-readobj -P CheckSiblingImports.cmake

cmake_policy(VERSION 3.25)

# The allowed entries, one form per kind of binary.
set(_allowed_elf
  "CCritSec::CCritSec()"
  "CCritSec::~CCritSec()"
  "CLock::CLock(CCritSec&)"
  "CLock::~CLock()"
  "OpenStopWatch()"
  "StopWatch(unsigned int, unsigned int)"
  "CloseStopWatch(unsigned int)"
  "Is_wPrintf_User_Level_Active(unsigned int, unsigned int)"
  "wPrintf(unsigned int, unsigned int, char16_t const*, ...)")
set(_allowed_mingw
  "CCritSec::CCritSec()"
  "CCritSec::~CCritSec()"
  "CLock::CLock(CCritSec&)"
  "CLock::~CLock()"
  "OpenStopWatch()"
  "StopWatch(unsigned long, unsigned long)"
  "CloseStopWatch(unsigned long)"
  "Is_wPrintf_User_Level_Active(unsigned long, unsigned long)"
  "wPrintf(unsigned long, unsigned long, wchar_t*, ...)")
set(_allowed_msvc
  "??0CCritSec@@QAE@XZ"
  "??1CCritSec@@QAE@XZ"
  "??0CLock@@QAE@AAVCCritSec@@@Z"
  "??1CLock@@QAE@XZ"
  "?OpenStopWatch@@YAKXZ"
  "?StopWatch@@YANKK@Z"
  "?CloseStopWatch@@YAXK@Z"
  "?Is_wPrintf_User_Level_Active@@YAHKK@Z"
  "?wPrintf@@YAXKKPA_WZZ")

# _out: the names nm prints for one library (--defined-only or --undefined-only).
function(_orbo_nm library which out)
  if(NOT NM)
    set(NM nm)
  endif()
  execute_process(COMMAND ${NM} -D ${which} ${library} OUTPUT_VARIABLE _text RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}")
  endif()
  string(REPLACE "\n" ";" _lines "${_text}")
  set(_names)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[0-9a-fA-F ]* [A-Za-z] ([^@ ]+)")
      list(APPEND _names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} ${_names} PARENT_SCOPE)
endfunction()

# _out: "dll|name" for every entry of the PE import table, read from the
# output of the command in the remaining arguments: each DLL's block opens with a line matching dll_line
# (the name in its first group) and ends with one matching end_line; an
# entry line matches entry_line (the name in its first group).
function(_orbo_pe_imports library dll_line end_line entry_line out)
  execute_process(COMMAND ${ARGN} ${library} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed on ${library}")
  endif()
  string(REPLACE "\n" ";" _lines "${_dump}")
  set(_dll "")
  set(_entries)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "${dll_line}")
      string(TOLOWER "${CMAKE_MATCH_1}" _dll)
    elseif(_line MATCHES "${end_line}")
      set(_dll "")
    elseif(NOT _dll STREQUAL "" AND _line MATCHES "${entry_line}")
      list(APPEND _entries "${_dll}|${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} ${_entries} PARENT_SCOPE)
endfunction()

function(_orbo_demangle names out)
  set(_result)
  if(names)
    if(NOT CXXFILT)
      set(CXXFILT c++filt)
    endif()
    execute_process(COMMAND ${CXXFILT} --no-strip-underscore ${names}
      OUTPUT_VARIABLE _text RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${CXXFILT} failed")
    endif()
    string(REGEX REPLACE "\n$" "" _text "${_text}")
    string(REPLACE "\n" ";" _result "${_text}")
  endif()
  set(${out} ${_result} PARENT_SCOPE)
endfunction()

# _out: the entries that each library imports from the other two, as
# "library: name" in the form of the allowed lists.
set(_imports)
if(OBJDUMP OR READOBJ)
  set(_dlls)
  foreach(_library IN LISTS LIBRARIES)
    get_filename_component(_name "${_library}" NAME)
    string(TOLOWER "${_name}" _name)
    list(APPEND _dlls "${_name}")
  endforeach()
  foreach(_library IN LISTS LIBRARIES)
    get_filename_component(_self "${_library}" NAME)
    if(READOBJ)
      _orbo_pe_imports("${_library}" "^ *Name: (.+)$" "^ *}" "^ *Symbol: ([^ ]+) \\(" _entries
        ${READOBJ} --coff-imports)
    else()
      _orbo_pe_imports("${_library}" "^[ \t]*DLL Name: (.+)$" "^[ \t]*$" "^\t[0-9a-fA-F]+\t +[0-9]+ +([^ ]+)"
        _entries ${OBJDUMP} -p)
    endif()
    set(_names)
    foreach(_entry IN LISTS _entries)
      string(REPLACE "|" ";" _parts "${_entry}")
      list(GET _parts 0 _dll)
      list(GET _parts 1 _symbol)
      if(_dll IN_LIST _dlls)
        if(NOT READOBJ)
          # A stdcall or fastcall suffix is no part of the C++ name.
          string(REGEX REPLACE "@[0-9]+$" "" _symbol "${_symbol}")
        endif()
        list(APPEND _names "${_symbol}")
      endif()
    endforeach()
    if(NOT READOBJ)
      _orbo_demangle("${_names}" _names)
    endif()
    foreach(_name IN LISTS _names)
      list(APPEND _imports "${_self}|${_name}")
    endforeach()
  endforeach()
  if(READOBJ)
    set(_allowed ${_allowed_msvc})
  else()
    set(_allowed ${_allowed_mingw})
  endif()
else()
  list(LENGTH LIBRARIES _n)
  math(EXPR _last "${_n} - 1")
  foreach(_i RANGE ${_last})
    list(GET LIBRARIES ${_i} _library)
    _orbo_nm("${_library}" --defined-only _defined_${_i})
  endforeach()
  foreach(_i RANGE ${_last})
    list(GET LIBRARIES ${_i} _library)
    get_filename_component(_self "${_library}" NAME)
    _orbo_nm("${_library}" --undefined-only _undefined)
    set(_from_siblings)
    foreach(_j RANGE ${_last})
      if(_j EQUAL _i)
        continue()
      endif()
      foreach(_symbol IN LISTS _undefined)
        if(_symbol IN_LIST _defined_${_j})
          list(APPEND _from_siblings "${_symbol}")
        endif()
      endforeach()
    endforeach()
    _orbo_demangle("${_from_siblings}" _names)
    foreach(_name IN LISTS _names)
      list(APPEND _imports "${_self}|${_name}")
    endforeach()
  endforeach()
  set(_allowed ${_allowed_elf})
endif()

set(_wrong)
list(LENGTH _imports _seen)
foreach(_import IN LISTS _imports)
  string(REPLACE "|" ";" _parts "${_import}")
  list(GET _parts 0 _self)
  list(GET _parts 1 _name)
  if(NOT _name IN_LIST _allowed)
    list(APPEND _wrong "${_self}: ${_name}")
  endif()
endforeach()

if(_wrong)
  list(JOIN _wrong "\n  " _w)
  list(JOIN _allowed "\n  " _a)
  message(FATAL_ERROR "imports from a sibling beyond the services OrboDaredi is built on:\n  ${_w}\n"
    "allowed, exactly:\n  ${_a}")
endif()
# OrboDaredi needs its siblings: none found means the tables were not read.
if(_seen EQUAL 0)
  message(FATAL_ERROR "no sibling import found in ${LIBRARIES}")
endif()
message(STATUS "sibling imports: ${_seen}, each one of the named services")
