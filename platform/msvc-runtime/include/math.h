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

// isnan(x) and its kin, on the argument's floating-point type.
#define ORBO_CLASSIFICATION(name)                                            \
  template <class T>                                                         \
  inline bool name(T x) noexcept {                                           \
    return __builtin_##name(static_cast<typename OrboClassifiedAs<T>::type>(x)); \
  }
// isless(x, y) and its kin, quiet on NaNs.
#define ORBO_COMPARISON(name)               \
  template <class T, class U>               \
  inline bool name(T x, U y) noexcept {     \
    return __builtin_##name(x, y);          \
  }

ORBO_CLASSIFICATION(isfinite)
ORBO_CLASSIFICATION(isinf)
ORBO_CLASSIFICATION(isnan)
ORBO_CLASSIFICATION(isnormal)
ORBO_COMPARISON(isgreater)
ORBO_COMPARISON(isgreaterequal)
ORBO_COMPARISON(isless)
ORBO_COMPARISON(islessequal)
ORBO_COMPARISON(islessgreater)
ORBO_COMPARISON(isunordered)

#undef ORBO_CLASSIFICATION
#undef ORBO_COMPARISON

}  // extern "C++"
#endif

#endif
