#include "cli/vel_migraterate.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using TClock = TVelRateMeter::TClock;

const TClock::time_point kStart{};

TClock::time_point At(long long ms) {
  return kStart + milliseconds(ms);
}

// The rate is that of the last seconds: what happened before the window no longer counts.
TEST(MigrateRate, TheRateCountsOnlyTheWindow) {
  TVelRateMeter meter(milliseconds(5000));
  EXPECT_FALSE(meter.PerSecond(milliseconds(0)));
  meter.Add(At(0), 0);
  EXPECT_FALSE(meter.PerSecond(milliseconds(0)));
  // A slow start: 10 per second for 20 s.
  for (int s = 1; s <= 20; ++s)
    meter.Add(At(s * 1000), s * 10);
  ASSERT_TRUE(meter.PerSecond(milliseconds(1000)));
  EXPECT_DOUBLE_EQ(*meter.PerSecond(milliseconds(1000)), 10.0);
  EXPECT_EQ(meter.Span(), milliseconds(5000));
  // Then 100 per second, polled every 100 ms: after one window only the new pace is left.
  int64_t count = 200;
  for (int t = 20100; t <= 25000; t += 100)
    meter.Add(At(t), count += 10);
  EXPECT_DOUBLE_EQ(*meter.PerSecond(milliseconds(1000)), 100.0);
  // Half a window later it is still 100, not the average since the start.
  for (int t = 25100; t <= 27500; t += 100)
    meter.Add(At(t), count += 10);
  EXPECT_DOUBLE_EQ(*meter.PerSecond(milliseconds(1000)), 100.0);
  EXPECT_LE(meter.Span(), milliseconds(5000));
  meter.Reset();
  EXPECT_EQ(meter.Span(), milliseconds(0));
}

TEST(MigrateRate, NoRateBeforeTheSamplesSpanEnough) {
  TVelRateMeter meter(milliseconds(5000));
  meter.Add(At(0), 0);
  meter.Add(At(900), 90);
  EXPECT_FALSE(meter.PerSecond(milliseconds(1000)));
  meter.Add(At(1000), 100);
  ASSERT_TRUE(meter.PerSecond(milliseconds(1000)));
  EXPECT_DOUBLE_EQ(*meter.PerSecond(milliseconds(1000)), 100.0);
  // Nothing created for a while: the rate falls to zero, it does not stay at the last one.
  meter.Add(At(7000), 100);
  EXPECT_DOUBLE_EQ(*meter.PerSecond(milliseconds(1000)), 0.0);
}

// The time left of the current row from the pace of its last seconds; a new row starts over.
TEST(MigrateRate, TheTimeLeftFollowsTheRowsRecentPace) {
  TVelLivePace pace;
  TVelLiveFigures f = pace.Update(At(0), 0, 1, 0, 100);
  EXPECT_EQ(f.Done, 0);
  EXPECT_EQ(f.Total, 100);
  EXPECT_FALSE(f.ItemsPerSecond);
  EXPECT_FALSE(f.Left);
  // One record a second, two objects each.
  for (int s = 1; s <= 2; ++s)
    f = pace.Update(At(s * 1000), 2 * s, 1, s, 100);
  ASSERT_TRUE(f.ItemsPerSecond);
  EXPECT_DOUBLE_EQ(*f.ItemsPerSecond, 2.0);
  EXPECT_FALSE(f.Left) << "too early for a time left";
  f = pace.Update(At(3000), 6, 1, 3, 100);
  ASSERT_TRUE(f.Left);
  EXPECT_EQ(*f.Left, milliseconds(97000));
  // Records an earlier run migrated go by fast; once they are out of the window the estimate
  // is the pace of the real work again.
  f = pace.Update(At(4000), 8, 1, 50, 100);
  EXPECT_LT(*f.Left, milliseconds(10000));
  for (int s = 5; s <= 10; ++s)
    f = pace.Update(At(s * 1000), 2 * s, 1, 50 + (s - 4), 100);
  EXPECT_EQ(*f.Left, milliseconds(44000));

  // The next row: no time left until a few seconds of it have passed; the object rate goes on.
  f = pace.Update(At(10500), 21, 2, 0, 400);
  EXPECT_FALSE(f.Left);
  EXPECT_TRUE(f.ItemsPerSecond);
  // A row whose total is not known yet gets none either.
  TVelLivePace unknown;
  for (int s = 0; s <= 6; ++s)
    f = unknown.Update(At(s * 1000), s, 1, s, -1);
  EXPECT_FALSE(f.Left);
  // Nor one that stands still.
  TVelLivePace still;
  for (int s = 0; s <= 6; ++s)
    f = still.Update(At(s * 1000), 0, 1, 5, 100);
  EXPECT_FALSE(f.Left);
}

TEST(MigrateRate, RatesShowOneDecimalBelowTen) {
  const std::pair<double, const char*> cases[] = {{0, "0.0"},   {0.26, "0.3"}, {9.94, "9.9"},
                                                  {9.96, "10"}, {12.4, "12"},  {1499.6, "1500"},
                                                  {-1, "0.0"}};
  for (const auto& [rate, text] : cases)
    EXPECT_EQ(FormatRate(rate), text) << rate;
}

}  // namespace
