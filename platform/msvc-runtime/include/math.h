// mingw-w64's <math.h>, with the classification functions of C++ as the
// Universal C runtime's header gives them: functions at global scope, not
// C99 macros, which libc++ (in its MSVC C runtime mode) expects to find.
#ifndef ORBO_MATH_H
#define ORBO_MATH_H

#include_next <math.h>

#ifdef __cplusplus
#undef isfinite
#undef isinf
#undef isnan
#undef isnormal
#undef isgreater
#undef isgreaterequal
#undef isless
#undef islessequal
#undef islessgreater
#undef isunordered

extern "C++" {

// The floating-point type an argument is classified as: integers as double.
template <class T>
struct OrboClassifiedAs {
  typedef double type;
};
template <>
struct OrboClassifiedAs<float> {
  typedef float type;
};
template <>
struct OrboClassifiedAs<long double> {
  typedef long double type;
};

template <class T>
inline bool isfinite(T x) noexcept {
  return __builtin_isfinite(static_cast<typename OrboClassifiedAs<T>::type>(x));
}
template <class T>
inline bool isinf(T x) noexcept {
  return __builtin_isinf(static_cast<typename OrboClassifiedAs<T>::type>(x));
}
template <class T>
inline bool isnan(T x) noexcept {
  return __builtin_isnan(static_cast<typename OrboClassifiedAs<T>::type>(x));
}
template <class T>
inline bool isnormal(T x) noexcept {
  return __builtin_isnormal(static_cast<typename OrboClassifiedAs<T>::type>(x));
}
template <class T, class U>
inline bool isgreater(T x, U y) noexcept {
  return __builtin_isgreater(x, y);
}
template <class T, class U>
inline bool isgreaterequal(T x, U y) noexcept {
  return __builtin_isgreaterequal(x, y);
}
template <class T, class U>
inline bool isless(T x, U y) noexcept {
  return __builtin_isless(x, y);
}
template <class T, class U>
inline bool islessequal(T x, U y) noexcept {
  return __builtin_islessequal(x, y);
}
template <class T, class U>
inline bool islessgreater(T x, U y) noexcept {
  return __builtin_islessgreater(x, y);
}
template <class T, class U>
inline bool isunordered(T x, U y) noexcept {
  return __builtin_isunordered(x, y);
}

}  // extern "C++"
#endif

#endif
