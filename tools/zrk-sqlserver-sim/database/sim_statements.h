// Prepared statements of one connection, kept for reuse. Statements that differ only in the
// integer literals of their WHERE clause (as the migration's "...WHERE kTicket=4711") share one
// prepared form with the literals bound as parameters, as SQL Server's simple parameterization
// does; preparing is most of the cost of a small SELECT.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tdssim {

// The statement with every integer literal that follows a comparison operator after the first
// WHERE replaced by ?1, ?2, ... and the literals' values, in order. Literals inside strings,
// quoted names and comments stay.
struct SimParameterizedSql {
  std::string text;
  std::vector<int64_t> values;
};
SimParameterizedSql ParameterizeSql(std::string_view sql);

class SimStatementCache {
 public:
  static constexpr size_t Capacity = 64;

  explicit SimStatementCache(sqlite3* db) : db_(db) {}
  ~SimStatementCache();
  SimStatementCache(const SimStatementCache&) = delete;
  SimStatementCache& operator=(const SimStatementCache&) = delete;

  // A reset statement with the literals bound, ready to step; nullptr when sql does not prepare
  // as exactly one read-only statement, which the caller then prepares itself to report why.
  // The statement stays the cache's; reset it after use.
  sqlite3_stmt* Find(std::string_view sql);

 private:
  struct Entry {
    std::string key;
    sqlite3_stmt* statement;
  };

  sqlite3* db_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace tdssim
