// Test support: a fresh library state for every test that touches the
// module-wide objects.
#ifndef ORBO_TESTS_FRESHLIBRARY_H
#define ORBO_TESTS_FRESHLIBRARY_H

#include <gtest/gtest.h>

#include <cstdint>

#include <OrboDaredi/CQVMess.h>
#include <OrboDaredi/CQVMessStep.h>
#include "platform/Platform.h"
#include "tests/support/ChannelCapture.h"

namespace orbotest {

// Clears the seam's injected failures and releases every table of both
// timer registries.
inline void ResetLibraryState() {
  qvp::testonly::Reset();
  for (uint32_t i = 0; i < CQVMessung::kRegistrySlots; ++i) CQVMessung::DeleteMessObject(i);
  for (uint32_t i = 0; i < CQVMessSteps::kRegistrySlots; ++i) CQVMessSteps::DeleteMessObject(i);
}

// A test that starts and ends on a fresh library state.
class FreshLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLibraryState(); }
  void TearDown() override { ResetLibraryState(); }
};

// Bad input of the timers and the frame starts from a fresh library state
// with the pair kUser/kLevel on (and 0/6, where the invalid-stopwatch lines
// go), no failure armed, and every text of the channel captured.
class BadInputTest : public FreshLibraryTest {
 protected:
  void SetUp() override {
    FreshLibraryTest::SetUp();
    capture.Activate(kUser, kLevel);
    capture.Activate(0, 6);
  }

  static constexpr uint32_t kUser = 21;
  static constexpr uint32_t kLevel = 4;
  static constexpr uint32_t kSilentLevel = 30;
  ChannelCapture capture;
};

}  // namespace orbotest

#endif
