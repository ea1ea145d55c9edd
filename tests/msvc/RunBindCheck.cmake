# Runs the binding check on one host and checks its verdict: the exit status,
# the lines that must appear in its report and, when given, how many lines it
# has. The LLVM tools are the toolchain's.
# cmake -DCHECKER=... -DREADOBJ=... -DUNDNAME=... -DHOST=... -DDLLS=dir -DEXPECT_EXIT=n
#       [-DEXPECT_LINES=re;re...] [-DEXPECT_LINE_COUNT=n] -P RunBindCheck.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env LLVM_READOBJ=${READOBJ} LLVM_UNDNAME=${UNDNAME}
    ${CHECKER} --dlls ${DLLS} ${HOST}
  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
message("${_out}${_err}")
if(NOT _rc EQUAL EXPECT_EXIT)
  message(FATAL_ERROR "orbo-bind-check exited with ${_rc}, expected ${EXPECT_EXIT}")
endif()
foreach(_re IN LISTS EXPECT_LINES)
  if(NOT _out MATCHES "${_re}")
    message(FATAL_ERROR "the report lacks a line matching: ${_re}")
  endif()
endforeach()
if(DEFINED EXPECT_LINE_COUNT)
  string(REGEX MATCHALL "\n" _ends "${_out}")
  list(LENGTH _ends _lines)
  if(NOT _lines EQUAL EXPECT_LINE_COUNT)
    message(FATAL_ERROR "the report has ${_lines} lines, expected ${EXPECT_LINE_COUNT}")
  endif()
endif()
