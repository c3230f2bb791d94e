#include "cli/vel_migratestop.h"

#include <gtest/gtest.h>

#include "engine/vel_convertthread.h"
#include "localisation/temp_folder.h"

namespace {

TEST(MigrateStop, WithoutARunEveryRequestEndsAtOnce) {
  TVelOperatorStop stop;
  EXPECT_FALSE(stop.Request());
  EXPECT_TRUE(stop.Requested());
}

TEST(MigrateStop, TheFirstRequestStopsTheRunTheSecondEndsAtOnce) {
  TempFolder folder;
  // Never started: the thread object only takes the stop request.
  TVelConvertThread thread(TVelConvertContext{folder.Path(), folder.Path(), ""});
  TVelOperatorStop stop;
  stop.Attach(&thread);
  EXPECT_FALSE(stop.Requested());
  EXPECT_TRUE(stop.Request());
  EXPECT_TRUE(thread.Terminated());
  EXPECT_FALSE(stop.Request());
}

TEST(MigrateStop, AfterTheRunHasEndedTheFirstRequestOnlyCounts) {
  TempFolder folder;
  auto thread =
      std::make_unique<TVelConvertThread>(TVelConvertContext{folder.Path(), folder.Path(), ""});
  TVelOperatorStop stop;
  stop.Attach(thread.get());
  stop.Detach();
  thread.reset();
  // The log is being written: nothing to stop, and no reason to end at once yet.
  EXPECT_TRUE(stop.Request());
  EXPECT_TRUE(stop.Requested());
  EXPECT_FALSE(stop.Request());
}

}  // namespace
