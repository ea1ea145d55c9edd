# Runs a test program and passes only when it exits with status 0 and its
# standard output holds a match for EXPECT: a program whose checks run after
# main has returned cannot pass by never reaching them.
#   cmake -DPROGRAM=path "-DEMULATOR=runner|arguments" "-DEXPECT=regex"
#         -P RunExpectingLine.cmake
string(REPLACE "|" ";" _emulator "${EMULATOR}")
execute_process(COMMAND ${_emulator} ${PROGRAM}
  RESULT_VARIABLE _status OUTPUT_VARIABLE _output ERROR_VARIABLE _errors)
message("${_output}${_errors}")
if(NOT _status STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} ended with status ${_status}")
endif()
if(NOT _output MATCHES "${EXPECT}")
  message(FATAL_ERROR "${PROGRAM} did not print a match for: ${EXPECT}")
endif()
