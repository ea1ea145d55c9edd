# A Windows package as a host developer meets it: installs BUILD_DIR to a
# fresh prefix, checks that it holds what a host links and ships (FILES),
# then builds the outside hosts of HOSTS on it with find_package, once in
# Release and once in Debug (their build copies the DLLs they link beside
# them, as a host ships them; RUNTIME_DLLS of the package's bin/ are copied
# too), checks each with the installed binding check when READOBJ and
# UNDNAME are given, and runs it.
# cmake -DBUILD_DIR=... -DHOSTS=dir -DWORK=dir -DTOOLCHAIN=file
#       "-DEMULATOR=wine-run.sh|prefix" -DGENERATOR=Ninja "-DFILES=bin/a.dll|lib/a.lib|..."
#       ["-DRUNTIME_DLLS=a.dll|..."] [-DREADOBJ=... -DUNDNAME=...] -P RunWindowsPackageHosts.cmake
# The toolchain file finds packages in WORK/prefix.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" _emulator "${EMULATOR}")
string(REPLACE "|" ";" _files "${FILES}")
string(REPLACE "|" ";" _runtime "${RUNTIME_DLLS}")

function(orbo_run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${_rc}):\n${_out}")
  endif()
  set(orbo_run_output "${_out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(_prefix "${WORK}/prefix")
orbo_run("installing the package" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${_prefix}")

set(_missing)
foreach(_file IN LISTS _files)
  if(NOT EXISTS "${_prefix}/${_file}")
    list(APPEND _missing "${_file}")
  endif()
endforeach()
if(_missing)
  message(FATAL_ERROR "the package lacks ${_missing}")
endif()
list(TRANSFORM _runtime PREPEND "${_prefix}/bin/")

foreach(_config Release Debug)
  set(_build "${WORK}/hosts-${_config}")
  orbo_run("configuring the ${_config} hosts" ${CMAKE_COMMAND} -S "${HOSTS}" -B "${_build}" -G "${GENERATOR}"
    "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" -DCMAKE_BUILD_TYPE=${_config} "-DCMAKE_PREFIX_PATH=${_prefix}")
  orbo_run("building the ${_config} hosts" ${CMAKE_COMMAND} --build "${_build}")
  if(_runtime)
    file(COPY ${_runtime} DESTINATION "${_build}")
  endif()
  file(GLOB _hosts "${_build}/*.exe")
  if(NOT _hosts)
    message(FATAL_ERROR "the ${_config} build made no host")
  endif()
  foreach(_host IN LISTS _hosts)
    get_filename_component(_name "${_host}" NAME)
    if(READOBJ AND UNDNAME)
      orbo_run("the binding check of ${_config} ${_name}" ${CMAKE_COMMAND} -E env LLVM_READOBJ=${READOBJ}
        LLVM_UNDNAME=${UNDNAME} "${_prefix}/bin/orbo-bind-check" "${_host}")
    endif()
    orbo_run("${_config} ${_name}" ${_emulator} "${_host}")
    string(STRIP "${orbo_run_output}" _said)
    message(STATUS "${_config} ${_name}: ${_said}")
  endforeach()
endforeach()
