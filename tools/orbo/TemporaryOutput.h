// An output file that appears whole or not at all: written under a
// temporary name beside its final path and renamed to it on success only,
// so that a failure or an interrupt leaves an existing file untouched.
#ifndef ORBO_TEMPORARYOUTPUT_H
#define ORBO_TEMPORARYOUTPUT_H

#include <string>

namespace orbo {

class TemporaryOutput {
 public:
  TemporaryOutput() = default;
  // Removes the temporary file unless it was committed.
  ~TemporaryOutput();
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  // Creates the temporary file beside path (beside the file that path links
  // to, for a symbolic link); a signal that ends orbo removes it. False with
  // a reason in error on failure.
  bool Create(const std::string& path, std::string& error);

  // The temporary file's descriptor, open for reading and writing.
  int Descriptor() const { return m_fd; }

  // Tells that the descriptor was closed by someone else (libsndfile, when
  // it cannot open it): only the file is left to remove.
  void DescriptorClosed() { m_fd = -1; }

  // Makes the written bytes durable, gives the file the mode of the file it
  // replaces (or that of a new file), and renames it to the final path.
  bool Commit(std::string& error);

 private:
  void Discard();

  std::string m_final;
  std::string m_temporary;
  int m_fd = -1;
};

}  // namespace orbo

#endif
