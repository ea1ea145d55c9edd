// How many frames an input's header announces, read against the file's
// size rather than from libsndfile's log, so that a truncated file of any
// container is told from a whole one.
#ifndef ORBO_ANNOUNCEDLENGTH_H
#define ORBO_ANNOUNCEDLENGTH_H

#include <sndfile.h>
#include <sys/types.h>

namespace orbo {

// What the header says of the length.
struct AnnouncedLength {
  // Frames announced; kUntilTheEnd when the header leaves the length open
  // (a stream's placeholder, or a container that keeps no length).
  sf_count_t frames = -1;
  // True when the data runs to the end of the file by the container's own
  // rules, so that a last frame cut short is a truncation.
  bool endsWithTheFile = false;
  // True for such a regular file whose samples end within a frame.
  bool lastFrameCut = false;
};

constexpr sf_count_t kUntilTheEnd = -1;

// The announced length of the input on fd, which libsndfile opened with
// info. For a regular file (start: where its descriptor stood when
// libsndfile took it), the header is read a second time through a view that
// claims far more bytes than the file has, so that libsndfile reports what
// the header says instead of what the file holds; a pipe's length is what
// libsndfile read from its header. Placeholder lengths of streamed WAV and
// AIFF (0x7FFFF000 and 0xFFFFFFFF bytes, or the frames that fill 0x7F000000
// bytes) mean "until the end".
AnnouncedLength AnnouncedLengthOf(int fd, bool regular, off_t start, const SF_INFO& info);

}  // namespace orbo

#endif
