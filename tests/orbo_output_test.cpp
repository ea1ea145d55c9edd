// Tests of how orbo convert puts its result at OUT. An existing OUT stays
// the file it was, as cp and the shell's > keep it: who may write it, its
// owner, group, mode, ACL and extended attributes, its other names, a mount
// on it, where its links point. Every way of writing gives the bytes of a
// conversion into a new file, and leaves no temporary file behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "orbo/AudioFiles.h"
#include "orbo/OrboCliFixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace orbotest;

struct stat StatusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// The names in a folder.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// The extended attributes of a file, names with values, in the order listed.
std::vector<std::pair<std::string, std::string>> ExtendedAttributes(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<char> names(65536);
  const ssize_t length = listxattr(path.c_str(), names.data(), names.size());
  EXPECT_GE(length, 0) << path << ": " << std::strerror(errno);
  for (ssize_t at = 0; at < length;) {
    const std::string name(names.data() + at);
    at += static_cast<ssize_t>(name.size()) + 1;
    std::vector<char> value(65536);
    const ssize_t size = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    EXPECT_GE(size, 0) << name;
    attributes.emplace_back(name, std::string(value.data(), static_cast<std::size_t>(size > 0 ? size : 0)));
  }
  std::sort(attributes.begin(), attributes.end());
  return attributes;
}

// An access ACL as the kernel stores it in system.posix_acl_access: a
// version, then (tag, permissions, id) entries sorted by tag.
std::string AccessAcl(uint32_t namedUser, uint16_t namedUserPermissions, uint16_t mask) {
  std::string acl;
  const auto put = [&acl](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.push_back(static_cast<char>(value >> (8 * i)));
  };
  constexpr uint32_t kNoId = 0xFFFFFFFFu;
  put(2, 4);
  const struct {
    uint16_t tag;
    uint16_t permissions;
    uint32_t id;
  } entries[] = {{0x01, 6, kNoId},  // the owner: rw-
                 {0x02, namedUserPermissions, namedUser},
                 {0x04, 0, kNoId},  // the owning group: ---
                 {0x10, mask, kNoId},
                 {0x20, 0, kNoId}};  // others: ---
  for (const auto& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return acl;
}

// Mounts of this test process end with it, and never show outside it.
bool InPrivateMountNamespace(std::string& whyNot) {
  static int state = 0;  // 0 not tried, 1 entered, 2 impossible
  static std::string reason;
  if (state == 0) {
    if (geteuid() != 0) {
      reason = "mounting needs root";
    } else if (unshare(CLONE_NEWNS) != 0) {
      reason = std::string("no mount namespace of its own: ") + std::strerror(errno);
    } else if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) {
      reason = std::string("mounts cannot be made private: ") + std::strerror(errno);
    }
    state = reason.empty() ? 1 : 2;
  }
  whyNot = reason;
  return state == 1;
}

// Unmounts what a test mounted, whatever way the test ends.
struct MountedAt {
  fs::path where;
  ~MountedAt() {
    if (!where.empty()) umount2(where.c_str(), MNT_DETACH);
  }
};

