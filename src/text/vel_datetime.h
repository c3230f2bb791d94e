// Date-time values of the system: days since 30 December 1899, time of day as the fraction,
// no time zone. A distinct type so that encoders can tell a date-time from a plain double.
#pragma once

#include <compare>
#include <cstdint>

struct TDateTime {
  double Value = 0.0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double value) : Value(value) {}
  friend constexpr auto operator<=>(const TDateTime&, const TDateTime&) = default;
};

struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// Proleptic Gregorian calendar; the fraction of negative values counts from midnight as the
// runtime did (the time part is the absolute fraction).
TDateTime EncodeDateTime(const TDateTimeParts& parts);
TDateTimeParts DecodeDateTime(TDateTime value);
// The current local date and time.
TDateTime NowLocal();
