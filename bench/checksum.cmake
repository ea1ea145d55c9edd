# The dual CRC and the byte shuffle beside memcpy, Boost's CRC-16 and
# ISA-L's T10-DIF CRC (peers for speed only, each used when installed).
orbo_add_benchmark(NAME checksum_bench SOURCES checksum_bench.cpp LIBRARIES OrboDarediCore)

find_path(ORBO_BOOST_CRC_INCLUDE_DIR boost/crc.hpp)
if(ORBO_BOOST_CRC_INCLUDE_DIR)
  target_include_directories(checksum_bench SYSTEM PRIVATE ${ORBO_BOOST_CRC_INCLUDE_DIR})
  target_compile_definitions(checksum_bench PRIVATE ORBO_BENCH_BOOST_CRC)
endif()

find_path(ORBO_ISAL_INCLUDE_DIR isa-l/crc.h)
find_library(ORBO_ISAL_LIBRARY isal)
if(ORBO_ISAL_INCLUDE_DIR AND ORBO_ISAL_LIBRARY)
  target_include_directories(checksum_bench SYSTEM PRIVATE ${ORBO_ISAL_INCLUDE_DIR})
  target_link_libraries(checksum_bench PRIVATE ${ORBO_ISAL_LIBRARY})
  target_compile_definitions(checksum_bench PRIVATE ORBO_BENCH_ISAL)
endif()
