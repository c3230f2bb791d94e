// Regular expressions over 8-bit Windows-1252 text (PCRE2, no UTF mode).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// A pattern that does not compile, or a match that PCRE2 aborts (limits exceeded).
class EVelRegExprError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TVelRegExprOption {
  CaseInsensitive,  // ASCII letters match either case
  MultiLine,        // "^" and "$" match at every line start and end
  DotAll,           // "." also matches line breaks
};

// Line ends are CR, LF and CR LF, whichever the subject uses. Other characters that PCRE2 can
// treat as line ends (VT, FF, 0x85) are ordinary text here: 0x85 is an ellipsis in Windows-1252.
class TVelRegExpr {
 public:
  // Starts with multi-line and dot-all on, case-insensitive off.
  TVelRegExpr();
  ~TVelRegExpr();
  TVelRegExpr(const TVelRegExpr&) = delete;
  TVelRegExpr& operator=(const TVelRegExpr&) = delete;

  void SetOption(TVelRegExprOption kind, bool on);
  bool Option(TVelRegExprOption kind) const;
  // Compiles at once; a bad pattern raises EVelRegExprError with PCRE2's message and offset.
  void SetPattern(std::string_view pattern);
  const std::string& Pattern() const { return pattern_; }
  // Searches Subject from its start; true on a match. Without a pattern raises EVelRegExprError.
  bool Match(std::string_view subject);
  // Capture group N of the last match (0: the whole match); empty for a group that did not take
  // part, beyond the groups of the match, or when the last match failed.
  std::string Group(int n) const;
  // Number of groups of the last match, group 0 included (0 after a failed match).
  int GroupCount() const { return groupCount_; }

  // Escapes the pattern characters \ ^ $ . [ ] | ( ) ? * + { } with "\"; NUL becomes "\0"
  // ("\000" in front of an octal digit, which would otherwise extend the escape).
  static std::string QuoteMeta(std::string_view text);

 private:
  struct TCode;
  struct TMatchData;
  void Compile();

  unsigned options_;
  std::string pattern_;
  bool hasPattern_ = false;
  std::unique_ptr<TCode> code_;
  std::unique_ptr<TMatchData> matchData_;
  std::string subject_;
  int groupCount_ = 0;
};
