// The inline overloads' tools on Windows (see QV_HOST_ADAPTERS in
// OrboDarediExport.h): how an argument that is only read reaches the
// exported function's plain pointer.
#ifndef ORBODAREDI_QVHOSTARGS_H
#define ORBODAREDI_QVHOSTARGS_H

#include <OrboDaredi/OrboDarediExport.h>

#if QV_HOST_ADAPTERS
#include <type_traits>

namespace qvhost {
// The overloads take each such argument as its own type A, enabled when A
// converts to const T*: a string literal, a const buffer, a null pointer. A
// call whose arguments are all plain pointers ties with the exported
// function, and the exported non-template wins the tie.
template <typename A, typename T>
using IfReads = typename std::enable_if<std::is_convertible<A, const T*>::value, int>::type;

// The same for an overload that must never take what the exported function
// takes as it is (a variadic one, which would otherwise beat the exported
// function's ellipsis and, forwarding there, call itself): enabled only when
// A does not convert to T* itself, so a plain pointer and a null pointer go
// straight to the exported function.
template <typename A, typename T>
using IfOnlyReads = typename std::enable_if<
    std::is_convertible<A, const T*>::value && !std::is_convertible<A, T*>::value, int>::type;

// The argument as the exported function's plain pointer; it is only read.
template <typename T, typename A>
inline T* Plain(A argument) {
  return const_cast<T*>(static_cast<const T*>(argument));
}

// T, where a template argument is never deduced: template <typename W = X>
// f(qvhost::Ptr<W>) takes exactly X*.
template <typename T>
struct NotDeduced {
  typedef T Type;
};
template <typename T>
using Ptr = typename NotDeduced<T>::Type*;
}  // namespace qvhost
#endif

#endif
