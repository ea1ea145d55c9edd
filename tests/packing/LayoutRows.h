// The layout of every record and class of the public headers as one
// translation unit sees it: sizes, alignments and the offsets of the fields
// that hosts reach. HostLayouts<0>() is built as the library's headers are
// meant to be read; HostLayouts<N>() under a host's #pragma pack(N).
#ifndef ORBO_TESTS_PACKING_LAYOUTROWS_H
#define ORBO_TESTS_PACKING_LAYOUTROWS_H

#include <cstddef>

struct LayoutRow {
  const char* what;
  std::size_t value;
};

struct LayoutTable {
  const LayoutRow* rows;
  std::size_t count;
};

template <int Pack>
LayoutTable HostLayouts();

#endif
