# Audio sample conversion beside memcpy of the same bytes and two peers,
# libswresample (swr_convert, one channel, same rate) and libsamplerate
# (src_float_to_short_array, src_short_to_float_array). The peers round
# differently from the converters: they are speed references only, linked
# into this benchmark and nothing else.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORBO_SWRESAMPLE REQUIRED IMPORTED_TARGET libswresample libavutil)
pkg_check_modules(ORBO_SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
orbo_add_benchmark(NAME sample_convert_bench
  SOURCES sample_convert_bench.cpp
  LIBRARIES OrboDarediCore PkgConfig::ORBO_SWRESAMPLE PkgConfig::ORBO_SAMPLERATE)
