// An input file or standard input, read with plain read() from wherever its
// descriptor stands, so that pipes, terminals, /proc and /sys files, devices
// and files that change while they are read all behave alike.
#ifndef ORBO_INPUTFILE_H
#define ORBO_INPUTFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace orbo {

// One input, read front to back in blocks of the caller's size.
class InputFile {
 public:
  InputFile() = default;
  // Closes the file (never standard input).
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens path ("-" is standard input, read from its current offset). On
  // failure gives false and a reason (such as "Is a directory") in error.
  bool Open(const std::string& path, std::string& error);

  // Reads up to size bytes into buffer, retrying after signals; gives the
  // number read (0 at the end), or -1 with a reason in error.
  long long Read(void* buffer, std::size_t size, std::string& error);

  // Reads until buffer is full or the input ends; gives the number read, or
  // -1 with a reason in error.
  long long ReadFull(void* buffer, std::size_t size, std::string& error);

  // Passes over up to count bytes: a seek where the input can seek, else
  // reads that are thrown away. Gives the number passed over (less at the
  // end of the input), or -1 with a reason in error.
  long long Skip(uint64_t count, std::string& error);

  // The number of zero bytes that the file system reports as a hole at the
  // current offset of a regular file, which is moved past them; 0 where
  // there is none, or where the file system cannot tell.
  uint64_t SkipHole();

 private:
  int m_fd = -1;
  bool m_regular = false;
};

}  // namespace orbo

#endif
