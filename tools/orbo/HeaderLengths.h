// The lengths that some containers announce but libsndfile does not report
// (it takes their samples as running to the end of the file), read from
// their headers here: W64, VOC, MAT5, NIST, AVR, MPC2K and SVX.
#ifndef ORBO_HEADERLENGTHS_H
#define ORBO_HEADERLENGTHS_H

#include <sndfile.h>

#include <cstddef>
#include <functional>

namespace orbo {

// The start of a file as a header reader sees it: size bytes, and a read of
// count bytes at an offset that is false unless all of them are there.
struct HeaderBytes {
  sf_count_t size;
  std::function<bool(sf_count_t offset, void* buffer, std::size_t count)> read;
};

// The frames that the header of a file of libsndfile's major format
// announces, for a file that libsndfile opened with info; -1 for another
// container, or a header that does not read as expected.
sf_count_t FramesInHeader(int major, const HeaderBytes& file, const SF_INFO& info);

}  // namespace orbo

#endif
