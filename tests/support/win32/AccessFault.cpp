// Windows side of the access-fault report: a vectored exception handler,
// which sees the access violation before any frame's handler, prints the
// address that the access hit and lets the exception go on unhandled.
#include "tests/support/AccessFault.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

namespace orbotest {
namespace {

volatile uintptr_t g_expectedFault = 0;
volatile LONG g_reported = 0;

LONG CALLBACK OnAccessFault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  // For an access violation the second parameter is the address accessed.
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  if (::InterlockedExchange(&g_reported, 1) != 0) return EXCEPTION_CONTINUE_SEARCH;
  char line[kFaultLineBytes];
  const std::size_t length =
      FormatFaultLine(static_cast<uintptr_t>(record->ExceptionInformation[1]), g_expectedFault, line);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void ReportNextAccessFault(const void* expected) {
  g_expectedFault = reinterpret_cast<uintptr_t>(expected);
  ::AddVectoredExceptionHandler(1, OnAccessFault);
}

bool KilledByAccessFault(int status) {
  return testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION))(status);
}

}  // namespace orbotest
