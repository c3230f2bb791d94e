// Date-time values of the system: days since 30 December 1899, time of day as the fraction,
// no time zone. A distinct type so that encoders can tell a date-time from a plain double.
#pragma once

#include <compare>
#include <cstdint>
#include <stdexcept>

// A text or value that cannot be converted (an invalid number or date).
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TDateTime {
  double Value = 0.0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double value) : Value(value) {}
  friend constexpr auto operator<=>(const TDateTime&, const TDateTime&) = default;
};

struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
  friend constexpr bool operator==(const TDateTimeParts&, const TDateTimeParts&) = default;
};

// Proleptic Gregorian calendar; the fraction of negative values counts from midnight as the
// runtime did (the time part is the absolute fraction).
// Years 1 to 9999; an invalid part raises EConvertError ("Invalid argument to date encode").
TDateTime EncodeDateTime(const TDateTimeParts& parts);
// The same without raising; false leaves value untouched.
bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& value);
// Rounded to the millisecond. A value outside years 1 to 9999 (or not finite) gives all parts 0.
TDateTimeParts DecodeDateTime(TDateTime value);
// A value that DecodeDateTime can take apart. Any other (NaN, infinite, beyond the calendar)
// carries no date, and the text forms write it as the value 0.
bool IsValidDateTime(TDateTime value);
// The current local date and time.
TDateTime NowLocal();
