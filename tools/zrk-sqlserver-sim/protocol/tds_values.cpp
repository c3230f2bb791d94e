/*
 * Turns SQLite declared column types into SQL Server column kinds, and date text into DATETIME day
 * and tick counts. MapDeclaredType normalises the declaration, splits off a parenthesised length
 * and picks a kind from the base name. ParseSqlDateTime reads fixed-width fields with ReadDigits
 * and Expect and checks the day against DaysInMonth. It then counts days from 1900-01-01 as the
 * difference of two DaysFromCivil results.
 */
#include "protocol/tds_values.h"

#include <cctype>
#include <string>

namespace tdssim {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day is the last day of the year; eras are 400-year
  // cycles of 146097 days. Trace for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
  // 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool ReadDigits(std::string_view s, size_t& at, size_t count, int& value) {
  // Fails without moving at when fewer than count characters remain, so a short string is never
  // read past its end.
  if (s.size() - at < count) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = s[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

bool Expect(std::string_view s, size_t& at, char c) {
  if (at >= s.size() || s[at] != c) return false;
  ++at;
  return true;
}

unsigned DaysInMonth(int year, int month) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<TdsColumnType> MapDeclaredType(std::string_view declared) {
  std::string t;
  for (const char c : declared) {
    // Quotes, brackets, backticks and all whitespace are dropped, so DOUBLE PRECISION becomes
    // DOUBLEPRECISION and [nvarchar] (50) becomes NVARCHAR(50).
    if (c == '"' || c == '[' || c == ']' || c == '`' || std::isspace(static_cast<unsigned char>(c)))
      continue;
    t.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  std::string base = t;
  std::string arg;
  const size_t open = t.find('(');
  if (open != std::string::npos) {
    base = t.substr(0, open);
    const size_t close = t.find(')', open);
    arg = t.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  }
  // Declared length of a text or binary type; 0 stands for MAX or a missing length.
  long length = 0;
  bool lengthOk = arg.empty() || arg == "MAX";
  // Only plain digit strings of at most eight characters are converted, so stol cannot overflow.
  // An argument of 0 leaves lengthOk false. An argument such as 10,2 also fails here, but that
  // matters only to the text and binary kinds.
  if (!lengthOk && arg.find_first_not_of("0123456789") == std::string::npos && arg.size() < 9) {
    length = std::stol(arg);
    lengthOk = length > 0;
  }
  if (base == "INT" || base == "INTEGER") return TdsColumnType{TdsColumnKind::Int4};
  if (base == "SMALLINT") return TdsColumnType{TdsColumnKind::Int2};
  if (base == "TINYINT") return TdsColumnType{TdsColumnKind::Int1};
  if (base == "BIGINT") return TdsColumnType{TdsColumnKind::Int8};
  if (base == "BIT" || base == "BOOLEAN") return TdsColumnType{TdsColumnKind::Bit};
  if (base == "DATETIME" || base == "SMALLDATETIME" || base == "DATE" || base == "DATETIME2")
    return TdsColumnType{TdsColumnKind::DateTime};
  if (base == "REAL" || base == "FLOAT" || base == "DOUBLE" || base == "DOUBLEPRECISION" ||
      base == "DECIMAL" || base == "NUMERIC" || base == "MONEY")
    return TdsColumnType{TdsColumnKind::Float8};
  if (base == "NVARCHAR" || base == "NCHAR" || base == "VARCHAR" || base == "CHAR" ||
      base == "TEXT" || base == "NTEXT" || base == "UNIQUEIDENTIFIER") {
    if (!lengthOk) return std::nullopt;
    // Lengths count characters at two bytes each: NVARCHAR(4000) gives 8000 bytes. NVARCHAR(4001),
    // MAX and a missing length all give the unbounded kind.
    if (length > 0 && length <= 4000)
      return TdsColumnType{TdsColumnKind::NVarChar, static_cast<uint16_t>(length * 2)};
    return TdsColumnType{TdsColumnKind::NVarCharMax};
  }
  if (base == "VARBINARY" || base == "BINARY" || base == "IMAGE" || base == "BLOB") {
    if (!lengthOk) return std::nullopt;
    if (length > 0 && length <= 8000)
      return TdsColumnType{TdsColumnKind::VarBinary, static_cast<uint16_t>(length)};
    return TdsColumnType{TdsColumnKind::VarBinaryMax};
  }
  return std::nullopt;
}

std::optional<TdsDateTimeValue> ParseSqlDateTime(std::string_view s) {
  size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadDigits(s, at, 4, year) || !Expect(s, at, '-') || !ReadDigits(s, at, 2, month) ||
      !Expect(s, at, '-') || !ReadDigits(s, at, 2, day))
    return std::nullopt;
  // The month test runs first, so DaysInMonth only ever sees months 1 to 12.
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > DaysInMonth(year, month))
    return std::nullopt;
  // Fraction of the second in units of 100 ns.
  int64_t fraction = 0;
  if (at < s.size()) {
    if (s[at] != ' ' && s[at] != 'T') return std::nullopt;
    ++at;
    if (!ReadDigits(s, at, 2, hour) || !Expect(s, at, ':') || !ReadDigits(s, at, 2, minute))
      return std::nullopt;
    if (at < s.size()) {
      if (!Expect(s, at, ':') || !ReadDigits(s, at, 2, second)) return std::nullopt;
      if (at < s.size()) {
        // A dot must be followed by at least one digit.
        if (!Expect(s, at, '.') || at == s.size()) return std::nullopt;
        // The first fraction digit is worth 1000000 units of 100 ns. After seven digits scale is
        // 0, so further digits are still checked but add nothing.
        int64_t scale = 1000000;
        for (; at < s.size(); ++at) {
          const char c = s[at];
          if (c < '0' || c > '9') return std::nullopt;
          fraction += (c - '0') * scale;
          scale /= 10;
        }
      }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }
  if (year < 1753) return std::nullopt;
  int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                 DaysFromCivil(1900, 1, 1);
  const int64_t seconds = hour * 3600 + minute * 60 + second;
  // Round half up to 1/300 s: ticks = (seconds * 1e7 + fraction) * 300 / 1e7.
  int64_t ticks = seconds * 300 + (fraction * 300 + 5000000) / 10000000;
  // Rounding can reach a whole day: 23:59:59.9999999 gives 86399 * 300 + 300 ticks, which carries
  // into the next day. This is why the upper date bound is checked only after this step.
  if (ticks >= 300LL * 86400) {
    ticks -= 300LL * 86400;
    ++days;
  }
  if (days > DaysFromCivil(9999, 12, 31) - DaysFromCivil(1900, 1, 1)) return std::nullopt;
  return TdsDateTimeValue{static_cast<int32_t>(days), static_cast<uint32_t>(ticks)};
}

}  // namespace tdssim
