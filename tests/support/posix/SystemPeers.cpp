// POSIX side of the test peers: iconv, and the program run again through
// the shell with its output piped back.
#include "tests/support/SystemPeers.h"

#include <iconv.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace orbotest {
namespace {

// The text in single quotes for the shell.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote closes the string, adds an
      // escaped quote and opens it again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

}  // namespace

bool SystemUtf8(const QVWCHAR* text, std::size_t length, std::string& utf8) {
  std::vector<char> in;
  in.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    const uint16_t unit = static_cast<uint16_t>(text[i]);
    // Low byte first whatever the host's byte order, to match the UTF-16LE named below: 0x20AC
    // goes in as AC 20.
    in.push_back(static_cast<char>(unit & 0xFF));
    in.push_back(static_cast<char>(unit >> 8));
  }
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // A code unit needs at most three bytes of UTF-8, so the conversion cannot run out of room.
  std::vector<char> out(length * 4 + 4);
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const bool done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  // The descriptor is closed by now on either outcome, and utf8 keeps its old content on failure.
  if (!done) return false;
  utf8.assign(out.data(), out.size() - outLeft);
  return true;
}

bool CLibraryPrintfIsC99() { return true; }

bool PlatformStrtoul32(const QVWCHAR* text, int base, uint32_t& value, std::size_t& consumed, bool& rangeError) {
  if (sizeof(unsigned long) != sizeof(uint32_t)) return false;
  std::string narrow;
  for (const QVWCHAR* p = text; *p != QVWCHAR(0); ++p) {
    // One char per code unit keeps consumed a count of code units. '@' is no digit in any base,
    // nor a sign or white space, so parsing stops there.
    narrow.push_back(static_cast<uint16_t>(*p) < 0x80 ? static_cast<char>(*p) : '@');
  }
  char* end = nullptr;
  // strtoul leaves errno alone on success, so an old ERANGE would otherwise be read as this
  // call's.
  errno = 0;
  value = static_cast<uint32_t>(std::strtoul(narrow.c_str(), &end, base));
  rangeError = errno == ERANGE;
  consumed = static_cast<std::size_t>(end - narrow.c_str());
  return true;
}

int RunThisProgram(const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::vector<std::string>& arguments, std::string& output) {
  output.clear();
  char self[4096] = {};
  // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  std::string command;
  // Assignments in front of the command reach only the child. The names go in unquoted, since the
  // shell takes a quoted name for no assignment, so they must be valid shell names.
  for (const auto& variable : environment) command += variable.first + "=" + Quoted(variable.second) + " ";
  command += Quoted(self);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  command += " 2>&1";
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, child)) > 0) output.append(buffer, got);
  // The loop has read to the end of the pipe first, so a child with much output is not left
  // blocked on a full pipe or cut off while writing.
  const int status = pclose(child);
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int RunThisProgramWithDebugOutput(const std::vector<std::pair<std::string, std::string>>& environment,
                                  const std::vector<std::string>& arguments, std::string& output,
                                  std::string& debugText) {
  // The debug output is standard error here, which output holds.
  debugText.clear();
  return RunThisProgram(environment, arguments, output);
}

bool RunOnThreadWithStack(std::size_t bytes, const std::function<void()>& body) {
  // Below the system's least stack (128 KiB on aarch64's glibc) the thread
  // would never start.
#ifdef PTHREAD_STACK_MIN
  bytes = std::max<std::size_t>(bytes, PTHREAD_STACK_MIN);
#endif
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // After a failure here ran skips the creation and the join, while the attributes are still
  // destroyed.
  bool ran = pthread_attr_setstacksize(&attr, bytes) == 0;
  pthread_t thread;
  // Without captures the lambda converts to the plain function pointer that pthread_create takes;
  // body travels as its argument.
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ran = ran && pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attr);
  // The join keeps the caller's body alive for as long as the thread uses it, and thread is read
  // only if creation succeeded.
  return ran && pthread_join(thread, nullptr) == 0;
}

}  // namespace orbotest
