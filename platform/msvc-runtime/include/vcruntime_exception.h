// std::exception and the exception classes that vcruntime140.dll's hosts
// share, with the platform's layout: a vftable pointer (slot 0 the scalar
// deleting destructor, slot 1 what()), then the message and whether it is
// owned. The message is copied and freed by vcruntime140.dll, so an
// exception thrown in one module and destroyed in another frees on the one
// heap. libc++ in its vcruntime mode takes these classes from here.
#ifndef ORBO_VCRUNTIME_EXCEPTION_H
#define ORBO_VCRUNTIME_EXCEPTION_H

#pragma pack(push, 8)

extern "C" {

struct __std_exception_data {
  const char* _What;
  bool _DoFree;
};

// Copies the message when _DoFree is set (else shares the pointer).
__declspec(dllimport) void __cdecl __std_exception_copy(const __std_exception_data* from, __std_exception_data* to);
// Frees an owned message and clears the record.
__declspec(dllimport) void __cdecl __std_exception_destroy(__std_exception_data* data);

}  // extern "C"

namespace std {

class exception {
 public:
  exception() noexcept : _Data() {}
  explicit exception(const char* message) noexcept : _Data() {
    const __std_exception_data owned = {message, true};
    __std_exception_copy(&owned, &_Data);
  }
  // A message with static storage, not copied.
  exception(const char* message, int) noexcept : _Data() { _Data._What = message; }
  exception(const exception& other) noexcept : _Data() { __std_exception_copy(&other._Data, &_Data); }
  exception& operator=(const exception& other) noexcept {
    if (this != &other) {
      __std_exception_destroy(&_Data);
      __std_exception_copy(&other._Data, &_Data);
    }
    return *this;
  }
  virtual ~exception() noexcept { __std_exception_destroy(&_Data); }
  virtual const char* what() const { return _Data._What != nullptr ? _Data._What : "Unknown exception"; }

 private:
  __std_exception_data _Data;
};

class bad_exception : public exception {
 public:
  bad_exception() noexcept : exception("bad exception", 1) {}
};

class bad_alloc : public exception {
 public:
  bad_alloc() noexcept : exception("bad allocation", 1) {}

 private:
  friend class bad_array_new_length;
  explicit bad_alloc(const char* message) noexcept : exception(message, 1) {}
};

class bad_array_new_length : public bad_alloc {
 public:
  bad_array_new_length() noexcept : bad_alloc("bad array new length") {}
};

}  // namespace std

#pragma pack(pop)

#endif
