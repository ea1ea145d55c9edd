// The processor query, the clock and the debug output on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/Platform.h"
#include "platform/text16/Text16.h"

namespace qvp {

bool HasMMX() { return ::IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) != 0; }

uint64_t MonotonicTicks() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart);
}

double TicksToMilliseconds(uint64_t ticks) {
  // The counter's frequency is fixed at boot.
  static const double perMillisecond = [] {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1000.0;
  }();
  return static_cast<double>(ticks) / perMillisecond;
}

void WriteDebugText(const QVWCHAR* text) {
  if (text == nullptr) return;
  ::OutputDebugStringW(text);
  // A console also shows the text; redirected standard error gets nothing.
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error == nullptr || error == INVALID_HANDLE_VALUE || ::GetConsoleMode(error, &mode) == 0) return;
  const std::size_t length = WideLength(text);
  // Pieces of bounded size for the console; never split a surrogate pair.
  const std::size_t kPiece = 8192;
  std::size_t done = 0;
  while (done < length) {
    std::size_t piece = length - done < kPiece ? length - done : kPiece;
    const uint16_t last = static_cast<uint16_t>(text[done + piece - 1]);
    if (done + piece < length && last >= 0xD800 && last <= 0xDBFF) --piece;
    DWORD written = 0;
    if (::WriteConsoleW(error, text + done, static_cast<DWORD>(piece), &written, nullptr) == 0 || written == 0) {
      break;
    }
    done += written;
  }
}

}  // namespace qvp
