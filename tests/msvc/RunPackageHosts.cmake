# The msvc package as a host developer meets it: installs BUILD_DIR to a fresh
# prefix, checks that it holds what a host links and ships (each DLL's import
# library, the DLL and its PDB beside it, the binding check), then builds the
# outside hosts of HOSTS on it with find_package, once in Release and once in
# Debug (their build copies the DLLs beside them, as a host ships them),
# checks with the installed binding check that each binds, and runs it.
# cmake -DBUILD_DIR=... -DHOSTS=dir -DWORK=dir -DTOOLCHAIN=file
#       "-DEMULATOR=wine-run.sh|prefix" -DGENERATOR=Ninja -DREADOBJ=... -DUNDNAME=...
#       -P RunPackageHosts.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" _emulator "${EMULATOR}")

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
if(NOT EXISTS "${_prefix}/bin/orbo-bind-check")
  list(APPEND _missing bin/orbo-bind-check)
endif()
foreach(_module OrboDaredi zadavud OssirU)
  foreach(_file bin/${_module}.dll bin/${_module}.pdb lib/${_module}.lib)
    if(NOT EXISTS "${_prefix}/${_file}")
      list(APPEND _missing "${_file}")
    endif()
  endforeach()
endforeach()
if(_missing)
  message(FATAL_ERROR "the package lacks ${_missing}")
endif()

foreach(_config Release Debug)
  set(_build "${WORK}/hosts-${_config}")
  orbo_run("configuring the ${_config} hosts" ${CMAKE_COMMAND} -S "${HOSTS}" -B "${_build}" -G "${GENERATOR}"
    "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" -DCMAKE_BUILD_TYPE=${_config} "-DCMAKE_PREFIX_PATH=${_prefix}")
  orbo_run("building the ${_config} hosts" ${CMAKE_COMMAND} --build "${_build}")
  file(GLOB _hosts "${_build}/*.exe")
  if(NOT _hosts)
    message(FATAL_ERROR "the ${_config} build made no host")
  endif()
  foreach(_host IN LISTS _hosts)
    get_filename_component(_name "${_host}" NAME)
    orbo_run("the binding check of ${_config} ${_name}" ${CMAKE_COMMAND} -E env LLVM_READOBJ=${READOBJ}
      LLVM_UNDNAME=${UNDNAME} "${_prefix}/bin/orbo-bind-check" "${_host}")
    orbo_run("${_config} ${_name}" ${_emulator} "${_host}")
    string(STRIP "${orbo_run_output}" _said)
    message(STATUS "${_config} ${_name}: ${_said}")
  endforeach()
endforeach()
