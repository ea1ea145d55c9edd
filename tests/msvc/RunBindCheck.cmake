# Runs the binding check on one host and checks its verdict: the exit status
# and the lines that must appear in its report.
# cmake -DCHECKER=... -DHOST=... -DDLLS=dir -DEXPECT_EXIT=n [-DEXPECT_LINES=re;re...] -P RunBindCheck.cmake
execute_process(COMMAND ${CHECKER} --dlls ${DLLS} ${HOST}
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
