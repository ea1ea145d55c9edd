# Text benchmarks: the multi-string search and the GUID text functions, each
# beside a plain reference written in the suite.
orbo_add_benchmark(NAME text_bench SOURCES text_bench.cpp LIBRARIES OrboDarediCore)
