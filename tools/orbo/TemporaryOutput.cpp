// The temporary file of an output, and its rename into place.
#include "TemporaryOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Interrupts.h"

namespace orbo {

// A non-empty m_temporary means that a temporary file still exists and must be removed. Create
// settles the final path, makes the file and registers its name for removal by a signal; the
// caller then writes through the descriptor and calls Commit. A successful Commit clears the name,
// so Discard has nothing left to do, while after a failure it closes and unlinks.
TemporaryOutput::~TemporaryOutput() { Discard(); }

void TemporaryOutput::Discard() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_temporary.empty()) {
    unlink(m_temporary.c_str());
    RemoveOnInterrupt(nullptr);
    m_temporary.clear();
  }
}

bool TemporaryOutput::Create(const std::string& path, std::string& error) {
  m_final = path;
  // Replacing a symbolic link by a file would cut the link: write where it points.
  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) m_final = resolved;
  }
  struct stat existing;
  // Without this test the rename would fail only in Commit, after all the output had been written.
  if (stat(m_final.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  const std::size_t slash = m_final.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : m_final.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? m_final : m_final.substr(slash + 1);
  // For "/tmp/a.wav" this gives "/tmp/.a.wav.orbo-XXXXXX". Staying in the same folder lets rename
  // replace the file in one step.
  std::string pattern = folder + "." + name + ".orbo-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  InstallInterruptCleanup();
  // No signal between the file's creation and the handler knowing its name.
  InterruptsHeld held;
  // The X's are overwritten in place, hence the writable, terminated buffer.
  m_fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (m_fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  m_temporary = buffer.data();
  RemoveOnInterrupt(m_temporary.c_str());
  return true;
}

bool TemporaryOutput::Commit(std::string& error) {
  mode_t mode = 0;
  struct stat existing;
  if (stat(m_final.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    // umask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // Syncing before the rename keeps the final name from pointing at data not yet on disk.
  if (fchmod(m_fd, mode) != 0 || fsync(m_fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  const int closed = close(m_fd);
  // Cleared even if close failed, so that Discard doesn't close the same number again.
  m_fd = -1;
  if (closed != 0 || rename(m_temporary.c_str(), m_final.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  RemoveOnInterrupt(nullptr);
  m_temporary.clear();
  return true;
}

}  // namespace orbo
