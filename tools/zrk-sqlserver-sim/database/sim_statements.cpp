/*
 * Caches prepared SQLite statements under their text with integer literals after WHERE replaced by
 * numbered parameters, so queries that differ only in those numbers share one statement.
 * ParameterizeSql steps over quoted strings, bracketed names and comments and turns each
 * qualifying literal into ?N while collecting its value. SimStatementCache::Find looks up or
 * prepares that text, keeps entries in most-recently-used order and binds the collected values
 * before returning the statement.
 */
#include "database/sim_statements.h"

#include <sqlite3.h>

#include <cctype>

namespace tdssim {

namespace {

// A digit right after one of these, as in col2, is never taken as a literal.
bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$' || c == '.' || u >= 0x80;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The end of the literal, quoted name or comment that starts at at, or at itself.
size_t SkipQuoted(std::string_view s, size_t at) {
  const char c = s[at];
  if (c == '\'' || c == '"' || c == '[' || c == '`') {
    const char close = c == '[' ? ']' : c;
    for (size_t i = at + 1; i < s.size(); ++i) {
      if (s[i] != close) continue;
      if (i + 1 < s.size() && s[i + 1] == close) {
        ++i;
        continue;
      }
      return i + 1;
    }
    return s.size();
  }
  if (s.substr(at, 2) == "--") {
    const size_t end = s.find('\n', at);
    return end == std::string_view::npos ? s.size() : end + 1;
  }
  if (s.substr(at, 2) == "/*") {
    const size_t end = s.find("*/", at + 2);
    return end == std::string_view::npos ? s.size() : end + 2;
  }
  return at;
}

// Matches WHERE in any case, but only as a whole word, so NOWHERE and WHERE_X do not count.
bool IsWhere(std::string_view s, size_t at) {
  if (s.size() - at < 5 || (at > 0 && IsWordChar(s[at - 1]))) return false;
  for (size_t i = 0; i < 5; ++i)
    if (std::toupper(static_cast<unsigned char>(s[at + i])) != "WHERE"[i]) return false;
  return at + 5 == s.size() || !IsWordChar(s[at + 5]);
}

}  // namespace

SimParameterizedSql ParameterizeSql(std::string_view s) {
  SimParameterizedSql out;
  out.text.reserve(s.size() + 8);
  bool afterWhere = false;
  char lastToken = 0;  // the last character that was neither blank nor part of a comment
  size_t copied = 0;   // s before this is in out.text
  size_t at = 0;
  while (at < s.size()) {
    const size_t skipped = SkipQuoted(s, at);
    if (skipped != at) {
      const bool comment = s[at] == '-' || s[at] == '/';
      if (!comment) lastToken = s[skipped - 1];
      at = skipped;
      continue;
    }
    const char c = s[at];
    if (!afterWhere && (c == 'W' || c == 'w') && IsWhere(s, at)) afterWhere = true;
    // "SELECT a FROM t WHERE id = 42" becomes "SELECT a FROM t WHERE id = ?1" with values {42}.
    if (afterWhere && IsDigit(c) && (at == 0 || !IsWordChar(s[at - 1])) &&
        (lastToken == '=' || lastToken == '<' || lastToken == '>')) {
      size_t end = at;
      while (end < s.size() && IsDigit(s[end]))
        ++end;
      // At most 18 digits always fit; 1e5, 1.5 and 12abc are no integer literals.
      if (end - at <= 18 && (end == s.size() || !IsWordChar(s[end]))) {
        int64_t value = 0;
        for (size_t i = at; i < end; ++i)
          value = value * 10 + (s[i] - '0');
        out.values.push_back(value);
        out.text.append(s.substr(copied, at - copied));
        out.text += '?';
        out.text += std::to_string(out.values.size());
        // Marking the last token as a digit keeps a number that directly follows this one from
        // being replaced too.
        lastToken = '0';
        at = copied = end;
        continue;
      }
    }
    if (!std::isspace(static_cast<unsigned char>(c))) lastToken = c;
    ++at;
  }
  out.text.append(s.substr(copied));
  return out;
}

SimStatementCache::~SimStatementCache() {
  for (Entry& e : entries_)
    sqlite3_finalize(e.statement);
}

sqlite3_stmt* SimStatementCache::Find(std::string_view sql) {
  // A parameter of the statement's own could take a literal's place.
  if (sql.find('?') != std::string_view::npos) return nullptr;
  SimParameterizedSql parameterized = ParameterizeSql(sql);
  sqlite3_stmt* statement = nullptr;
  // A hit moves the entry to the front and clears the old bindings before new values are bound.
  if (const auto found = index_.find(parameterized.text); found != index_.end()) {
    entries_.splice(entries_.begin(), entries_, found->second);
    statement = found->second->statement;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  } else {
    const std::string& text = parameterized.text;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &statement, &tail) !=
            SQLITE_OK ||
        !statement) {
      sqlite3_finalize(statement);
      return nullptr;
    }
    bool alone = true;
    for (const char* p = tail; p && *p; ++p)
      alone = alone && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n');
    // For trailing text, a write, or a bind count that differs from the number of collected
    // literals, the cache returns null and RunSelect prepares and reports the text itself.
    if (!alone || !sqlite3_stmt_readonly(statement) ||
        sqlite3_bind_parameter_count(statement) != static_cast<int>(parameterized.values.size())) {
      sqlite3_finalize(statement);
      return nullptr;
    }
    // At Capacity the least recently used entry, at the back, is evicted and finalized.
    if (entries_.size() == Capacity) {
      index_.erase(entries_.back().key);
      sqlite3_finalize(entries_.back().statement);
      entries_.pop_back();
    }
    entries_.push_front(Entry{std::move(parameterized.text), statement});
    index_.emplace(entries_.front().key, entries_.begin());
  }
  for (size_t i = 0; i < parameterized.values.size(); ++i)
    sqlite3_bind_int64(statement, static_cast<int>(i + 1), parameterized.values[i]);
  return statement;
}

}  // namespace tdssim
