// std::type_info and the RTTI exceptions with the platform's layout: a
// vftable pointer (slot 0 the scalar deleting destructor), the undecorated
// name that vcruntime140.dll computes on first use, then the decorated name
// in place. Comparison, hashing and undecoration are vcruntime140.dll's, by
// decorated name, so type descriptors of different modules compare equal.
// libc++ in its vcruntime mode takes these classes from here.
#ifndef ORBO_VCRUNTIME_TYPEINFO_H
#define ORBO_VCRUNTIME_TYPEINFO_H

#include <vcruntime_exception.h>

#pragma pack(push, 8)

extern "C" {

struct __std_type_info_data {
  const char* _UndecoratedName;
  const char _DecoratedName[1];
};

// The list of undecorated names a module has computed, freed at its exit.
struct __type_info_node;
extern __type_info_node __type_info_root_node;

__declspec(dllimport) int __cdecl __std_type_info_compare(const __std_type_info_data* left,
                                                          const __std_type_info_data* right);
__declspec(dllimport) unsigned int __cdecl __std_type_info_hash(const __std_type_info_data* data);
__declspec(dllimport) const char* __cdecl __std_type_info_name(__std_type_info_data* data, __type_info_node* root);

}  // extern "C"

class type_info {
 public:
  type_info(const type_info&) = delete;
  type_info& operator=(const type_info&) = delete;

  unsigned int hash_code() const noexcept { return __std_type_info_hash(&_Data); }
  bool operator==(const type_info& other) const noexcept { return __std_type_info_compare(&_Data, &other._Data) == 0; }
  bool operator!=(const type_info& other) const noexcept { return !(*this == other); }
  bool before(const type_info& other) const noexcept { return __std_type_info_compare(&_Data, &other._Data) < 0; }
  const char* name() const noexcept { return __std_type_info_name(&_Data, &__type_info_root_node); }
  const char* raw_name() const noexcept { return _Data._DecoratedName; }

  virtual ~type_info() noexcept;

 private:
  mutable __std_type_info_data _Data;
};

namespace std {

using ::type_info;

// Thrown by vcruntime140.dll's dynamic_cast and typeid.
class bad_cast : public exception {
 public:
  bad_cast() noexcept : exception("bad cast", 1) {}
};

class bad_typeid : public exception {
 public:
  bad_typeid() noexcept : exception("bad typeid", 1) {}
};

}  // namespace std

#pragma pack(pop)

#endif
