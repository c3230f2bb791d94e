/*
 * Converts between calendar parts and day-count date-times in the proleptic Gregorian calendar.
 * Encoding checks every part, turns the date into a day count through DaysFromCivil shifted by
 * kUnixEpochDay, and adds or subtracts the time of day as a fraction of a day. Decoding rounds to
 * the millisecond and reverses this with CivilFromDays. DecodeDateTime reports an out-of-range
 * value as all-zero parts, which IsValidDateTime relies on. NowLocal reads the system clock and
 * goes through EncodeDateTime.
 */
#include "text/vel_datetime.h"

#include <cmath>
#include <ctime>

namespace {

constexpr int64_t kMSecsPerDay = 86400000;
// Day numbers of 0001-01-01 and 9999-12-31.
constexpr int64_t kMinDay = -693593;
constexpr int64_t kMaxDay = 2958465;
// Day number of 1970-01-01, the epoch of the civil-day routines below.
constexpr int64_t kUnixEpochDay = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the previous year and the leap
  // day falls at the end of the year.
  y -= m <= 2;
  // Floor division into 400-year eras of 146097 days, which also holds for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  // This is the inverse of DaysFromCivil: the same era split, worked back from the day count.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool TryEncodeDateTime(const TDateTimeParts& p, TDateTime& value) {
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
      p.Day > DaysInMonth(p.Year, p.Month) || p.Hour < 0 || p.Hour > 23 || p.Minute < 0 ||
      p.Minute > 59 || p.Second < 0 || p.Second > 59 || p.MilliSecond < 0 || p.MilliSecond > 999) {
    return false;
  }
  const int64_t days =
      DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) +
      kUnixEpochDay;
  const double time =
      static_cast<double>(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.MilliSecond) /
      static_cast<double>(kMSecsPerDay);
  // Before the epoch day the fraction still counts forward from midnight.
  value.Value = days < 0 ? static_cast<double>(days) - time : static_cast<double>(days) + time;
  return true;
}

TDateTime EncodeDateTime(const TDateTimeParts& parts) {
  TDateTime result;
  if (!TryEncodeDateTime(parts, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts parts;
  const double v = value.Value;
  // NaN, infinities and values whose day part lies outside years 1 to 9999 are turned away before
  // the integer conversion.
  if (!std::isfinite(v) || v < static_cast<double>(kMinDay) - 1.0 ||
      v >= static_cast<double>(kMaxDay) + 1.0) {
    return parts;
  }
  int64_t days = static_cast<int64_t>(std::trunc(v));
  int64_t msecs =
      std::llround(std::fabs(v - static_cast<double>(days)) * static_cast<double>(kMSecsPerDay));
  if (msecs >= kMSecsPerDay) {
    // Rounded up to the next midnight: away from day 0 on both sides of it.
    msecs = 0;
    days += v < 0 ? -1 : 1;
  }
  // This is checked again because the rounding carry can step one day past either end.
  if (days < kMinDay || days > kMaxDay) return parts;
  CivilFromDays(days - kUnixEpochDay, parts.Year, parts.Month, parts.Day);
  parts.Hour = static_cast<int>(msecs / 3600000);
  parts.Minute = static_cast<int>(msecs / 60000 % 60);
  parts.Second = static_cast<int>(msecs / 1000 % 60);
  parts.MilliSecond = static_cast<int>(msecs % 1000);
  return parts;
}

bool IsValidDateTime(TDateTime value) {
  // Valid years start at 1, so a Year of 0 can only mean the all-zero result.
  return DecodeDateTime(value).Year != 0;
}

TDateTime NowLocal() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  TDateTimeParts parts;
  parts.Year = local.tm_year + 1900;
  parts.Month = local.tm_mon + 1;
  parts.Day = local.tm_mday;
  parts.Hour = local.tm_hour;
  parts.Minute = local.tm_min;
  // A leap second shows as 59.
  parts.Second = local.tm_sec > 59 ? 59 : local.tm_sec;
  // tv_nsec stays below one second, so this is 0 to 999.
  parts.MilliSecond = static_cast<int>(now.tv_nsec / 1000000);
  return EncodeDateTime(parts);
}
