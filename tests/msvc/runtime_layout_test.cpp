// The msvc lane's own runtime headers (platform/msvc-runtime/include) against
// the platform's documented 32-bit layouts: std::exception is a vftable
// pointer (slot 0 the scalar deleting destructor, slot 1 what()), the
// message and whether it is owned; type_info a vftable pointer, the
// undecorated name and the decorated name in place; bad_alloc an exception
// with nothing added. Objects that vcruntime140.dll builds itself (bad_cast,
// bad_typeid) are read through these declarations, so a wrong layout shows.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

// The fields of an object as the platform lays them out, read by offset.
template <typename Field>
Field FieldAt(const void* object, std::size_t offset) {
  Field field;
  std::memcpy(&field, static_cast<const char*>(object) + offset, sizeof field);
  return field;
}

void* const* VftableOf(const void* object) { return FieldAt<void* const*>(object, 0); }

typedef const char*(__thiscall* WhatSlot)(const void* self);
typedef void*(__thiscall* DeletingDestructorSlot)(void* self, unsigned int flags);

constexpr std::size_t kMessageOffset = 4;
constexpr std::size_t kOwnedOffset = 8;

TEST(PlatformRuntimeLayout, ExceptionClassesHaveThePlatformsSizes) {
  EXPECT_EQ(sizeof(std::exception), 12u);
  EXPECT_EQ(alignof(std::exception), 4u);
  EXPECT_EQ(sizeof(std::bad_alloc), 12u);
  EXPECT_EQ(sizeof(std::bad_array_new_length), 12u);
  EXPECT_EQ(sizeof(std::bad_exception), 12u);
  EXPECT_EQ(sizeof(std::bad_cast), 12u);
  EXPECT_EQ(sizeof(std::bad_typeid), 12u);
  // libc++'s own classes on top of it add nothing either.
  EXPECT_EQ(sizeof(std::logic_error), 12u);
  EXPECT_EQ(sizeof(std::runtime_error), 12u);
  EXPECT_EQ(sizeof(type_info), 12u);
}

TEST(PlatformRuntimeLayout, AnExceptionHoldsItsMessageAndWhetherItOwnsIt) {
  const char literal[] = "kept as it is";
  const std::exception shared(literal, 1);
  EXPECT_EQ(FieldAt<const char*>(&shared, kMessageOffset), literal);
  EXPECT_EQ(FieldAt<bool>(&shared, kOwnedOffset), false);

  const std::exception owned("copied by the runtime");
  const char* message = FieldAt<const char*>(&owned, kMessageOffset);
  EXPECT_STREQ(message, "copied by the runtime");
  EXPECT_EQ(FieldAt<bool>(&owned, kOwnedOffset), true);

  const std::exception copy(owned);
  EXPECT_NE(FieldAt<const char*>(&copy, kMessageOffset), message) << "a copy owns a copy";
  EXPECT_STREQ(copy.what(), "copied by the runtime");

  const std::exception none;
  EXPECT_EQ(FieldAt<const char*>(&none, kMessageOffset), nullptr);
  EXPECT_STREQ(none.what(), "Unknown exception");
}

// A derived exception that records its destruction.
struct Recorded : std::exception {
  explicit Recorded(int* destroyed) : std::exception("recorded"), destroyed_(destroyed) {}
  ~Recorded() override { ++*destroyed_; }
  const char* what() const noexcept override { return "overridden"; }
  int* destroyed_;
};

TEST(PlatformRuntimeLayout, TheVftableHoldsTheDeletingDestructorThenWhat) {
  int destroyed = 0;
  Recorded* onHeap = new Recorded(&destroyed);
  void* const* slots = VftableOf(onHeap);
  EXPECT_STREQ(reinterpret_cast<WhatSlot>(slots[1])(onHeap), "overridden");
  const std::exception base("base");
  EXPECT_STREQ(reinterpret_cast<WhatSlot>(VftableOf(&base)[1])(&base), "base");
  // Flag 1: destroy and free, as delete through a base pointer does.
  reinterpret_cast<DeletingDestructorSlot>(slots[0])(onHeap, 1);
  EXPECT_EQ(destroyed, 1);
}

TEST(PlatformRuntimeLayout, TypeInfoHoldsTheDecoratedNameInPlace) {
  const type_info& info = typeid(int);
  EXPECT_EQ(info.raw_name(), reinterpret_cast<const char*>(&info) + 8);
  EXPECT_STREQ(info.raw_name(), ".H");
  EXPECT_STREQ(typeid(std::bad_alloc).raw_name(), ".?AVbad_alloc@std@@");
  // Undecorated by vcruntime140.dll, then kept in the second field.
  EXPECT_STREQ(info.name(), "int");
  EXPECT_EQ(FieldAt<const char*>(&info, 4), info.name());
  EXPECT_TRUE(typeid(std::bad_alloc) != typeid(std::exception));
  EXPECT_TRUE(typeid(std::exception).before(typeid(std::bad_alloc)) ||
              typeid(std::bad_alloc).before(typeid(std::exception)));
}

TEST(PlatformRuntimeLayout, FailedAllocationThrowsThePlatformsBadAlloc) {
  const std::size_t tooMuch = static_cast<std::size_t>(-1) / 2;
  try {
    void* block = ::operator new(tooMuch);
    ::operator delete(block);
    FAIL() << "an allocation of half the address space succeeded";
  } catch (const std::exception& e) {
    EXPECT_STREQ(typeid(e).raw_name(), ".?AVbad_alloc@std@@");
    EXPECT_STREQ(e.what(), "bad allocation");
  }
  EXPECT_STREQ(std::bad_array_new_length().what(), "bad array new length");
  EXPECT_STREQ(std::bad_exception().what(), "bad exception");
}

struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {};
struct Other : Base {};

TEST(PlatformRuntimeLayout, ExceptionsThatTheRuntimeBuildsReadThroughTheseClasses) {
  Other other;
  Base& base = other;
  try {
    (void)dynamic_cast<Derived&>(base);
    FAIL() << "the cast succeeded";
  } catch (const std::bad_cast& e) {
    EXPECT_STREQ(typeid(e).raw_name(), ".?AVbad_cast@std@@");
    EXPECT_STREQ(e.what(), "Bad dynamic_cast!");
  }
  Base* none = nullptr;
  try {
    (void)typeid(*none).raw_name();
    FAIL() << "typeid of a null object succeeded";
  } catch (const std::bad_typeid& e) {
    EXPECT_NE(e.what(), nullptr);
    EXPECT_GT(std::strlen(e.what()), 0u);
  }
}

TEST(PlatformRuntimeLayout, LibraryExceptionsCarryTheirMessageInTheBase) {
  try {
    throw std::out_of_range(std::string("index ") + "7");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "index 7");
    EXPECT_EQ(FieldAt<bool>(&e, kOwnedOffset), true);
  }
}

}  // namespace
