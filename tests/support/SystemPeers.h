// Test support: what the operating system and its C library offer the tests
// as peers and oracles, behind one interface with one implementation per
// platform (posix/, win32/), so that the tests themselves stay the same
// everywhere.
#ifndef ORBO_TESTS_SYSTEMPEERS_H
#define ORBO_TESTS_SYSTEMPEERS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <OrboDaredi/QVTypes.h>

namespace orbotest {

// UTF-8 of length code units of 16-bit text as the system converts it
// (iconv on POSIX, WideCharToMultiByte on Windows); false if it cannot.
bool SystemUtf8(const QVWCHAR* text, std::size_t length, std::string& utf8);

// True where the C library's printf follows C99 to the letter (glibc), so
// that it can be the oracle of the printf engine's narrow output. mingw-w64's
// own printf on Windows does not: it drops the sign of a negative NaN, puts
// the space flag on %u and loses the width of a %g field whose precision
// exceeds the digits.
bool CLibraryPrintfIsC99();

// The platform's own strtoul with a 32-bit unsigned long, as a peer of the
// 16-bit parser: the Windows C runtime's wcstoul on the text itself, or on
// 32-bit Linux the C library's strtoul on a narrow copy (code units beyond
// ASCII become '@'). Gives the value, how many code units it read and
// whether it reported a range error; false where unsigned long is wider than
// 32 bits (x86-64 Linux).
bool PlatformStrtoul32(const QVWCHAR* text, int base, uint32_t& value, std::size_t& consumed, bool& rangeError);

// Runs this test program again, with the environment variables added and the
// arguments given, and waits for it. Gives its exit code (-1 when it could not
// be started or did not exit normally) and everything it wrote on standard
// output and standard error in output.
int RunThisProgram(const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::vector<std::string>& arguments, std::string& output);

// RunThisProgram, and gives also what the program wrote on the debug output
// (OutputDebugString on Windows, where this process runs it as its debugger;
// on POSIX the debug output is standard error, in output, and debugText stays
// empty).
int RunThisProgramWithDebugOutput(const std::vector<std::pair<std::string, std::string>>& environment,
                                  const std::vector<std::string>& arguments, std::string& output,
                                  std::string& debugText);

// Runs body on a new thread whose stack is `bytes` long (as the system rounds
// it, and at least the system's least stack) and waits for it; false when the
// thread could not be started.
bool RunOnThreadWithStack(std::size_t bytes, const std::function<void()>& body);

}  // namespace orbotest

#endif
