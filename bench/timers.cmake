# Timers: aggregated and step timers beside the floor of two clock reads.
orbo_add_benchmark(NAME timer_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/timer_bench.cpp LIBRARIES OrboDarediCore)
