// A host that includes the public headers under #pragma pack(1), (2) and (4),
// as older Windows code often does, must see the layouts the library was
// built with: every size, alignment and field offset as without the pragma.
// Exits with 0 when they all agree.
#include <cstdio>
#include <cstring>

#include "LayoutRows.h"

namespace {

int Differences(const char* packing, LayoutTable packed, LayoutTable unpacked) {
  if (packed.count != unpacked.count) {
    std::printf("FAILED: %s: %u rows, unpacked %u\n", packing, static_cast<unsigned>(packed.count),
                static_cast<unsigned>(unpacked.count));
    return 1;
  }
  int differences = 0;
  for (std::size_t i = 0; i < packed.count; ++i) {
    const LayoutRow& p = packed.rows[i];
    const LayoutRow& u = unpacked.rows[i];
    if (std::strcmp(p.what, u.what) != 0 || p.value != u.value) {
      std::printf("FAILED: %s: %s is %u, unpacked %u\n", packing, p.what, static_cast<unsigned>(p.value),
                  static_cast<unsigned>(u.value));
      ++differences;
    }
  }
  return differences;
}

}  // namespace

int main() {
  const LayoutTable unpacked = HostLayouts<0>();
  const int differences = Differences("#pragma pack(1)", HostLayouts<1>(), unpacked) +
                          Differences("#pragma pack(2)", HostLayouts<2>(), unpacked) +
                          Differences("#pragma pack(4)", HostLayouts<4>(), unpacked);
  if (differences != 0) return 1;
  std::printf("packed hosts: %u layout rows agree under #pragma pack(1), (2) and (4)\n",
              static_cast<unsigned>(unpacked.count));
  return 0;
}
