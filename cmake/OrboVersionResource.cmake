# The version resource of a Windows DLL: what Explorer's properties, installers
# and crash reports read (file and product version from the project's version,
# a description, the product name). Compiled by the toolchain's resource
# compiler: llvm-rc on the msvc lane, windres on the mingw lane.
# orbo_windows_version_resource(target "description")
set(_orbo_rc_template "${CMAKE_CURRENT_LIST_DIR}/VersionResource.rc.in")
function(orbo_windows_version_resource target description)
  set(ORBO_RC_NAME ${target})
  set(ORBO_RC_FILE ${target}.dll)
  set(ORBO_RC_DESCRIPTION "${description}")
  set(ORBO_RC_FLAGS "$<IF:$<CONFIG:Debug>,0x1,0x0>")
  file(READ "${_orbo_rc_template}" _text)
  string(CONFIGURE "${_text}" _text @ONLY)
  set(_rc "${PROJECT_BINARY_DIR}/resources/${target}-$<CONFIG>.rc")
  file(GENERATE OUTPUT "${_rc}" CONTENT "${_text}")
  target_sources(${target} PRIVATE "${_rc}")
endfunction()
