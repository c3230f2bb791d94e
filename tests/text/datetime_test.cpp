/*
 * Tests the day-number date type: whole days counted from 1899-12-30, with the time of day as the
 * fraction, from year 1 to 9999. Encoding rejects impossible parts, while decoding turns values
 * outside the range, NaN and infinities into all-zero parts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "text/vel_datetime.h"

namespace {

TEST(DateTime, KnownDayNumbers) {
  struct Case {
    TDateTimeParts parts;
    double value;
  };
  // Worked example: 1899-12-31 06:00 is one day plus a quarter, 1.25. Before day 0 the sign covers
  // the whole value, so 1899-12-29 06:00 is -1.25 rather than -2 + 0.25.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},       {{1899, 12, 31, 6, 0, 0, 0}, 1.25},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},         {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
      {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},    {{2024, 2, 29, 0, 0, 0, 0}, 45351.0},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},     {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
      {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts).Value, c.value) << c.value;
    EXPECT_EQ(DecodeDateTime(TDateTime(c.value)), c.parts) << c.value;
  }
}

TEST(DateTime, RoundTripWithMilliseconds) {
  for (int year : {1, 1600, 1899, 1900, 2000, 2038, 9999}) {
    // Milliseconds at both ends of a day must survive encoding and decoding in every tested year,
    // the calendar's ends included.
    const TDateTimeParts parts{year, 12, 31, 23, 59, 59, 999};
    EXPECT_EQ(DecodeDateTime(EncodeDateTime(parts)), parts) << year;
    const TDateTimeParts early{year, 1, 1, 0, 0, 0, 1};
    EXPECT_EQ(DecodeDateTime(EncodeDateTime(early)), early) << year;
  }
}

TEST(DateTime, RoundingToTheNextMidnightMovesTheDay) {
  const TDateTimeParts next{1900, 1, 2, 0, 0, 0, 0};
  // Decoding rounds to the millisecond, and 2.9999999999 lies within one of day 3, so the carry
  // gives 1900-01-02 midnight rather than 23:59:59.999. For negative values the carry goes away
  // from zero: -1.9999999999 becomes -2, which is 1899-12-28.
  EXPECT_EQ(DecodeDateTime(TDateTime(2.9999999999)), next);
  const TDateTimeParts before{1899, 12, 28, 0, 0, 0, 0};
  EXPECT_EQ(DecodeDateTime(TDateTime(-1.9999999999)), before);
}

TEST(DateTime, InvalidPartsRaise) {
  // The cases cover 29 February in a non-leap year (including 1900, which is divisible by 100 but
  // not 400), month 13, years 0 and 10000, day 31 in April, and each time field one past its
  // largest value.
  const TDateTimeParts bad[] = {
      {2023, 2, 29, 0, 0, 0, 0},   {1900, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0},
      {0, 1, 1, 0, 0, 0, 0},       {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0},
      {2024, 1, 1, 0, 0, 0, 1000}, {2024, 4, 31, 0, 0, 0, 0}, {10000, 1, 1, 0, 0, 0, 0},
  };
  for (const TDateTimeParts& parts : bad) {
    EXPECT_THROW(EncodeDateTime(parts), EConvertError) << parts.Year << "-" << parts.Month;
    // TryEncodeDateTime must leave its output untouched on failure, so a sentinel of 7.0 is
    // checked afterwards.
    TDateTime untouched(7.0);
    EXPECT_FALSE(TryEncodeDateTime(parts, untouched));
    EXPECT_EQ(untouched.Value, 7.0);
  }
  // 2000 is divisible by 400 and is therefore a leap year.
  EXPECT_NO_THROW(EncodeDateTime({2000, 2, 29, 0, 0, 0, 0}));
}

TEST(DateTime, OutOfRangeValuesDecodeToZero) {
  const TDateTimeParts zero{};
  for (const double v :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e20,
        1e20, 2958466.5, -693595.0}) {
    EXPECT_EQ(DecodeDateTime(TDateTime(v)), zero) << v;
    EXPECT_FALSE(IsValidDateTime(TDateTime(v))) << v;
  }
  // The ends of the calendar and day 0 are dates.
  for (const double v : {0.0, -693593.0, 2958465.999}) {
    EXPECT_TRUE(IsValidDateTime(TDateTime(v))) << v;
  }
}

TEST(DateTime, NowIsTheLocalClock) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const TDateTimeParts parts = DecodeDateTime(NowLocal());
  EXPECT_EQ(parts.Year, local.tm_year + 1900);
  EXPECT_EQ(parts.Month, local.tm_mon + 1);
  // Minutes may have turned over in between; a difference of a minute is the most.
  const int seconds = parts.Hour * 3600 + parts.Minute * 60 + parts.Second;
  // The local clock is read the same way on the test side, so both sides use the same time zone.
  const int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  EXPECT_LE(std::abs(seconds - expected), 60);
}

}  // namespace
