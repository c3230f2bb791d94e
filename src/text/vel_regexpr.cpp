/*
 * Wraps PCRE2 in 8-bit mode. Options are kept as PCRE2 flags, and SetPattern and any SetOption
 * that changes a flag compile at once. Match searches a private copy of the subject, so Group can
 * cut captured text out of it later. Compile replaces the code and match data together, and only
 * after both were created. A failing compile leaves no code, so Match then raises until a good
 * pattern is set.
 */
#include "text/vel_regexpr.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

struct TVelRegExpr::TCode {
  pcre2_code* code = nullptr;
  ~TCode() { pcre2_code_free(code); }
};

struct TVelRegExpr::TMatchData {
  pcre2_match_data* data = nullptr;
  ~TMatchData() { pcre2_match_data_free(data); }
};

namespace {

uint32_t ToPcreFlag(TVelRegExprOption kind) {
  switch (kind) {
    case TVelRegExprOption::CaseInsensitive:
      return PCRE2_CASELESS;
    case TVelRegExprOption::MultiLine:
      return PCRE2_MULTILINE;
    case TVelRegExprOption::DotAll:
      return PCRE2_DOTALL;
  }
  return 0;
}

// Falls back to the bare number when PCRE2 cannot give a message for the code or the message does
// not fit the buffer.
std::string PcreMessage(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

struct TCompileContext {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  ~TCompileContext() { pcre2_compile_context_free(context); }
};

}  // namespace

TVelRegExpr::TVelRegExpr() : options_(PCRE2_MULTILINE | PCRE2_DOTALL) {}

TVelRegExpr::~TVelRegExpr() = default;

void TVelRegExpr::SetOption(TVelRegExprOption kind, bool on) {
  const unsigned old = options_;
  if (on)
    options_ |= ToPcreFlag(kind);
  else
    options_ &= ~ToPcreFlag(kind);
  // Recompiles only for a real change to a stored pattern; a recompile that fails raises here.
  if (old != options_ && hasPattern_) Compile();
}

bool TVelRegExpr::Option(TVelRegExprOption kind) const {
  return (options_ & ToPcreFlag(kind)) != 0;
}

void TVelRegExpr::SetPattern(std::string_view pattern) {
  pattern_.assign(pattern);
  hasPattern_ = true;
  Compile();
}

void TVelRegExpr::Compile() {
  code_.reset();
  matchData_.reset();
  groupCount_ = 0;
  TCompileContext context;
  if (!context.context) throw EVelRegExprError("Out of memory compiling regular expression");
  // CR, LF and CR LF end lines for "^", "$" and "\R"; the other line ends PCRE2 knows stay
  // ordinary text.
  pcre2_set_newline(context.context, PCRE2_NEWLINE_ANYCRLF);
  pcre2_set_bsr(context.context, PCRE2_BSR_ANYCRLF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto code = std::make_unique<TCode>();
  code->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                             options_, &error, &offset, context.context);
  if (!code->code) {
    // Keeps later SetOption calls from recompiling the bad pattern.
    hasPattern_ = false;
    throw EVelRegExprError("Invalid regular expression at offset " + std::to_string(offset) + ": " +
                           PcreMessage(error));
  }
  auto data = std::make_unique<TMatchData>();
  // Sized from the pattern's capture groups, so Match never sees an ovector that is too small.
  data->data = pcre2_match_data_create_from_pattern(code->code, nullptr);
  if (!data->data) throw EVelRegExprError("Out of memory compiling regular expression");
  code_ = std::move(code);
  matchData_ = std::move(data);
}

bool TVelRegExpr::Match(std::string_view subject) {
  groupCount_ = 0;
  // Reset before the checks, so a failed or raising match leaves Group empty.
  subject_.clear();
  if (!code_) throw EVelRegExprError("No regular expression to match");
  subject_.assign(subject);
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject_.data()),
                             subject_.size(), 0, 0, matchData_->data, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw EVelRegExprError("Regular expression match failed: " + PcreMessage(rc));
  // rc == 0 would mean the ovector is too small; it is sized from the pattern, so it is not.
  groupCount_ = rc > 0 ? rc : static_cast<int>(pcre2_get_ovector_count(matchData_->data));
  return true;
}

std::string TVelRegExpr::Group(int n) const {
  if (n < 0 || n >= groupCount_) return {};
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData_->data);
  const PCRE2_SIZE start = ovector[2 * n];
  const PCRE2_SIZE end = ovector[2 * n + 1];
  // Unset groups and offsets outside the stored subject give an empty string.
  if (start == PCRE2_UNSET || end < start || end > subject_.size()) return {};
  return subject_.substr(start, end - start);
}

std::string TVelRegExpr::QuoteMeta(std::string_view text) {
  std::string result;
  // Leaves room for a quarter more characters as escapes.
  result.reserve(text.size() + text.size() / 4);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
      case '^':
      case '$':
      case '.':
      case '[':
      case ']':
      case '|':
      case '(':
      case ')':
      case '?':
      case '*':
      case '+':
      case '{':
      case '}':
        result += '\\';
        result += c;
        break;
      case '\0': {
        // "\0" takes up to two further octal digits; spell them out when a digit follows.
        const bool octalNext = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
        // For NUL then "5" this gives "\0005", which is NUL followed by a literal 5, where "\05"
        // would read as one octal escape.
        result += octalNext ? "\\000" : "\\0";
        break;
      }
      default:
        result += c;
    }
  }
  return result;
}
