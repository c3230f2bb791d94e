/*
 * Tests TVelRegExpr, a PCRE2-based matcher over byte strings, and its static QuoteMeta. SetPattern
 * compiles a pattern and SetOption compiles it again with the new flags. Match searches the
 * subject and keeps the groups of its last attempt for Group and GroupCount, and errors surface as
 * EVelRegExprError.
 */
#include "text/vel_regexpr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// With the default options, ^ and $ match at each line and '.+' crosses the CRLF, so the match is
// 'b\r\nc'; upper-case input fails.
TEST(RegExprTest, StartsMultiLineAndDotAllButCaseSensitive) {
  TVelRegExpr re;
  EXPECT_TRUE(re.Option(TVelRegExprOption::MultiLine));
  EXPECT_TRUE(re.Option(TVelRegExprOption::DotAll));
  EXPECT_FALSE(re.Option(TVelRegExprOption::CaseInsensitive));
  re.SetPattern("^b.+c$");
  EXPECT_TRUE(re.Match("a\r\nb\r\nc"));
  EXPECT_EQ(re.Group(0), "b\r\nc");
  EXPECT_FALSE(re.Match("A\r\nB\r\nC"));
}

// Each line-break convention must end a line for "^"/"$" and be crossed by "." only in dot-all.
TEST(RegExprTest, LineBreakConventions) {
  struct Case {
    std::string name;
    std::string br;
  };
  for (const Case& c : std::vector<Case>{{"CRLF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}}) {
    SCOPED_TRACE(c.name);
    const std::string subject = "first" + c.br + "second line" + c.br + "third";
    TVelRegExpr re;
    re.SetPattern("^second line$");
    EXPECT_TRUE(re.Match(subject));
    EXPECT_EQ(re.Group(0), "second line");

    // CRLF is one line end of two bytes, so a single '.' bridges only the one-byte breaks, while
    // '.+' crosses all three kinds.
    re.SetPattern("first.second");
    EXPECT_EQ(re.Match(subject), c.br.size() == 1);
    re.SetPattern("first.+second");
    EXPECT_TRUE(re.Match(subject));

    re.SetOption(TVelRegExprOption::DotAll, false);
    EXPECT_FALSE(re.Match(subject));
    // Without dot-all, the greedy '.*' still stops at the first line end.
    re.SetPattern("^(.*)$");
    ASSERT_TRUE(re.Match(subject));
    EXPECT_EQ(re.Group(1), "first");

    re.SetOption(TVelRegExprOption::MultiLine, false);
    re.SetPattern("^second");
    EXPECT_FALSE(re.Match(subject));
    re.SetPattern("line$");
    EXPECT_FALSE(re.Match(subject));
  }
}

// Characters that other PCRE2 line conventions treat as breaks are text in Windows-1252.
TEST(RegExprTest, EllipsisVerticalTabAndFormFeedAreNotLineEnds) {
  TVelRegExpr re;
  re.SetPattern("^b");
  // Under the default options, ^ does not match after byte 0x85, a vertical tab or a form feed,
  // and without dot-all '.' matches 0x85.
  for (const std::string& s : {"a\x85"s + "b", "a\vb"s, "a\fb"s}) {
    EXPECT_FALSE(re.Match(s)) << int(static_cast<unsigned char>(s[1]));
  }
  re.SetOption(TVelRegExprOption::DotAll, false);
  re.SetPattern("a.b");
  EXPECT_TRUE(re.Match("a\x85"s + "b"));
}

TEST(RegExprTest, CaseInsensitiveOptionRecompilesThePattern) {
  TVelRegExpr re;
  re.SetPattern("<html>");
  EXPECT_FALSE(re.Match("<HTML>"));
  re.SetOption(TVelRegExprOption::CaseInsensitive, true);
  EXPECT_TRUE(re.Match("x<HtMl>"));
  EXPECT_EQ(re.Group(0), "<HtMl>");
  re.SetOption(TVelRegExprOption::CaseInsensitive, false);
  EXPECT_FALSE(re.Match("<HTML>"));
}

TEST(RegExprTest, GroupsOfTheLastMatch) {
  TVelRegExpr re;
  re.SetOption(TVelRegExprOption::CaseInsensitive, true);
  // Group is empty for a negative index, for an index past the groups and for a group that did not
  // take part. GroupCount is the highest matching group plus one, or 0 after a failed match.
  // 'HEADER' matches because [^>]* lets the name run on.
  re.SetPattern("^<(\\?xml|!doctype|html|head|body)[^>]*>|^(<!--)");

  ASSERT_TRUE(re.Match("text\r\n<HEADER class=x>"));
  EXPECT_EQ(re.GroupCount(), 2);
  EXPECT_EQ(re.Group(0), "<HEADER class=x>");
  EXPECT_EQ(re.Group(1), "HEAD");
  EXPECT_EQ(re.Group(2), "");  // beyond the groups of this match
  EXPECT_EQ(re.Group(3), "");  // beyond the groups of the pattern
  EXPECT_EQ(re.Group(-1), "");

  ASSERT_TRUE(re.Match("<!-- c -->"));
  EXPECT_EQ(re.GroupCount(), 3);
  EXPECT_EQ(re.Group(1), "");  // did not take part
  EXPECT_EQ(re.Group(2), "<!--");

  EXPECT_FALSE(re.Match(" <html>"));
  EXPECT_EQ(re.GroupCount(), 0);
  EXPECT_EQ(re.Group(0), "");
}

// NUL does not end the subject, and the high byte 0xE4 counts as one character for '.'; in the
// pattern, \0 stands for NUL.
TEST(RegExprTest, SubjectMayHoldNulAndHighBytes) {
  TVelRegExpr re;
  re.SetPattern("b(.)c");
  ASSERT_TRUE(re.Match("a\0b\xE4"s + "c"));
  EXPECT_EQ(re.Group(1), "\xE4");
  re.SetPattern("a\\0b");
  EXPECT_TRUE(re.Match("a\0b"s));
}

// Match throws when no compiled pattern exists, including after a failed SetPattern, whose message
// names the error offset; a later valid pattern restores matching.
TEST(RegExprTest, Errors) {
  TVelRegExpr re;
  EXPECT_THROW(re.Match("x"), EVelRegExprError);
  try {
    re.SetPattern("a(b");
    FAIL() << "no error for an unclosed group";
  } catch (const EVelRegExprError& e) {
    EXPECT_NE(std::string(e.what()).find("offset 3"), std::string::npos) << e.what();
  }
  EXPECT_THROW(re.Match("ab"), EVelRegExprError);
  re.SetPattern("a(b)");
  EXPECT_TRUE(re.Match("ab"));
}

// Metacharacters get a backslash and other bytes pass through. NUL becomes \0, or \000 before a
// digit so that the digit is not read into an octal escape; '8' is not octal, so '\08' stays
// short.
TEST(RegExprTest, QuoteMeta) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain text-#/&<>", "plain text-#/&<>"},
      {"\\^$.[]|()?*+{}", "\\\\\\^\\$\\.\\[\\]\\|\\(\\)\\?\\*\\+\\{\\}"},
      {"a.b", "a\\.b"},
      {"\0"s, "\\0"},
      {"x\0y"s, "x\\0y"},
      {"\0"s + "1", "\\0001"},
      {"\0"s + "8", "\\08"},
      {"\xE4\x80", "\xE4\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TVelRegExpr::QuoteMeta(c.text), c.quoted) << c.text;
  }
}

// A quoted text must match itself literally and nothing else.
TEST(RegExprTest, QuotedTextMatchesItselfLiterally) {
  const std::vector<std::string> texts = {
      "1+1=2?", "(a|b)*", "c:\\temp\\[x].txt", "^$", "{3}", "\0"s + "12", "a\0"s, "x\0"s + "0y",
  };
  TVelRegExpr re;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // The anchors make the check exact: the text must match as a whole and fail once 'z' is added.
    re.SetPattern("^" + TVelRegExpr::QuoteMeta(text) + "$");
    EXPECT_TRUE(re.Match(text));
    EXPECT_EQ(re.Group(0), text);
    EXPECT_FALSE(re.Match(text + "z"));
  }
}

}  // namespace
