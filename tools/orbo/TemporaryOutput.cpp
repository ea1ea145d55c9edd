// The temporary file of an output, and how it takes the output's place.
#include "TemporaryOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FileAttributes.h"
#include "Interrupts.h"
#include "OutputPath.h"

namespace orbo {
namespace {

// Bytes per step of a copy in place.
constexpr std::size_t kCopyBlock = std::size_t{64} << 10;

std::string ErrorText(int error) { return std::strerror(error); }

// linkat() gives an unnamed file a name through its /proc/self/fd entry;
// without /proc the temporary file must have a name from the start.
bool CanNameUnnamedFiles() { return access("/proc/self/fd", X_OK) == 0; }

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Where a temporary file goes that cannot go beside the output.
std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != 0 ? std::string(folder) + "/" : std::string("/tmp/");
}

// The failures to create a file in the output's folder that writing over
// the output in place gets round: no right to add a name there, no free
// inode, no quota left.
bool InPlaceGetsRound(int error) {
  return error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT || error == EROFS;
}

// True when fd is a mount point (a file bind-mounted over another): a
// rename onto it fails, and would not reach the file mounted there.
bool IsMountRoot(int fd, const std::string& folder) {
  struct statx file {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &file) == 0 &&
      (file.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (file.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  struct stat self;
  struct stat parent;
  return fstat(fd, &self) == 0 && stat(folder.c_str(), &parent) == 0 && self.st_dev != parent.st_dev;
}

// The mode of a new file, as open(O_CREAT, 0666) would give it.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// A non-empty m_temporary means that a temporary file still exists and must be removed. Create
// settles the final path, makes the file and registers its name for removal by a signal; the
// caller then writes through the descriptor and calls Commit. A successful Commit clears the name,
// so Discard has nothing left to do, while after a failure it closes and unlinks.
TemporaryOutput::~TemporaryOutput() { Discard(); }

void TemporaryOutput::Discard() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_named.empty()) {
    unlink(m_named.c_str());
    RemoveOnInterrupt(nullptr);
    m_named.clear();
  }
  if (m_existing >= 0) close(m_existing);
  m_existing = -1;
}

bool TemporaryOutput::Create(const std::string& path, std::string& error) {
  if (!ResolveOutputPath(path, m_final, error)) return false;
  m_folder = FolderOf(m_final);
  if (m_folder.empty()) m_folder = "./";
  InstallInterruptCleanup();
  struct stat existing;
  if (stat(m_final.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      error = ErrorText(EISDIR);
      return false;
    }
    // Refused as the shell's > refuses it: a file this user may not write
    // (the permission bits, its ACL, a read-only mount, an immutable file).
    m_existing = open(m_final.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_existing < 0 || fstat(m_existing, &m_existingStatus) != 0) {
      error = ErrorText(errno);
      return false;
    }
    // A rename would give one name of several a new file, or fail on a mount.
    m_inPlace = m_existingStatus.st_nlink > 1 || IsMountRoot(m_existing, m_folder);
  } else if (errno != ENOENT) {
    error = ErrorText(errno);
    return false;
  }
  if (CreateIn(m_folder, !m_inPlace)) return true;
  const int besideError = errno;
  if (m_existing < 0 || !InPlaceGetsRound(besideError)) {
    error = ErrorText(besideError);
    return false;
  }
  const std::string elsewhere = TemporaryFolder();
  if (!CreateIn(elsewhere, false)) {
    error = "no temporary file can be made beside it (" + ErrorText(besideError) + ") nor in " + elsewhere + " (" +
            ErrorText(errno) + ")";
    return false;
  }
  m_inPlace = true;
  return true;
}

bool TemporaryOutput::CreateIn(const std::string& folder, bool toBeNamed) {
  // No signal between a named file's creation and the handler knowing its name.
  InterruptsHeld held;
  if (!toBeNamed || CanNameUnnamedFiles()) {
    m_fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_fd >= 0) return true;
    // Only a file system without unnamed files is worth a second try.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
  const std::string pattern = folder + "." + NameOf(m_final) + ".orbo-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  m_fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (m_fd < 0) return false;
  m_named = buffer.data();
  RemoveOnInterrupt(m_named.c_str());
  return true;
}

bool TemporaryOutput::Commit(std::string& error) {
  if (!m_inPlace && m_existing >= 0 && !GiveAttributesOf(m_existing, m_existingStatus, m_fd)) m_inPlace = true;
  if (!m_inPlace) {
    // An unnamed file got its mode, ACL included, as any new file does.
    if (m_existing < 0 && !m_named.empty() && fchmod(m_fd, NewFileMode()) != 0) {
      error = ErrorText(errno);
      return false;
    }
    if (fsync(m_fd) != 0) {
      error = ErrorText(errno);
      return false;
    }
    if (ReplaceByRename(error)) return SyncFolder(error);
    // A rename that a mount or a sticky folder forbids: in place after all.
    if (m_existing < 0 || (errno != EBUSY && errno != EPERM && errno != EXDEV)) return false;
    m_inPlace = true;
  }
  return CopyInPlace(error);
}

bool TemporaryOutput::ReplaceByRename(std::string& error) {
  if (m_named.empty()) {
    // A new file gets its name at once; linkat() never replaces a file.
    if (m_existing < 0) {
      if (linkat(AT_FDCWD, DescriptorPath(m_fd).c_str(), AT_FDCWD, m_final.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
      }
      if (errno != EEXIST) {
        error = ErrorText(errno);
        return false;
      }
    }
    std::string hidden;
    if (!LinkUnderHiddenName(hidden)) {
      error = ErrorText(errno);
      return false;
    }
  }
  if (rename(m_named.c_str(), m_final.c_str()) != 0) {
    const int failure = errno;
    error = ErrorText(failure);
    errno = failure;
    return false;
  }
  RemoveOnInterrupt(nullptr);
  m_named.clear();
  return true;
}

bool TemporaryOutput::LinkUnderHiddenName(std::string& hidden) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    hidden = m_folder + "." + NameOf(m_final) + ".orbo-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    InterruptsHeld held;
    if (linkat(AT_FDCWD, DescriptorPath(m_fd).c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      m_named = hidden;
      RemoveOnInterrupt(m_named.c_str());
      return true;
    }
    // A name left by a process of the same number that was killed: the next one.
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool TemporaryOutput::CopyInPlace(std::string& error) {
  // Old or new, never part of each, as far as a catchable signal goes.
  InterruptsHeld held;
  struct stat result;
  if (fstat(m_fd, &result) != 0) {
    error = ErrorText(errno);
    return false;
  }
  const off_t size = result.st_size;
  // Room for all of it first: a full disk then fails before the old bytes change.
  if (size > 0 && fallocate(m_existing, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    error = ErrorText(errno);
    return false;
  }
  const auto failed = [this, &error](int reason) {
    error = ErrorText(reason);
    if (m_outputChanged) error += ", after part of the new contents were written over the old in place";
    return false;
  };
  std::vector<char> block(kCopyBlock);
  for (off_t at = 0; at < size;) {
    const ssize_t got = pread(m_fd, block.data(), block.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return failed(got < 0 ? errno : EIO);
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = pwrite(m_existing, block.data() + put, static_cast<std::size_t>(got - put), at + put);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failed(errno);
      m_outputChanged = true;
      put += n;
    }
    at += got;
  }
  m_outputChanged = true;
  if (ftruncate(m_existing, size) != 0 || fsync(m_existing) != 0) return failed(errno);
  return true;
}

bool TemporaryOutput::SyncFolder(std::string& error) {
  // Without the right to read the folder it cannot be opened to be synced:
  // the rename stands as the system keeps it.
  const int folder = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return true;
  const bool synced = fsync(folder) == 0 || errno == EINVAL || errno == EROFS;
  const int reason = errno;
  close(folder);
  if (synced) return true;
  m_outputChanged = true;
  error = "written, but its folder could not be synced: " + ErrorText(reason);
  return false;
}

}  // namespace orbo
