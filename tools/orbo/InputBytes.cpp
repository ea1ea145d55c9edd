// Maps regular files and reads pipes and terminals into memory.
#include "InputBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace orbo {
namespace {

// Open chooses between two stores by file type: a regular file is mapped, and anything else is
// copied into m_buffer by ReadStream. Both paths stop at the limit and set m_truncated when more
// was there. Data and Size hide the choice from the caller, and the destructor releases whatever
// Open had acquired, also after a failure.
const unsigned char kNoBytes[1] = {0};

}  // namespace

InputBytes::~InputBytes() {
  if (m_pMap != nullptr) munmap(m_pMap, m_size);
  if (m_fd > STDIN_FILENO) close(m_fd);
}

const unsigned char* InputBytes::Data() const {
  if (m_pMap != nullptr) return static_cast<const unsigned char*>(m_pMap);
  // An empty vector may give a null data(), so a real address stands in for it.
  return m_buffer.empty() ? kNoBytes : m_buffer.data();
}

bool InputBytes::Open(const std::string& path, uint64_t limit, std::string& error) {
  if (path == "-") {
    m_fd = STDIN_FILENO;
  } else {
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
      error = std::strerror(errno);
      return false;
    }
  }
  struct stat info;
  if (fstat(m_fd, &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "Is a directory";
    return false;
  }
  if (!S_ISREG(info.st_mode)) return ReadStream(m_fd, limit, error);

  const auto fileSize = static_cast<uint64_t>(info.st_size);
  m_truncated = fileSize > limit;
  // With a limit of 4, a file of 10 bytes is truncated and only 4 bytes are mapped.
  const uint64_t wanted = m_truncated ? limit : fileSize;
  if (wanted > std::numeric_limits<std::size_t>::max()) {
    error = "File too large to map on this machine";
    return false;
  }
  // mmap refuses a length of zero; with m_pMap left null, Data falls back to kNoBytes.
  if (wanted == 0) return true;
  void* map = mmap(nullptr, static_cast<std::size_t>(wanted), PROT_READ, MAP_PRIVATE, m_fd, 0);
  if (map == MAP_FAILED) {
    error = std::strerror(errno);
    return false;
  }
  m_pMap = map;
  m_size = static_cast<std::size_t>(wanted);
  // This is only a hint to the kernel, so its result doesn't matter.
  madvise(m_pMap, m_size, MADV_SEQUENTIAL);
  return true;
}

bool InputBytes::ReadStream(int fd, uint64_t limit, std::string& error) {
  unsigned char chunk[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    // The buffer never grows past limit, so this can't wrap. With a limit of 100000 and full
    // chunks of 65536, the second pass has room for 34464 bytes and keeps just those.
    const uint64_t room = limit - m_buffer.size();
    const auto got = static_cast<uint64_t>(n);
    // An input of exactly limit bytes isn't truncated: the next read gives 0 and ends the loop.
    if (got > room) {
      // Past the limit nothing more is kept, so reading stops here.
      m_buffer.insert(m_buffer.end(), chunk, chunk + room);
      m_truncated = true;
      break;
    }
    m_buffer.insert(m_buffer.end(), chunk, chunk + n);
  }
  m_size = m_buffer.size();
  return true;
}

}  // namespace orbo