class OrboOutput : public OrboCli {
 protected:
  void SetUp() override {
    OrboCli::SetUp();
    m_samples = WriteFloatWav(Path("in.wav"), 2, 6000);
    // What orbo writes for in.wav as a new file: the bytes every other way
    // of writing OUT must give.
    const RunResult reference = Run({"convert", "-q", "in.wav", "reference.wav"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_EQ(ReadWav<int16_t>(Path("reference.wav"), SF_FORMAT_PCM_16), LibraryShorts(m_samples, 1.0f));
    m_expected = ReadFile(Path("reference.wav"));
    fs::remove(Path("reference.wav"));
  }

  RunResult Convert(const std::string& out, const RunSetup& setup = {}) const {
    return Run({"convert", "-q", Path("in.wav").string(), out}, setup);
  }

  // A folder for orbo's TMPDIR that anyone may write, to see that it stays empty.
  std::string PrivateTemporaryFolder() const {
    fs::create_directory(Path("tmp"));
    fs::permissions(Path("tmp"), fs::perms::all);
    return "TMPDIR=" + Path("tmp").string();
  }

  std::vector<float> m_samples;
  std::string m_expected;
};

TEST_F(OrboOutput, RefusesAnOutputThisUserMayNotWrite) {
  std::string whyNot;
  if (!OpenToUnprivilegedRuns(whyNot)) GTEST_SKIP() << whyNot;
  // A folder anyone may write: only the file's own mode stands in the way.
  fs::permissions(m_dir, fs::perms::all);
  struct Case {
    const char* name;
    bool ofTheUserWhoRuns;  // else of the user running the tests (root, in CI)
  };
  for (const Case& c : {Case{"take1.wav", false}, Case{"mine.wav", true}}) {
    WriteFile(Path(c.name), "the only copy");
    if (c.ofTheUserWhoRuns) {
      ASSERT_EQ(chown(Path(c.name).c_str(), UnprivilegedUid(), UnprivilegedGid()), 0);
    }
    fs::permissions(Path(c.name), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const struct stat before = StatusOf(Path(c.name));
    RunSetup unprivileged;
    unprivileged.unprivileged = true;
    const RunResult result = Convert(c.name, unprivileged);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_THAT(result.err, HasSubstr(std::string("orbo convert: ") + c.name + ": Permission denied")) << c.name;
    EXPECT_EQ(ReadFile(Path(c.name)), "the only copy") << c.name;
    const struct stat after = StatusOf(Path(c.name));
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
  }
  EXPECT_THAT(OtherEntries({"in.wav", "take1.wav", "mine.wav"}), IsEmpty());
}

TEST_F(OrboOutput, WritesAFileThisUserMayWriteButNotOwnInPlaceKeepingItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the file an owner other than the user who converts";
  std::string whyNot;
  if (!OpenToUnprivilegedRuns(whyNot)) GTEST_SKIP() << whyNot;
  // In a plain folder a rename would hand the file to that user; in a
  // sticky one (as /tmp is) it may not even rename over it.
  for (const fs::perms folderMode : {fs::perms::all, fs::perms::all | fs::perms::sticky_bit}) {
    const bool sticky = (folderMode & fs::perms::sticky_bit) != fs::perms::none;
    const fs::path folder = Path(sticky ? "sticky" : "shared");
    fs::create_directory(folder);
    fs::permissions(folder, folderMode);
    const fs::path out = folder / "take2.wav";
    WriteFile(out, "root's take");
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    const struct stat before = StatusOf(out);
    RunSetup unprivileged;
    unprivileged.unprivileged = true;
    unprivileged.environment = {PrivateTemporaryFolder()};
    const RunResult result = Convert(out.string(), unprivileged);
    EXPECT_EQ(result.status, 0) << folder << ": " << result.err;
    EXPECT_EQ(ReadFile(out), m_expected) << folder;
    const struct stat after = StatusOf(out);
    EXPECT_EQ(after.st_ino, before.st_ino) << folder;
    EXPECT_EQ(after.st_uid, 0u) << folder;
    EXPECT_EQ(after.st_gid, before.st_gid) << folder;
    EXPECT_EQ(after.st_mode, before.st_mode) << folder;
    EXPECT_THAT(NamesIn(folder), ::testing::ElementsAre("take2.wav"));
    EXPECT_TRUE(fs::is_empty(Path("tmp"))) << folder;
  }
}

TEST_F(OrboOutput, KeepsTheOwnerGroupModeAclAndExtendedAttributesOfTheFileItReplaces) {
  WriteFile(Path("take3.wav"), "another user's take");
  fs::permissions(Path("take3.wav"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // One more user may read it; its owning group may not, whatever the mask says.
  const std::string acl = AccessAcl(65533, 4, 4);
  if (setxattr(Path("take3.wav").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no ACLs in " << m_dir << ": " << std::strerror(errno);
  }
  if (setxattr(Path("take3.wav").c_str(), "user.take", "3", 1, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes in " << m_dir << ": " << std::strerror(errno);
  }
  // Run as root (in CI), orbo may and must give the file back to its owner.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(Path("take3.wav").c_str(), kUnprivilegedId, kUnprivilegedId), 0);
  }
  const struct stat before = StatusOf(Path("take3.wav"));
  const auto attributesBefore = ExtendedAttributes(Path("take3.wav"));
  ASSERT_EQ(attributesBefore.size(), 2u);

  const RunResult result = Convert("take3.wav");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(Path("take3.wav")), m_expected);
  const struct stat after = StatusOf(Path("take3.wav"));
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(ExtendedAttributes(Path("take3.wav")), attributesBefore);
  EXPECT_THAT(OtherEntries({"in.wav", "take3.wav"}), IsEmpty());
}

TEST_F(OrboOutput, GivesANewFileNoAttributesButThoseOfItsFolder) {
  // A new file takes the folder's default ACL, as any file made there does.
  fs::create_directory(Path("shared"));
  std::string acl = AccessAcl(65533, 6, 6);
  if (setxattr(Path("shared").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no ACLs in " << m_dir << ": " << std::strerror(errno);
  }
  const RunResult result = Convert("shared/new.wav");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(Path("shared/new.wav")), m_expected);
  const auto attributes = ExtendedAttributes(Path("shared/new.wav"));
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_EQ(attributes[0].first, "system.posix_acl_access");
  // The default ACL's entries, the mask limited by the mode a new file is made with (0666).
  EXPECT_EQ(attributes[0].second, acl);
}

TEST_F(OrboOutput, UpdatesEveryNameOfAHardLinkedOutput) {
  WriteFile(Path("a.wav"), "the old take");
  fs::create_hard_link(Path("a.wav"), Path("b.wav"));
  const struct stat before = StatusOf(Path("a.wav"));
  const RunResult result = Convert("a.wav");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(Path("a.wav")), m_expected);
  EXPECT_EQ(ReadFile(Path("b.wav")), m_expected);
  EXPECT_EQ(StatusOf(Path("a.wav")).st_ino, before.st_ino);
  EXPECT_EQ(StatusOf(Path("b.wav")).st_nlink, 2u);
  EXPECT_THAT(OtherEntries({"in.wav", "a.wav", "b.wav"}), IsEmpty());
}

TEST_F(OrboOutput, WritesThroughSymbolicLinksDanglingOrNotAndFailsOnALoop) {
  fs::create_directory(Path("sub"));
  struct Case {
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    const char* out;
    const char* written;  // the file that gets the result
  };
  const Case cases[] = {
      {{{"dangling.wav", "target.wav"}}, "dangling.wav", "target.wav"},
      // A relative target is taken from the link's folder, not the working one.
      {{{"sub/up.wav", "../made.wav"}}, "sub/up.wav", "made.wav"},
      {{{"chain1.wav", "chain2.wav"}, {"chain2.wav", "sub/end.wav"}}, "chain1.wav", "sub/end.wav"},
      {{{"absolute.wav", Path("far.wav").string()}}, "absolute.wav", "far.wav"},
      {{{"live-link.wav", "live.wav"}}, "live-link.wav", "live.wav"},
  };
  WriteFile(Path("live.wav"), "the old take");
  std::vector<std::string> known = {"in.wav", "sub", "live.wav"};
  for (const Case& c : cases) {
    for (const auto& [name, target] : c.links) {
      fs::create_symlink(target, Path(name));
      known.push_back(name);
    }
    const RunResult result = Convert(c.out);
    EXPECT_EQ(result.status, 0) << c.out << ": " << result.err;
    EXPECT_EQ(ReadFile(Path(c.written)), m_expected) << c.out;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path(c.written)))) << c.written;
    for (const auto& [name, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(Path(name))) << name;
      EXPECT_EQ(fs::read_symlink(Path(name)).string(), target) << name;
    }
    known.push_back(fs::path(c.written).begin()->string());
  }
  EXPECT_THAT(OtherEntries(known), IsEmpty());

  // A loop, of two links or of one, names nothing to write: as open() does.
  fs::create_symlink("loop2.wav", Path("loop1.wav"));
  fs::create_symlink("loop1.wav", Path("loop2.wav"));
  fs::create_symlink("self.wav", Path("self.wav"));
  known.insert(known.end(), {"loop1.wav", "loop2.wav", "self.wav"});
  for (const char* out : {"loop1.wav", "self.wav"}) {
    const RunResult result = Convert(out);
    EXPECT_EQ(result.status, 1) << out;
    EXPECT_THAT(result.err, HasSubstr(std::string("orbo convert: ") + out + ": Too many levels of symbolic links"));
    EXPECT_TRUE(fs::is_symlink(Path(out))) << out;
  }
  EXPECT_EQ(fs::read_symlink(Path("loop1.wav")), "loop2.wav");
  EXPECT_THAT(OtherEntries(known), IsEmpty());
}

TEST_F(OrboOutput, WritesInPlaceInAFolderThisUserMayNotWrite) {
  std::string whyNot;
  if (!OpenToUnprivilegedRuns(whyNot)) GTEST_SKIP() << whyNot;
  const fs::path folder = Path("locked");
  fs::create_directory(folder);
  WriteFile(folder / "out.wav", "the old take");
  ASSERT_EQ(chown((folder / "out.wav").c_str(), UnprivilegedUid(), UnprivilegedGid()), 0);
  // The user who converts may write the file, not the folder.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  if (geteuid() != 0) fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
  const struct stat before = StatusOf(folder / "out.wav");
  RunSetup unprivileged;
  unprivileged.unprivileged = true;
  unprivileged.environment = {PrivateTemporaryFolder()};
  const RunResult result = Convert("locked/out.wav", unprivileged);
  // Where the folder forbids a new file, orbo makes none.
  const RunResult fresh = Convert("locked/new.wav", unprivileged);
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(folder / "out.wav"), m_expected);
  EXPECT_EQ(StatusOf(folder / "out.wav").st_ino, before.st_ino);
  EXPECT_THAT(NamesIn(folder), ::testing::ElementsAre("out.wav"));
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
  EXPECT_EQ(fresh.status, 1);
  EXPECT_THAT(fresh.err, HasSubstr("orbo convert: locked/new.wav: Permission denied"));
}

