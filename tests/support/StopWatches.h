// Test support: the sibling library's stopwatches, all taken at once.
#ifndef ORBO_TESTS_STOPWATCHES_H
#define ORBO_TESTS_STOPWATCHES_H

#include <cstdint>
#include <vector>

#include <OrboDaredi/zadavud.h>

namespace orbotest {

// Holds every stopwatch of the sibling library, so that the next open fails.
class AllStopWatchesTaken {
 public:
  AllStopWatchesTaken() {
    for (uint32_t handle = OpenStopWatch(); handle != 0; handle = OpenStopWatch()) m_handles.push_back(handle);
  }
  ~AllStopWatchesTaken() {
    for (uint32_t handle : m_handles) CloseStopWatch(handle);
  }
  AllStopWatchesTaken(const AllStopWatchesTaken&) = delete;
  AllStopWatchesTaken& operator=(const AllStopWatchesTaken&) = delete;

 private:
  std::vector<uint32_t> m_handles;
};

}  // namespace orbotest

#endif
