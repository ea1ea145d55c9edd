# Pointer vector beside std::vector, absl::InlinedVector and
# boost::container::small_vector, measured through the shared library as
# hosts call it.
find_package(absl REQUIRED)
find_package(Boost REQUIRED)
orbo_add_benchmark(NAME container_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/container_bench.cpp
  LIBRARIES OrboDaredi::OrboDaredi absl::inlined_vector Boost::headers)
