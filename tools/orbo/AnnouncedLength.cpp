// libsndfile clamps a length that its header announces to what the file
// holds, so the header is read again through a view of the file that seems
// to go on far past its end: the clamp then never applies. Containers whose
// announced length libsndfile does not report are read in HeaderLengths.
#include "AnnouncedLength.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "HeaderLengths.h"

namespace orbo {
namespace {

// How far past its real end the view makes the file seem to go: more than
// any header of a file on a disk announces, so that a length this long
// means that libsndfile took the data as running to the view's end.
constexpr sf_count_t kViewExtra = sf_count_t{1} << 42;

// A read-only view of a regular file from start, by pread, whose length is
// its size plus kViewExtra.
struct View {
  int fd;
  off_t start;
  sf_count_t size;
  sf_count_t position;
};

sf_count_t ViewLength(void* user) {
  const View* view = static_cast<View*>(user);
  return view->size + kViewExtra;
}

sf_count_t ViewSeek(sf_count_t offset, int whence, void* user) {
  View* view = static_cast<View*>(user);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? view->position : ViewLength(user);
  // A header may hold any 64-bit chunk size: a seek by one must not overflow.
  if (offset > 0 ? base > INT64_MAX - offset : base + offset < 0) return -1;
  view->position = base + offset;
  return view->position;
}

sf_count_t ViewRead(void* buffer, sf_count_t count, void* user) {
  View* view = static_cast<View*>(user);
  sf_count_t done = 0;
  while (done < count && view->position < view->size) {
    const ssize_t n = pread(view->fd, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done),
                            view->start + view->position);
    if (n <= 0) break;
    done += n;
    view->position += n;
  }
  return done;
}

sf_count_t ViewTell(void* user) { return static_cast<View*>(user)->position; }

// True for a length that a writer of a stream puts in the header when it
// cannot know the length (it cannot seek back to fix it).
bool IsPlaceholder(int major, sf_count_t frames, sf_count_t frameBytes) {
  const auto filling = [frameBytes](sf_count_t bytes) { return bytes / frameBytes; };
  switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
      return frames == filling(0x7FFFF000) || frames == filling(0xFFFFFFFF);
    case SF_FORMAT_AIFF:
      // The sample frames that fill 0x7F000000 bytes, or a chunk size of all ones.
      return frames == filling(0x7F000000) || frames == filling(0xFFFFFFFF - 8) || frames == 0xFFFFFFFF;
    default:
      return false;
  }
}

// Containers whose length libsndfile reads from the header, and clamps to the
// file's size; or that keep no length (EndsWithTheFile). Readers of other containers scan up to the file's size, which
// through the view would take days: they get no second reading.
bool ViewIsRead(int major) {
  switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_CAF:
    case SF_FORMAT_MAT4:
    case SF_FORMAT_PAF:
    case SF_FORMAT_PVF:
    case SF_FORMAT_IRCAM:
      return true;
    default:
      return false;
  }
}

// Containers whose headers keep no length: the samples end with the file.
bool EndsWithTheFile(int major) { return major == SF_FORMAT_PAF || major == SF_FORMAT_PVF || major == SF_FORMAT_IRCAM; }

sf_count_t FrameBytes(const SF_INFO& info) {
  return static_cast<sf_count_t>(info.channels) * ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? 2 : 4);
}

}  // namespace

AnnouncedLength AnnouncedLengthOf(int fd, bool regular, off_t start, const SF_INFO& info) {
  AnnouncedLength announced;
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const sf_count_t frameBytes = FrameBytes(info);
  // A stream's header says only what libsndfile read from it.
  sf_count_t frames = info.frames;
  struct stat status;
  if (regular && fstat(fd, &status) == 0 && status.st_size >= start) {
    View view{fd, start, static_cast<sf_count_t>(status.st_size - start), 0};
    const HeaderBytes header{view.size, [&view](sf_count_t offset, void* buffer, std::size_t count) {
                               return offset >= 0 && offset + static_cast<sf_count_t>(count) <= view.size &&
                                      pread(view.fd, buffer, count, view.start + offset) ==
                                          static_cast<ssize_t>(count);
                             }};
    const sf_count_t inHeader = FramesInHeader(major, header, info);
    if (inHeader >= 0) {
      frames = inHeader;
    } else if (ViewIsRead(major)) {
      SF_VIRTUAL_IO io{ViewLength, ViewSeek, ViewRead, nullptr, ViewTell};
      SF_INFO probeInfo{};
      SNDFILE* probe = sf_open_virtual(&io, SFM_READ, &probeInfo, &view);
      if (probe == nullptr) return announced;
      frames = probeInfo.frames;
      // Seeking to the first frame leaves the view where the samples start.
      if (EndsWithTheFile(major) && sf_seek(probe, 0, SEEK_SET) == 0 && view.position <= view.size) {
        announced.lastFrameCut = (view.size - view.position) % frameBytes != 0;
      }
      sf_close(probe);
    }
  }
  // A length that reaches into the view's invented bytes was not announced.
  if (frames >= kViewExtra / frameBytes || IsPlaceholder(major, frames, frameBytes)) frames = kUntilTheEnd;
  announced.frames = frames;
  return announced;
}

}  // namespace orbo
