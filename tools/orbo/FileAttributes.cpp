// Attributes are copied in the order that keeps each one: the owner first
// (fchown clears set-id bits and file capabilities), the extended
// attributes next (an ACL sets the group bits to its mask), the mode last.
#include "FileAttributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace orbo {
namespace {

// The names of the extended attributes of fd that this process may see.
bool AttributeNames(int fd, std::vector<std::string>& names) {
  std::vector<char> list;
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // none on a file system without them
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // grown since it was measured: measure again
  }
  for (std::size_t at = 0; at < list.size();) {
    const std::string name(list.data() + at);
    at += name.size() + 1;
    if (!name.empty()) names.push_back(name);
  }
  return true;
}

bool AttributeValue(int fd, const std::string& name, std::vector<char>& value) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

bool GiveExtendedAttributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (!AttributeNames(from, wanted) || !AttributeNames(to, present)) return false;
  // A new file may have come with attributes of its own (an ACL from its
  // folder's default ACL): they are not the old file's.
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  std::vector<char> value;
  std::vector<char> existing;
  for (const std::string& name : wanted) {
    if (!AttributeValue(from, name, value)) return false;
    if (AttributeValue(to, name, existing) && existing == value) continue;
    if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

}  // namespace

bool GiveAttributesOf(int from, const struct stat& fromStatus, int to) {
  struct stat toStatus;
  if (fstat(to, &toStatus) != 0) return false;
  if ((toStatus.st_uid != fromStatus.st_uid || toStatus.st_gid != fromStatus.st_gid) &&
      fchown(to, fromStatus.st_uid, fromStatus.st_gid) != 0) {
    return false;
  }
  if (!GiveExtendedAttributes(from, to)) return false;
  if (fchmod(to, fromStatus.st_mode & 07777) != 0) return false;
  // The system may drop a set-group-ID bit that the caller may not set.
  if (fstat(to, &toStatus) != 0) return false;
  return toStatus.st_uid == fromStatus.st_uid && toStatus.st_gid == fromStatus.st_gid &&
         (toStatus.st_mode & 07777) == (fromStatus.st_mode & 07777);
}

}  // namespace orbo
