// How values kept in SQLite become SQL Server column types and DATETIME values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/tds_tokens.h"

namespace tdssim {

struct TdsColumnType {
  TdsColumnKind kind = TdsColumnKind::Int4;
  uint16_t maxBytes = 0;
};

// The SQL Server type for a declared SQLite column type such as "INT" or "\"NVARCHAR(MAX)\"";
// none for an unknown or missing one (an expression), where the first value decides.
std::optional<TdsColumnType> MapDeclaredType(std::string_view declared);

struct TdsDateTimeValue {
  int32_t days = 0;    // since 1900-01-01
  uint32_t ticks = 0;  // 1/300 s since midnight
};

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS[.fffffff]" ("T" in place of the blank
// allowed), rounded to 1/300 s as SQL Server rounds; none when malformed or outside 1753-9999.
std::optional<TdsDateTimeValue> ParseSqlDateTime(std::string_view text);

}  // namespace tdssim
