// The opt-in diagnostics: which settings turn them on, what a catch block tells, and silence
// while they are off.
#include "util/diagnostics.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace purrwick {
namespace {

TEST(Diagnostics, OnForAnySettingButNoneEmptyOrZero) {
  struct Case {
    const char* value;
    bool on;
  };
  // Only the exact text "0" means off, so "00" turns them on, as any other word does.
  for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true},
                        Case{"yes", true}, Case{"00", true}}) {
    EXPECT_EQ(debug_setting_on(c.value), c.on) << (c.value ? c.value : "(not set)");
  }
}

TEST(Diagnostics, ACatchBlockTellsWhatItCaught) {
  std::string text;
  try {
    throw std::runtime_error("the disk is full");
  } catch (...) {
    // The call takes no argument: it reads the exception being handled, so it belongs inside the
    // catch block.
    text = caught_exception_text();
  }
  EXPECT_EQ(text, "the disk is full");
  try {
    throw 42;
  } catch (...) {
    text = caught_exception_text();
  }
  EXPECT_EQ(text, "an exception that is no std::exception");
}

TEST(Diagnostics, OffTheyWriteNothing) {
  // The silence can't be tested when the run itself has them on; skipping before the capture
  // starts leaves no capture open.
  if (diagnostics_on()) GTEST_SKIP() << kDebugSetting << " is set for this run";
  ::testing::internal::CaptureStderr();
  diagnose("somewhere", "something");
  try {
    throw std::runtime_error("dropped");
  } catch (...) {
    diagnose_caught("a test");
  }
  // Here no exception is being handled, and the call must still return without a word.
  diagnose_caught("outside any catch block");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace purrwick
