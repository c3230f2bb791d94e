/*
 * Tests WideToCodePage, which turns UTF-16 text into the bytes of a numbered code page: 1252 by a
 * table of cases, then 1250, 65001 and an unknown number.
 */
#include <gtest/gtest.h>

#include "engine/vel_sourcecontent.h"

namespace {

TEST(WideToCodePage, Windows1252Table) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", u"", ""},
      {"ascii with CR LF", u"a\r\nb", "a\r\nb"},
      {"umlauts and sharp s", u"Grüße ÄÖÜ",
       "Gr\xFC\xDF"
       "e \xC4\xD6\xDC"},
      {"euro sign", u"\u20AC", "\x80"},
      {"e with combining acute", u"e\u0301", "\xE9"},
      {"combining mark without composed form is dropped", u"q\u0301x", "qx"},
      {"two marks: one composes, the other is dropped", u"a\u0308\u0301", "\xE4"},
      {"CJK character", u"A\u4E2DB", "A?B"},
      {"character outside the BMP is one question mark", u"x\U0001F600y", "x?y"},
      {"lone surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},
      {"code page gaps", u"\u0160\u0152\u2122", "\x8A\x8C\x99"},
      {"no best fit", u"\u0100", "?"},
      {"NUL kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  // A combining mark joins the character before it where the page has a composed form and is
  // dropped otherwise. Any character the page lacks, a surrogate pair included, becomes one
  // question mark.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToCodePage(c.text, 1252), c.expected);
  }
}

TEST(WideToCodePage, OtherCodePages) {
  EXPECT_EQ(WideToCodePage(u"\u0160", 1250), "\x8A");
  EXPECT_EQ(WideToCodePage(u"e\u0301\u20AC", 65001), "\xC3\xA9\xE2\x82\xAC");
  // An unknown code page number throws instead of returning text.
  EXPECT_THROW(WideToCodePage(u"x", 99999), std::runtime_error);
}

}  // namespace
