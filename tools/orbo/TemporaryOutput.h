// An output file that appears whole or not at all. The result is written to
// a temporary file first: an unnamed one (O_TMPFILE) where the system has
// them, so that not even SIGKILL leaves it behind, else a hidden one that a
// signal removes. On success it replaces the output by a rename, when the
// new file can be all that the old one was: same owner, group, mode, ACL and
// extended attributes, one name, no mount on it. Otherwise (more hard links,
// a bind mount, an owner this user cannot give, a folder this user may not
// write or without a free inode for the temporary file) the finished result
// is copied over the existing file in place, as cp would write it.
#ifndef ORBO_TEMPORARYOUTPUT_H
#define ORBO_TEMPORARYOUTPUT_H

#include <sys/stat.h>

#include <string>

namespace orbo {

class TemporaryOutput {
 public:
  TemporaryOutput() = default;
  // Removes the temporary file unless it was committed.
  ~TemporaryOutput();
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  // Prepares to write path, through any symbolic links to the file they
  // name (created if missing): refuses an existing file that this user may
  // not write, and creates the temporary file. False with a reason in error
  // on failure (a loop of links, "Permission denied", ...).
  bool Create(const std::string& path, std::string& error);

  // The temporary file's descriptor, open for reading and writing.
  int Descriptor() const { return m_fd; }

  // Tells that the descriptor was closed by someone else (libsndfile, when
  // it cannot open it): only the file is left to remove.
  void DescriptorClosed() { m_fd = -1; }

  // Makes the written bytes durable and puts them at the final path: a
  // rename followed by a sync of the folder, or a copy in place. False with
  // a reason in error on failure.
  bool Commit(std::string& error);

  // After a failed Commit: whether the output was changed (a copy in place
  // that could not finish, or a rename whose folder could not be synced).
  bool OutputChanged() const { return m_outputChanged; }

 private:
  bool CreateIn(const std::string& folder, bool toBeNamed);
  bool ReplaceByRename(std::string& error);
  bool LinkUnderHiddenName(std::string& hidden);
  bool CopyInPlace(std::string& error);
  bool SyncFolder(std::string& error);
  void Discard();

  std::string m_final;           // the file written, symbolic links followed
  std::string m_folder;          // its folder, "./" for the working one
  std::string m_named;           // the temporary file's name, if it has one
  int m_fd = -1;                 // the temporary file
  int m_existing = -1;           // the file replaced, open for writing, if there is one
  struct stat m_existingStatus {};
  bool m_inPlace = false;        // the result is to be copied into m_existing
  bool m_outputChanged = false;
};

}  // namespace orbo

#endif
