// Reading inputs block by block with read(), holes of sparse files included.
#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orbo {

InputFile::~InputFile() {
  if (m_fd > STDIN_FILENO) close(m_fd);
}

bool InputFile::Open(const std::string& path, std::string& error) {
  if (path == "-") {
    m_fd = STDIN_FILENO;
  } else {
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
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
    error = std::strerror(EISDIR);
    return false;
  }
  m_regular = S_ISREG(info.st_mode);
  return true;
}

long long InputFile::Read(void* buffer, std::size_t size, std::string& error) {
  for (;;) {
    const ssize_t n = read(m_fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    error = std::strerror(errno);
    return -1;
  }
}

long long InputFile::ReadFull(void* buffer, std::size_t size, std::string& error) {
  std::size_t done = 0;
  while (done < size) {
    const long long n = Read(static_cast<char*>(buffer) + done, size - done, error);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

long long InputFile::Skip(uint64_t count, std::string& error) {
  if (count == 0) return 0;
  if (m_regular) {
    // A seek can pass the end of the file: stop there, as reading would.
    const off_t here = lseek(m_fd, 0, SEEK_CUR);
    struct stat info;
    if (here >= 0 && fstat(m_fd, &info) == 0 && info.st_size > 0) {
      const auto left = static_cast<uint64_t>(info.st_size > here ? info.st_size - here : 0);
      const uint64_t step = count < left ? count : left;
      if (lseek(m_fd, static_cast<off_t>(step), SEEK_CUR) >= 0) return static_cast<long long>(step);
    }
    // A file whose size says nothing (/proc) is read like a pipe.
  }
  std::vector<char> scratch(1 << 16);
  uint64_t done = 0;
  while (done < count) {
    const uint64_t want = count - done < scratch.size() ? count - done : scratch.size();
    const long long n = Read(scratch.data(), static_cast<std::size_t>(want), error);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return static_cast<long long>(done);
}

uint64_t InputFile::SkipHole() {
#if defined(SEEK_HOLE) && defined(SEEK_DATA)
  if (!m_regular) return 0;
  const off_t here = lseek(m_fd, 0, SEEK_CUR);
  if (here < 0) return 0;
  const off_t hole = lseek(m_fd, here, SEEK_HOLE);
  if (hole != here) {
    // Data here (or no answer): put the offset back where it was.
    if (hole >= 0) lseek(m_fd, here, SEEK_SET);
    return 0;
  }
  const off_t data = lseek(m_fd, here, SEEK_DATA);
  if (data > here) return static_cast<uint64_t>(data - here);
  // No data after here: a hole that runs to the end of the file, or a file
  // whose size says nothing (/proc reports 0). Only a size that reaches past
  // here is a hole; anything else is left to read().
  lseek(m_fd, here, SEEK_SET);
  struct stat info;
  if (data < 0 && errno == ENXIO && fstat(m_fd, &info) == 0 && info.st_size > here) {
    lseek(m_fd, info.st_size, SEEK_SET);
    return static_cast<uint64_t>(info.st_size - here);
  }
  return 0;
#else
  return 0;
#endif
}

}  // namespace orbo
