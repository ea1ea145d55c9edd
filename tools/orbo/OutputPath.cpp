// Symbolic links followed by hand, since realpath() gives up on a dangling one.
#include "OutputPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orbo {
namespace {

// As many links as Linux follows in one path before it says ELOOP.
constexpr int kMaxLinks = 40;

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ResolveOutputPath(const std::string& path, std::string& resolved, std::string& error) {
  resolved = path;
  for (int links = 0;; ++links) {
    struct stat status;
    // A missing file (or folder on the way) is for the caller to create or report.
    if (lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    if (links == kMaxLinks) {
      error = std::strerror(ELOOP);
      return false;
    }
    std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    const ssize_t length = readlink(resolved.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
      error = std::strerror(length < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    if (length == 0) {
      error = std::strerror(ENOENT);  // no system makes such a link, but a network file system may show one
      return false;
    }
    const std::string next(target.data(), static_cast<std::size_t>(length));
    resolved = next.front() == '/' ? next : FolderOf(resolved) + next;
  }
}

}  // namespace orbo
