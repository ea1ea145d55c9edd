// A host linked with OrboDaredi's import library calls the plain-named
// functions through their declarations: the import library must lead the
// host's __imp__StartCQVMess@16 to the DLL's export _StartCQVMess@16.
#include <OrboDaredi/CQVMess.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ChannelCapture.h"

namespace {

TEST(ImportLibraryTest, PlainNamedFunctionsAndClassesWorkThroughTheImportLibrary) {
  orbotest::ChannelCapture capture;
  capture.Activate(36, 3);
  CQVMess* timer = StartCQVMess(36, 3, QV_T("Imported"), QV_T("plain name"));
  ASSERT_NE(timer, nullptr);
  {
    CQVMess inner(36, 3, QV_T("Imported"), QV_T("class"));
  }
  EXPECT_EQ(StopCQVMess(timer), 0);
  EXPECT_EQ(StopCQVMess(nullptr), 0);
  const std::string all = capture.All();
  EXPECT_NE(all.find("plain name"), std::string::npos) << all;
  EXPECT_NE(all.find("class"), std::string::npos) << all;
}

}  // namespace
