// Windows side of the test peers: WideCharToMultiByte, and the program run
// again by CreateProcess with its output piped back (and, as its debugger,
// its debug output).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <thread>
#include <vector>

#include "tests/support/SystemPeers.h"

namespace orbotest {
namespace {

std::wstring Wide(const std::string& text) {
  // The tests pass ASCII only.
  return std::wstring(text.begin(), text.end());
}

// One argument for the command line, quoted as the C runtime parses it.
std::wstring QuotedArgument(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Backslashes are special only before a quote: each is doubled and one more escapes the
      // quote, so one backslash and a quote become three backslashes and a quote.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      // Before any other character backslashes stand for themselves and go out unchanged.
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// This process's environment with the variables added (or replaced).
std::vector<wchar_t> EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& environment) {
  std::vector<std::wstring> entries;
  wchar_t* current = ::GetEnvironmentStringsW();
  // The block is a run of zero-terminated strings ended by an empty one; each step skips the entry
  // just stored and its terminator.
  for (const wchar_t* p = current; p != nullptr && *p != L'\0'; p += entries.back().size() + 1) {
    entries.emplace_back(p);
  }
  if (current != nullptr) ::FreeEnvironmentStringsW(current);
  for (const auto& variable : environment) {
    const std::wstring prefix = Wide(variable.first) + L"=";
    for (auto it = entries.begin(); it != entries.end();) {
      // Windows ignores case in variable names, hence the comparison without case. The '=' in the
      // prefix keeps PATH from also erasing PATHEXT.
      it = _wcsnicmp(it->c_str(), prefix.c_str(), prefix.size()) == 0 ? entries.erase(it) : it + 1;
    }
    entries.push_back(prefix + Wide(variable.second));
  }
  std::vector<wchar_t> block;
  for (const std::wstring& entry : entries) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  // This second zero, after the last entry's own, ends the block.
  block.push_back(L'\0');
  return block;
}

}  // namespace

bool SystemUtf8(const QVWCHAR* text, std::size_t length, std::string& utf8) {
  utf8.clear();
  // WideCharToMultiByte rejects a length of 0, so empty text is answered here.
  if (length == 0) return true;
  const int units = static_cast<int>(length);
  // With no output buffer the call only reports the bytes needed; the second call must then write
  // exactly that many.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  utf8.resize(static_cast<std::size_t>(bytes));
  return ::WideCharToMultiByte(CP_UTF8, 0, text, units, &utf8[0], bytes, nullptr, nullptr) == bytes;
}

bool CLibraryPrintfIsC99() { return false; }

bool PlatformStrtoul32(const QVWCHAR* text, int base, uint32_t& value, std::size_t& consumed, bool& rangeError) {
  static_assert(sizeof(unsigned long) == sizeof(uint32_t), "unsigned long is 32 bits on Windows");
  wchar_t* end = nullptr;
  // A successful wcstoul does not reset errno, so it is cleared to make ERANGE belong to this
  // call.
  errno = 0;
  value = static_cast<uint32_t>(::wcstoul(text, &end, base));
  rangeError = errno == ERANGE;
  consumed = static_cast<std::size_t>(end - text);
  return true;
}

namespace {

// Appends the text of one OutputDebugString call of the child, read from its
// memory (16-bit or narrow, as the event says; ASCII is all the tests use).
void AppendDebugText(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info, std::string& output) {
  const std::size_t units = info.nDebugStringLength;
  const std::size_t unitBytes = info.fUnicode != 0 ? 2 : 1;
  std::vector<unsigned char> bytes(units * unitBytes);
  SIZE_T got = 0;
  if (units == 0 || ::ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), bytes.size(), &got) == 0) {
    return;
  }
  for (std::size_t i = 0; i + unitBytes <= got; i += unitBytes) {
    const unsigned unit = unitBytes == 2 ? bytes[i] | (bytes[i + 1] << 8) : bytes[i];
    if (unit == 0) break;
    output.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
}

// Lets the child run under this thread as its debugger until it exits,
// appending its debug texts to debugText; every exception goes on to the
// child's own handlers, except the breakpoint that the system raises when a
// debugged process starts.
void DebugUntilExit(HANDLE process, std::string& debugText) {
  bool started = false;
  for (;;) {
    DEBUG_EVENT event = {};
    if (::WaitForDebugEvent(&event, INFINITE) == 0) return;
    DWORD status = DBG_CONTINUE;
    bool exited = false;
    switch (event.dwDebugEventCode) {
      case OUTPUT_DEBUG_STRING_EVENT:
        AppendDebugText(process, event.u.DebugString, debugText);
        break;
      case EXCEPTION_DEBUG_EVENT:
        if (!started && event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
          started = true;
        } else {
          status = DBG_EXCEPTION_NOT_HANDLED;
        }
        break;
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile != nullptr) ::CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile != nullptr) ::CloseHandle(event.u.LoadDll.hFile);
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        exited = true;
        break;
      default:
        break;
    }
    ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    if (exited) return;
  }
}

// RunThisProgram, and as the child's debugger when debugText is given.
int Run(const std::vector<std::pair<std::string, std::string>>& environment, const std::vector<std::string>& arguments,
        std::string& output, std::string* debugText) {
  output.clear();
  wchar_t self[MAX_PATH * 2] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2) return -1;
  std::wstring command = QuotedArgument(self);
  for (const std::string& argument : arguments) command += L" " + QuotedArgument(Wide(argument));
  std::vector<wchar_t> commandLine(command.begin(), command.end());
  commandLine.push_back(L'\0');
  std::vector<wchar_t> block = EnvironmentBlock(environment);

  SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process = {};
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (debugText != nullptr ? DEBUG_ONLY_THIS_PROCESS : 0);
  const BOOL started =
      ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, flags, block.data(), nullptr, &startup, &process);
  // Only the child holds the write end now: reading ends when it exits.
  ::CloseHandle(writeEnd);
  if (!started) {
    ::CloseHandle(readEnd);
    return -1;
  }
  const auto readAll = [&output, readEnd] {
    char buffer[512];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
  };
  if (debugText != nullptr) {
    // The debugger is the thread that started the child; the output pipe is
    // read meanwhile, so that a child with much to say never blocks on it.
    std::thread reader(readAll);
    DebugUntilExit(process.hProcess, *debugText);
    reader.join();
  } else {
    readAll();
  }
  ::CloseHandle(readEnd);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL known = ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return known ? static_cast<int>(code) : -1;
}

}  // namespace

int RunThisProgram(const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::vector<std::string>& arguments, std::string& output) {
  return Run(environment, arguments, output, nullptr);
}

int RunThisProgramWithDebugOutput(const std::vector<std::pair<std::string, std::string>>& environment,
                                  const std::vector<std::string>& arguments, std::string& output,
                                  std::string& debugText) {
  debugText.clear();
  return Run(environment, arguments, output, &debugText);
}

namespace {

DWORD WINAPI RunBody(LPVOID body) {
  (*static_cast<const std::function<void()>*>(body))();
  return 0;
}

}  // namespace

bool RunOnThreadWithStack(std::size_t bytes, const std::function<void()>& body) {
  // The size is the stack's reservation, not only its first commitment.
  HANDLE thread = ::CreateThread(nullptr, bytes, RunBody, const_cast<std::function<void()>*>(&body),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  const bool joined = ::WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
  ::CloseHandle(thread);
  return joined;
}

}  // namespace orbotest
