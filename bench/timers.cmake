# Timers: aggregated and step timers, built as a host on the shared library,
# beside the floor of two clock reads and the floor of an inactive timer (an
# exported constructor and destructor around one channel query, in a small
# shared library of the benchmark's own), and their reports beside {fmt}
# (libfmt-dev) formatting the same lines.
add_library(orbo_bench_timer_floor SHARED
  ${CMAKE_CURRENT_SOURCE_DIR}/floor/TimerFloor.h
  ${CMAKE_CURRENT_SOURCE_DIR}/floor/TimerFloor.cpp)
target_compile_definitions(orbo_bench_timer_floor PRIVATE ORBO_BENCH_FLOOR_BUILDING)
target_link_libraries(orbo_bench_timer_floor PUBLIC OrboDaredi::OrboDaredi PRIVATE orbo_source_root)
orbo_target_defaults(orbo_bench_timer_floor)
orbo_add_benchmark(NAME timer_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/timer_bench.cpp
  LIBRARIES OrboDaredi::OrboDaredi orbo_bench_timer_floor orbo_platform)
find_package(fmt QUIET)
if(fmt_FOUND)
  target_link_libraries(timer_bench PRIVATE fmt::fmt)
  target_compile_definitions(timer_bench PRIVATE ORBO_BENCH_HAVE_FMT=1)
else()
  target_compile_definitions(timer_bench PRIVATE ORBO_BENCH_HAVE_FMT=0)
endif()
