/*
 * Splits a batch on semicolons while copying quoted literals, bracketed or quoted names and
 * comments whole, so a ';' inside them does not end a statement. On the way it rewrites the T-SQL
 * forms SQLite reads differently: an ISNULL call becomes IFNULL and the N before a Unicode literal
 * is dropped. Each finished piece goes to Classify, which reads its first word to set the kind
 * and, for SELECT, moves a TOP count to a trailing LIMIT. SkipBlanks returns a new position, while
 * ReadName and ReadWord advance the position they are given by reference.
 */
#include "protocol/sql_batch.h"

#include <cctype>

namespace tdssim {

namespace {

// Bytes of 0x80 and above count as word characters, so the UTF-8 letters of a name stay part of
// the word.
bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$' || u >= 0x80;
}

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// T-SQL's ISNULL(a, b) at at, as a word of its own followed by "(".
bool IsIsNullCall(std::string_view s, size_t at) {
  // A word character before it means ISNULL ends a longer name such as MYISNULL, which stays
  // untouched; seven bytes are needed for the six letters and at least the "(".
  if (at > 0 && IsWordChar(s[at - 1])) return false;
  if (s.size() - at < 7) return false;
  for (size_t i = 0; i < 6; ++i)
    if (std::toupper(static_cast<unsigned char>(s[at + i])) != "ISNULL"[i]) return false;
  size_t next = at + 6;
  while (next < s.size() && IsSpace(s[next]))
    ++next;
  return next < s.size() && s[next] == '(';
}

// Skips blanks and comments from at; returns the position of the next token.
size_t SkipBlanks(std::string_view s, size_t at) {
  // An unterminated block or line comment runs to the end of the text, so the result may equal
  // s.size().
  while (at < s.size()) {
    if (IsSpace(s[at])) {
      ++at;
    } else if (s.substr(at, 2) == "--") {
      const size_t end = s.find('\n', at);
      at = end == std::string_view::npos ? s.size() : end + 1;
    } else if (s.substr(at, 2) == "/*") {
      const size_t end = s.find("*/", at + 2);
      at = end == std::string_view::npos ? s.size() : end + 2;
    } else {
      break;
    }
  }
  return at;
}

// Reads a name: [bracketed]]name], "quoted""name" or a bare word.
std::string ReadName(std::string_view s, size_t& at) {
  std::string name;
  if (at >= s.size()) return name;
  const char open = s[at];
  if (open == '[' || open == '"') {
    const char close = open == '[' ? ']' : '"';
    for (++at; at < s.size(); ++at) {
      if (s[at] == close) {
        if (at + 1 < s.size() && s[at + 1] == close) {
          name.push_back(close);
          ++at;
        } else {
          ++at;
          break;
        }
      } else {
        name.push_back(s[at]);
      }
    }
    return name;
  }
  while (at < s.size() && IsWordChar(s[at]))
    name.push_back(s[at++]);
  return name;
}

// Reads a bare word at at (upper-cased), or nothing.
std::string ReadWord(std::string_view s, size_t& at) {
  std::string word;
  // Only letters are read; if a digit, '_' or other word character follows, the result is empty
  // although at has moved, so "TOP5" is not taken as TOP.
  while (at < s.size() && std::isalpha(static_cast<unsigned char>(s[at])))
    word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(s[at++]))));
  if (at < s.size() && IsWordChar(s[at])) return {};
  return word;
}

