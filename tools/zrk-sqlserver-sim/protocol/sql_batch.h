// Splits the text of a SQL batch into statements and tells what each one is, so that the server
// runs SELECT, acknowledges USE and SET, and refuses the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tdssim {

enum class SqlStatementKind { Select, Use, Set, Other };

struct SqlStatement {
  SqlStatementKind kind = SqlStatementKind::Other;
  // As SQLite takes it: N'...' loses its N, SELECT TOP n becomes LIMIT n, ISNULL( IFNULL(.
  std::string text;
  std::string keyword;  // first word, upper case ("" when the statement starts otherwise)
  std::string useName;  // USE: the database name without brackets or quotes; may be empty
};

// Statements end at ";" outside literals, quoted names and comments; empty ones are dropped.
std::vector<SqlStatement> SplitSqlBatch(std::string_view utf8);

}  // namespace tdssim
