// The library frame: attach count, registries cleared at load and released
// at the last detach, thread notifications that change nothing.
#include <gtest/gtest.h>

#include <new>

#include <OrboDaredi/CQVMess.h>
#include <OrboDaredi/CQVMessStep.h>
#include "frame/ModuleObjects.h"
#include "tests/support/ChannelCapture.h"
#include "tests/support/TestPeers.h"
#include "tests/support/FreshLibrary.h"

namespace {

bool AllSlotsNull() {
  for (uint32_t i = 0; i < CQVMessung::kRegistrySlots; ++i) {
    if (CQVMessungTestPeer::Slot(i) != nullptr || CQVMessStepsTestPeer::Slot(i) != nullptr) return false;
  }
  return true;
}

TEST(LibraryFrameTest, AfterLoadTheCountIsOneAndEverySlotIsNull) {
  EXPECT_EQ(qvframe::AttachCountForTesting(), 1);
  EXPECT_TRUE(AllSlotsNull());
}

TEST(LibraryFrameTest, OnlyTheFirstAttachAndTheLastDetachTouchTheRegistries) {
  CQVMessung* table = CQVMessung::GetMessObject(9);
  CQVMessSteps* steps = CQVMessSteps::GetMessObject(9);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(steps, nullptr);
  qvframe::ProcessAttach();
  EXPECT_EQ(qvframe::AttachCountForTesting(), 2);
  EXPECT_EQ(CQVMessungTestPeer::Slot(9), table);
  qvframe::ProcessDetach();
  EXPECT_EQ(qvframe::AttachCountForTesting(), 1);
  EXPECT_EQ(CQVMessungTestPeer::Slot(9), table);
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(9), steps);
  CQVMessung::DeleteMessObject(9);
  CQVMessSteps::DeleteMessObject(9);
}

TEST(LibraryFrameTest, TheLastDetachReleasesTablesOfRunningTimers) {
  orbotest::ChannelCapture capture;
  capture.Activate(12, 1);
  // A timer still running at detach must not be used afterwards: keep it in
  // raw storage and never run its destructor.
  alignas(CQVMess) unsigned char storage[sizeof(CQVMess)];
  new (storage) CQVMess(12, 1, QV_T("still"), QV_T("running"));
  ASSERT_NE(CQVMessungTestPeer::Slot(12), nullptr);
  ASSERT_NE(CQVMessSteps::GetMessObject(13), nullptr);

  qvframe::ProcessDetach();
  EXPECT_EQ(qvframe::AttachCountForTesting(), 0);
  EXPECT_TRUE(AllSlotsNull());
  qvframe::ProcessAttach();
  EXPECT_EQ(qvframe::AttachCountForTesting(), 1);
  EXPECT_TRUE(AllSlotsNull());
  EXPECT_TRUE(capture.Texts().empty()) << "detach prints nothing";
}

TEST(LibraryFrameTest, TheFirstAttachClearsWithoutReleasing) {
  // A first attach finds the registries as static data left them; a slot
  // that held a table then is forgotten, not freed (it belongs to no one).
  qvframe::ProcessDetach();
  ASSERT_EQ(qvframe::AttachCountForTesting(), 0);
  CQVMessung* orphan = CQVMessung::GetMessObject(14);
  ASSERT_NE(orphan, nullptr);
  qvframe::ProcessAttach();
  EXPECT_EQ(CQVMessungTestPeer::Slot(14), nullptr);
  // Released by hand, so that leak checkers stay quiet.
  CQVMessung replacement;
  replacement = *orphan;
  EXPECT_EQ(replacement.m_ulUsed, orphan->m_ulUsed);
  orphan->~CQVMessung();
  ::operator delete(orphan);
}

// ---- Bad input ---------------------------------------------------------------

const QVWCHAR kOuter[] = QV_T("Outer");
const QVWCHAR kPart[] = QV_T("part");

class LibraryFrameBadInput : public orbotest::BadInputTest {};

// An attach while attached only raises the count and prints nothing.
TEST_F(LibraryFrameBadInput, AnAttachWhileAttachedOnlyRaisesTheCountAndPrintsNothing) {
  const int32_t count = qvframe::AttachCountForTesting();
  { CQVMess running(kUser, kLevel, kOuter, kPart); qvframe::ProcessAttach(); }
  EXPECT_EQ(qvframe::AttachCountForTesting(), count + 1);
  qvframe::ProcessDetach();
  EXPECT_EQ(qvframe::AttachCountForTesting(), count);
  // The timer's own report, and nothing from the frame.
  EXPECT_EQ(capture.Texts().size(), 2u);
}

}  // namespace