// "SELECT [DISTINCT|ALL] TOP n ..." and "TOP (n)" become "SELECT ... LIMIT n".
void TranslateTop(std::string& text, size_t afterSelect) {
  // Example: "SELECT TOP (5) a FROM t" loses "TOP (5)" and becomes "SELECT  a FROM t" followed by
  // a new line and "LIMIT 5".
  size_t at = SkipBlanks(text, afterSelect);
  size_t probe = at;
  const std::string word = ReadWord(text, probe);
  if (word == "DISTINCT" || word == "ALL") at = SkipBlanks(text, probe);
  const size_t topStart = at;
  if (ReadWord(text, at) != "TOP") return;
  at = SkipBlanks(text, at);
  const bool parenthesised = at < text.size() && text[at] == '(';
  if (parenthesised) at = SkipBlanks(text, at + 1);
  const size_t digits = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
    ++at;
  // A count with no digits, such as a variable, or with more than nine digits leaves the statement
  // as it was.
  if (at == digits || at - digits > 9) return;
  const std::string count = text.substr(digits, at - digits);
  if (parenthesised) {
    at = SkipBlanks(text, at);
    if (at >= text.size() || text[at] != ')') return;
    ++at;
  }
  // The count must be followed by a blank or the end, so "TOP 5," is left as it was.
  if (at < text.size() && !IsSpace(text[at])) return;
  text.erase(topStart, at - topStart);
  text += "\nLIMIT " + count;  // a new line ends a trailing line comment
}

SqlStatement Classify(std::string text) {
  SqlStatement st;
  const size_t start = SkipBlanks(text, 0);
  size_t at = start;
  while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]))) {
    st.keyword.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[at]))));
    ++at;
  }
  // A keyword glued to a digit or '_', as in "SET_x", is cleared, and the statement becomes Other.
  if (at < text.size() && IsWordChar(text[at])) st.keyword.clear();
  // A WITH statement counts as a SELECT, but only a statement that starts with SELECT has its TOP
  // translated.
  if (st.keyword == "SELECT" || st.keyword == "WITH") {
    st.kind = SqlStatementKind::Select;
    if (st.keyword == "SELECT") TranslateTop(text, at);
  } else if (st.keyword == "SET") {
    st.kind = SqlStatementKind::Set;
  } else if (st.keyword == "USE") {
    at = SkipBlanks(text, at);
    st.useName = ReadName(text, at);
    // USE counts only when nothing but blanks and comments follows the name; "USE db x" becomes
    // Other.
    st.kind = SkipBlanks(text, at) == text.size() ? SqlStatementKind::Use : SqlStatementKind::Other;
  }
  st.text = std::move(text);
  return st;
}

}  // namespace

std::vector<SqlStatement> SplitSqlBatch(std::string_view s) {
  std::vector<SqlStatement> out;
  std::string current;
  auto finish = [&] {
    // A piece holding only blanks or comments, as between ";;", is dropped.
    if (SkipBlanks(current, 0) < current.size()) out.push_back(Classify(std::move(current)));
    current.clear();
  };
  size_t at = 0;
  while (at < s.size()) {
    const char c = s[at];
    if (c == ';') {
      finish();
      ++at;
    } else if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      size_t end = at + 1;
      for (;;) {
        // An unterminated literal or name takes the rest of the batch, so a later ';' does not
        // split it.
        end = s.find(close, end);
        if (end == std::string_view::npos) {
          end = s.size();
          break;
        }
        ++end;
        // A doubled closing character continues the literal, as in 'it''s'.
        if (end < s.size() && s[end] == close) {
          ++end;  // doubled closing character
          continue;
        }
        break;
      }
      current.append(s.substr(at, end - at));
      at = end;
    } else if (s.substr(at, 2) == "--" || s.substr(at, 2) == "/*") {
      // SkipBlanks also takes the blanks and further comments after this one; they are copied
      // unchanged.
      const size_t end = SkipBlanks(s, at);
      current.append(s.substr(at, end - at));
      at = end;
    } else if (IsIsNullCall(s, at)) {
      current.append("IFNULL");  // SQLite reads ISNULL as the postfix operator
      at += 6;
    } else if ((c == 'N' || c == 'n') && at + 1 < s.size() && s[at + 1] == '\'' &&
               (at == 0 || !IsWordChar(s[at - 1]))) {
      ++at;  // N'text' is a Unicode literal; every SQLite literal already is one
    } else {
      // Up to the next character that may start any of the above, in one piece.
      size_t end = s.find_first_of(";'\"[-/IiNn", at + 1);
      if (end == std::string_view::npos) end = s.size();
      current.append(s.substr(at, end - at));
      at = end;
    }
  }
  finish();
  return out;
}

}  // namespace tdssim
