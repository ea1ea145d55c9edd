// The bytes of an input file or of standard input, memory-mapped where the
// input is a regular file, so that large files cost no copy.
#ifndef ORBO_INPUTBYTES_H
#define ORBO_INPUTBYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orbo {

// A read-only view of at most a given number of leading bytes of an input.
class InputBytes {
 public:
  InputBytes() = default;
  // Unmaps the view and closes the file.
  ~InputBytes();
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;

  // Opens path ("-" is standard input) and makes up to limit leading bytes
  // readable. On failure gives false and a reason (such as "Is a directory")
  // in error.
  bool Open(const std::string& path, uint64_t limit, std::string& error);

  // The first byte; valid also when Size() is 0.
  const unsigned char* Data() const;
  // The number of readable bytes, at most the limit.
  std::size_t Size() const { return m_size; }
  // True when the input holds more than the limit.
  bool Truncated() const { return m_truncated; }

 private:
  bool ReadStream(int fd, uint64_t limit, std::string& error);

  int m_fd = -1;
  void* m_pMap = nullptr;
  std::size_t m_size = 0;
  bool m_truncated = false;
  std::vector<unsigned char> m_buffer;
};

}  // namespace orbo

#endif
