# Guard-page allocator: an allocate/free pair beside the raw platform calls
# (same process), and beside Electric Fence and DUMA. Both peers replace
# malloc for the whole process, so each runs in a benchmark executable of its
# own, built from one source. DUMA's default keeps every freed page out of
# reuse and aborts once the process runs out of mappings: run it with
# DUMA_PROTECT_FREE=0 (freed pages stay inaccessible until reused, as under
# Electric Fence's defaults).
orbo_add_benchmark(NAME memory_bench SOURCES memory_bench.cpp LIBRARIES OrboDarediCore)

find_library(ORBO_EFENCE_LIBRARY NAMES efence DOC "Electric Fence, a peer of the guard-page allocator")
find_library(ORBO_DUMA_LIBRARY NAMES duma DOC "DUMA, a peer of the guard-page allocator")
if(ORBO_EFENCE_LIBRARY)
  orbo_add_benchmark(NAME memory_efence_bench SOURCES memory_peer_bench.cpp LIBRARIES ${ORBO_EFENCE_LIBRARY})
  target_compile_definitions(memory_efence_bench PRIVATE ORBO_PEER_NAME="ElectricFence")
endif()
if(ORBO_DUMA_LIBRARY)
  orbo_add_benchmark(NAME memory_duma_bench SOURCES memory_peer_bench.cpp LIBRARIES ${ORBO_DUMA_LIBRARY})
  target_compile_definitions(memory_duma_bench PRIVATE ORBO_PEER_NAME="DUMA")
endif()
