// Functions that mingw-w64's C headers declare but leave to mingw's own
// static library (libmingwex), which this lane does not link:
// - wmemcpy, wmemmove, wmemset, wmemchr, wmemcmp: the headers define them
//   inline only (so do MSVC's); these are the out-of-line copies that
//   unoptimised code and libc++'s char_traits<wchar_t> call;
// - snprintf, vsnprintf, fprintf, printf, vprintf, sscanf: for the Universal
//   C runtime the headers only declare them (the platform's define them
//   inline; ucrtbase.dll exports none, Wine's ucrtbase.dll some, with a
//   sscanf that misreads %lf); here they forward to ucrtbase.dll's stdio
//   entries, as the platform's inline definitions do.
// The C headers are not included: their inline definitions would clash.
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

extern "C" {

struct _iobuf;
struct __locale_struct;

__declspec(dllimport) int __cdecl __stdio_common_vsprintf(uint64_t options, char* buffer, size_t count,
                                                          const char* format, __locale_struct* locale,
                                                          va_list arguments);
__declspec(dllimport) int __cdecl __stdio_common_vfprintf(uint64_t options, _iobuf* stream, const char* format,
                                                          __locale_struct* locale, va_list arguments);
__declspec(dllimport) int __cdecl __stdio_common_vsscanf(uint64_t options, const char* buffer, size_t count,
                                                         const char* format, __locale_struct* locale,
                                                         va_list arguments);
__declspec(dllimport) _iobuf* __cdecl __acrt_iob_func(unsigned index);
void* __cdecl memcpy(void* destination, const void* source, size_t bytes);
void* __cdecl memmove(void* destination, const void* source, size_t bytes);

wchar_t* __cdecl wmemcpy(wchar_t* destination, const wchar_t* source, size_t count) {
  return static_cast<wchar_t*>(memcpy(destination, source, count * sizeof(wchar_t)));
}

wchar_t* __cdecl wmemmove(wchar_t* destination, const wchar_t* source, size_t count) {
  return static_cast<wchar_t*>(memmove(destination, source, count * sizeof(wchar_t)));
}

wchar_t* __cdecl wmemset(wchar_t* destination, wchar_t unit, size_t count) {
  for (size_t i = 0; i < count; ++i) destination[i] = unit;
  return destination;
}

const wchar_t* __cdecl wmemchr(const wchar_t* text, wchar_t unit, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (text[i] == unit) return text + i;
  }
  return nullptr;
}

int __cdecl wmemcmp(const wchar_t* left, const wchar_t* right, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

// C99's snprintf: the full length is returned also when it did not fit.
int __cdecl vsnprintf(char* buffer, size_t count, const char* format, va_list arguments) {
  const uint64_t kStandardSnprintfBehavior = 2;  // _CRT_INTERNAL_PRINTF_STANDARD_SNPRINTF_BEHAVIOR
  return __stdio_common_vsprintf(kStandardSnprintfBehavior, buffer, count, format, nullptr, arguments);
}

int __cdecl snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(buffer, count, format, arguments);
  va_end(arguments);
  return length;
}
int __cdecl fprintf(_iobuf* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = __stdio_common_vfprintf(0, stream, format, nullptr, arguments);
  va_end(arguments);
  return length;
}

int __cdecl vprintf(const char* format, va_list arguments) {
  const unsigned kStandardOutput = 1;
  return __stdio_common_vfprintf(0, __acrt_iob_func(kStandardOutput), format, nullptr, arguments);
}

int __cdecl printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = vprintf(format, arguments);
  va_end(arguments);
  return length;
}

int __cdecl sscanf(const char* text, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const size_t kToTheTerminator = static_cast<size_t>(-1);
  const int fields = __stdio_common_vsscanf(0, text, kToTheTerminator, format, nullptr, arguments);
  va_end(arguments);
  return fields;
}
}
