// Test support: the three ways the printf engine's tests format one case —
// the C library (the oracle), the engine's narrow instantiation and the
// 16-bit engine — each giving the whole text.
#ifndef ORBO_TESTS_PRINTFHARNESS_H
#define ORBO_TESTS_PRINTFHARNESS_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text16/PrintfEngine.h"
#include "platform/text16/Text16.h"

namespace orbotest {

// The C library's output for format.
inline std::string Oracle(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    out.assign(buffer.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

// The engine's narrow instantiation, into a growing string.
inline std::string Narrow(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out;
  qvp::text16::FormatAppend<char>(out, format, args);
  va_end(args);
  return out;
}

// The 16-bit engine through WideFormatAppendV.
inline qvp::WideString WideAppended(const QVWCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  qvp::WideString out;
  qvp::WideFormatAppendV(out, format, args);
  va_end(args);
  return out;
}

}  // namespace orbotest

#endif
