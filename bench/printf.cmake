# The printf engine's floating-point field beside snprintf and {fmt} (libfmt-dev).
orbo_add_benchmark(NAME printf_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/printf_bench.cpp LIBRARIES orbo_platform)
find_package(fmt QUIET)
if(fmt_FOUND)
  target_link_libraries(printf_bench PRIVATE fmt::fmt)
  target_compile_definitions(printf_bench PRIVATE ORBO_BENCH_HAVE_FMT=1)
else()
  target_compile_definitions(printf_bench PRIVATE ORBO_BENCH_HAVE_FMT=0)
endif()
