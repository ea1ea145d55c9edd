# Shared build settings for every OrboDaredi target.

# Applies the project's warning and floating-point policy to one target.
function(orbo_target_defaults target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${ORBO_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wnon-virtual-dtor
      $<$<BOOL:${ORBO_WARNINGS_AS_ERRORS}>:-Werror>
      # Every build gives the same bits: no fused multiply-add behind our back.
      -ffp-contract=off)
  endif()
endfunction()

# Calls between a shared library's own exported functions stay direct calls,
# not calls through the PLT that a preloaded library could interpose.
function(orbo_no_interposition target)
  if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  endif()
endfunction()

# Adds one GoogleTest executable with its sources and registers its tests.
# orbo_add_test(NAME name SOURCES ... [LIBRARIES ...] [LABEL label] [RUN_ARGS arg...])
# RUN_ARGS go to every run of the program.
function(orbo_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBRARIES;RUN_ARGS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  orbo_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBRARIES} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ORBO_MSVC_ABI)
    orbo_msvc_module(${T_NAME} PROGRAM)
  endif()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    EXTRA_ARGS ${T_RUN_ARGS}
    PROPERTIES LABELS ${T_LABEL})
endfunction()

# Marks headers of the current folder as public: they are installed under
# include/OrboDaredi and, in the build tree, reached through build/include
# (see OrboLibrary.cmake), always as <OrboDaredi/name.h>.
function(orbo_public_headers)
  foreach(_h IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY ORBO_PUBLIC_HEADERS "${CMAKE_CURRENT_SOURCE_DIR}/${_h}")
  endforeach()
endfunction()

# Keeps what the static platform seam instantiates (standard-library
# templates among it) out of a shared library's dynamic symbol table.
# orbo_shared_library_defaults(target [version-script])
function(orbo_shared_library_defaults target)
  if(NOT WIN32 AND NOT APPLE)
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
    if(ARGC GREATER 1)
      target_link_options(${target} PRIVATE "-Wl,--version-script=${ARGV1}")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${ARGV1}")
    endif()
  elseif(WIN32)
    # OrboDaredi.dll, not libOrboDaredi.dll; the import library keeps its lib prefix.
    set_target_properties(${target} PROPERTIES PREFIX "")
    if(MINGW)
      # Each DLL's own copy of libstdc++ gives its memory back at unload.
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/MingwRuntimeRelease.cpp)
    endif()
  endif()
endfunction()

# Whether the fast-path families build their x86 instruction-set units, and
# the flag that SSE2 needs there (on 32-bit x86 it is chosen at run time).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$"
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(ORBO_X86_SIMD ON)
else()
  set(ORBO_X86_SIMD OFF)
endif()
set(ORBO_SSE2_FLAGS "")
if(ORBO_X86_SIMD AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ORBO_SSE2_FLAGS -msse2)
endif()