TEST_F(OrboOutput, WritesABindMountedOutputInPlace) {
  std::string whyNot;
  if (!InPrivateMountNamespace(whyNot)) GTEST_SKIP() << whyNot;
  WriteFile(Path("real.wav"), "the file mounted");
  WriteFile(Path("mounted.wav"), "the file mounted over");
  MountedAt mounted;
  ASSERT_EQ(mount(Path("real.wav").c_str(), Path("mounted.wav").c_str(), "none", MS_BIND, nullptr), 0)
      << std::strerror(errno);
  mounted.where = Path("mounted.wav");
  const RunResult result = Convert("mounted.wav");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(Path("mounted.wav")), m_expected);
  EXPECT_THAT(OtherEntries({"in.wav", "real.wav", "mounted.wav"}), IsEmpty());
  ASSERT_EQ(umount2(Path("mounted.wav").c_str(), 0), 0);
  mounted.where.clear();
  // The mount's source got the result; the file under the mount point did not.
  EXPECT_EQ(ReadFile(Path("real.wav")), m_expected);
  EXPECT_EQ(ReadFile(Path("mounted.wav")), "the file mounted over");
}

TEST_F(OrboOutput, WritesInPlaceOnAFileSystemWithoutAFreeInode) {
  std::string whyNot;
  if (!InPrivateMountNamespace(whyNot)) GTEST_SKIP() << whyNot;
  const fs::path full = Path("full");
  fs::create_directory(full);
  MountedAt mounted;
  ASSERT_EQ(mount("tmpfs", full.c_str(), "tmpfs", 0, "nr_inodes=16,size=4m"), 0) << std::strerror(errno);
  mounted.where = full;
  WriteFile(full / "out.wav", "the old take");
  // Every inode left taken by an empty file.
  for (int i = 0;; ++i) {
    ASSERT_LT(i, 16);
    const int fd = open((full / ("fill" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
      ASSERT_EQ(errno, ENOSPC);
      break;
    }
    close(fd);
  }
  RunSetup setup;
  setup.environment = {PrivateTemporaryFolder()};
  const RunResult result = Convert("full/out.wav", setup);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(full / "out.wav"), m_expected);
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
  // A new file there needs an inode of its own.
  const RunResult fresh = Convert("full/new.wav", setup);
  EXPECT_EQ(fresh.status, 1);
  EXPECT_THAT(fresh.err, HasSubstr("orbo convert: full/new.wav: No space left on device"));
  EXPECT_FALSE(fs::exists(full / "new.wav"));
}

}  // namespace
