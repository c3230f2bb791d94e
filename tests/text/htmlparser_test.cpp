/*
 * Tests the sorted name/value list, the entity table and the HTML tokenizer built on them.
 * TNvpList keeps its nodes sorted by name, with or without regard to case, and Find looks a name
 * up in that order. THtmlParser takes its text from SetSource and is then pulled with NextPart;
 * each call exposes one part's kind and text, the current tag name and the attribute list. Named
 * references resolve only through the parser's Entities table, which the Parts helper fills from
 * HtmlEntities before parsing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/vel_htmlentities.h"
#include "text/vel_htmlparserraw.h"

namespace {

using namespace std::string_literals;

// Flattening to "name=value" lets order and contents be compared in one expectation.
std::vector<std::string> Names(const TNvpList& list) {
  std::vector<std::string> names;
  for (const TNvpNode& node : list)
    names.push_back(node.Name + "=" + node.Value);
  return names;
}

TEST(NvpListTest, KeepsNamesSortedWithLaterDuplicatesFirst) {
  // When case-sensitive, names sort by byte value, so "B" precedes every lower-case name, and
  // equal names keep later additions first ("b=3" before "b=1").
  TNvpList list(true);
  list.Add("b", "1");
  list.Add("a", "2");
  list.Add("b", "3");
  list.Add("B", "4");
  list.Add("c", "5");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"B=4", "a=2", "b=3", "b=1", "c=5"}));
  ASSERT_NE(list.Find("B"), nullptr);
  EXPECT_EQ(list.Find("B")->Value, "4");
  EXPECT_EQ(list.Find("C"), nullptr);

  // When case is folded, "b" and "B" are equal, so the later "B" goes ahead of "b", and Find
  // matches "a" to "A". The default TAttrList folds case.
  TNvpList folded(false);
  folded.Add("b", "1");
  folded.Add("A", "2");
  folded.Add("B", "3");
  EXPECT_EQ(Names(folded), (std::vector<std::string>{"A=2", "B=3", "b=1"}));
  ASSERT_NE(folded.Find("a"), nullptr);
  EXPECT_EQ(folded.Find("a")->Value, "2");
  EXPECT_TRUE(TAttrList().Find("x") == nullptr);
  EXPECT_FALSE(TAttrList().CaseSensitive());
}

TEST(NvpListTest, AssignGivesTheOrderOfAddingOneByOne) {
  const std::vector<TNvpNode> nodes = {{"x", "1"}, {"A", "2"}, {"a", "3"}, {"x", "4"},
                                       {"b", "5"}, {"X", "6"}, {"a", "7"}};
  for (const bool caseSensitive : {true, false}) {
    TNvpList added(caseSensitive);
    for (const TNvpNode& node : nodes)
      added.Add(node.Name, node.Value);
    TNvpList assigned(caseSensitive);
    std::vector<TNvpNode> copy = nodes;
    // Assign takes the nodes out of the vector, leaving it empty, and must give the same order as
    // adding them one by one, duplicates included.
    assigned.Assign(copy);
    EXPECT_EQ(Names(assigned), Names(added)) << caseSensitive;
    EXPECT_TRUE(copy.empty());
  }
}

// Every present name is found and every name between, before or after them is not, for list
// sizes that exercise each way the search can end.
TEST(NvpListTest, FindOverListsOfEverySmallSize) {
  for (int size = 0; size <= 20; ++size) {
    TNvpList list(true);
    for (int i = 0; i < size; ++i) {
      // The names are "kb", "kd", "kf" and so on, so the gaps "ka", "kc" and so on fall before,
      // between and after them. Sizes 0 to 20 reach each end of the search.
      list.Add("k" + std::string(1, static_cast<char>('b' + 2 * i)), std::to_string(i));
    }
    for (int i = 0; i < size; ++i) {
      const std::string name = "k" + std::string(1, static_cast<char>('b' + 2 * i));
      const TNvpNode* node = list.Find(name);
      ASSERT_NE(node, nullptr) << size << " " << name;
      EXPECT_EQ(node->Value, std::to_string(i));
    }
    for (int i = 0; i <= size; ++i) {
      const std::string gap = "k" + std::string(1, static_cast<char>('a' + 2 * i));
      EXPECT_EQ(list.Find(gap), nullptr) << size << " " << gap;
    }
    EXPECT_EQ(list.Find(""), nullptr);
    EXPECT_EQ(list.Find("z"), nullptr);
  }
}

TEST(HtmlEntitiesTest, TableHoldsTheWindows1252Names) {
  const TNvpList& entities = HtmlEntities();
  // The table is case-sensitive, so "AUML" finds nothing, and each value is a single 1252 byte.
  // The bracket names map to ASCII characters.
  EXPECT_EQ(entities.Count(), 137u);
  EXPECT_TRUE(entities.CaseSensitive());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"nbsp", "\xA0"},   {"iexcl", "\xA1"},  {"shy", "\xAD"},    {"iquest", "\xBF"},
      {"Agrave", "\xC0"}, {"times", "\xD7"},  {"szlig", "\xDF"},  {"auml", "\xE4"},
      {"Auml", "\xC4"},   {"divide", "\xF7"}, {"yuml", "\xFF"},   {"euro", "\x80"},
      {"sbquo", "\x82"},  {"fnof", "\x83"},   {"lsaquo", "\x8B"}, {"OElig", "\x8C"},
      {"Zcaron", "\x8E"}, {"lsquo", "\x91"},  {"ndash", "\x96"},  {"trade", "\x99"},
      {"oelig", "\x9C"},  {"zcaron", "\x9E"}, {"Yuml", "\x9F"},   {"lsqb", "["},
      {"rsqb", "]"},      {"lcub", "{"},      {"rcub", "}"},
  };
  for (const auto& [name, value] : cases) {
    const TNvpNode* node = entities.Find(name);
    ASSERT_NE(node, nullptr) << name;
    EXPECT_EQ(node->Value, value) << name;
  }
  EXPECT_EQ(entities.Find("AUML"), nullptr);
  EXPECT_EQ(entities.Find("hearts"), nullptr);
  // Every value is one character, and every byte 0xA0..0xFF has a name.
  std::vector<bool> seen(256);
  for (const TNvpNode& node : entities) {
    ASSERT_EQ(node.Value.size(), 1u) << node.Name;
    seen[static_cast<unsigned char>(node.Value[0])] = true;
  }
  for (int c = 0xA0; c <= 0xFF; ++c)
    EXPECT_TRUE(seen[c]) << c;
}

// One parsed part, compared with defaulted equality and printed by the operator below when an
// expectation fails.
struct TPart {
  THtmlPartKind kind;
  std::string tagName;
  std::string text;
  bool operator==(const TPart&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TPart& p) {
  return os << "{" << static_cast<int>(p.kind) << ", \"" << p.tagName << "\", \"" << p.text
            << "\"}";
}

std::vector<TPart> Parts(std::string_view source) {
  THtmlParser parser;
  parser.Entities() = HtmlEntities();
  parser.SetSource(source);
  std::vector<TPart> parts;
  while (parser.NextPart()) {
    parts.push_back({parser.PartKind(), parser.TagName(), parser.PartText()});
  }
  // After the last part the kind falls back to None, and further NextPart calls keep returning
  // false.
  EXPECT_EQ(parser.PartKind(), THtmlPartKind::None);
  EXPECT_FALSE(parser.NextPart());
  return parts;
}

constexpr auto kNone = THtmlPartKind::None;
constexpr auto kComment = THtmlPartKind::Comment;
constexpr auto kDocType = THtmlPartKind::DocType;
constexpr auto kStart = THtmlPartKind::StartTag;
constexpr auto kEmpty = THtmlPartKind::EmptyTag;
constexpr auto kEnd = THtmlPartKind::EndTag;
constexpr auto kContent = THtmlPartKind::Content;
constexpr auto kCData = THtmlPartKind::CData;

TEST(HtmlParserTest, SplitsTextIntoParts) {
  struct Case {
    std::string name;
    std::string source;
    std::vector<TPart> parts;
  };
  // Content and comment parts carry the name of the last tag read. The end of a comment is
  // searched only after "<!--", so "<!-->" does not close it. Only an upper-case DOCTYPE is
  // recognised, and CDATA text stays unresolved. A tag name starts with whatever character follows
  // "<", so "<>a" and "< b" yield the names ">a" and " b". An unclosed comment, CDATA section or
  // quote swallows the rest of the source. A NUL ends the source.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"content and tags",
       "a<B>c \r\n</b>",
       {{kContent, "", "a"}, {kStart, "B", ""}, {kContent, "B", "c \r\n"}, {kEnd, "b", ""}}},
      {"empty tags",
       "<br/><br /></p/>",
       {{kEmpty, "br", ""}, {kEmpty, "br", ""}, {kEmpty, "p", ""}}},
      {"comment keeps the tag name",
       "<p><!-- <b> -->x",
       {{kStart, "p", ""}, {kComment, "p", " <b> "}, {kContent, "p", "x"}}},
      {"comment end searched after its start",
       "<!-->a-->b",
       {{kComment, "", ">a"}, {kContent, "", "b"}}},
      {"unclosed comment swallows the rest", "<!-- x <p>y</p>", {{kComment, "", " x <p>y</p>"}}},
      {"doctype", "<!DOCTYPE html>x", {{kDocType, "", " html"}, {kContent, "", "x"}}},
      {"unclosed doctype", "<!DOCTYPE html", {{kDocType, "", " html"}}},
      {"lower-case doctype is a tag",
       "<!doctype html>x",
       {{kStart, "!doctype", ""}, {kContent, "!doctype", "x"}}},
      {"cdata is not resolved",
       "<![CDATA[a<b>&amp;]]>c",
       {{kCData, "", "a<b>&amp;"}, {kContent, "", "c"}}},
      {"unclosed cdata swallows the rest", "<![CDATA[a<p>b", {{kCData, "", "a<p>b"}}},
      {"quoted values may hold >",
       "<a title=\"x>y\" b='>'>t",
       {{kStart, "a", ""}, {kContent, "a", "t"}}},
      {"unquoted value ending in a slash",
       "<a href=x/>t",
       {{kStart, "a", ""}, {kContent, "a", "t"}}},
      {"slash after attributes", "<img src=a.png alt=\"b\"/>", {{kEmpty, "img", ""}}},
      {"end tag with a slash", "</x />", {{kEmpty, "x", ""}}},
      {"attribute reading stops at a non-name character",
       "<p 1 class=x>y",
       {{kStart, "p", ""}, {kContent, "p", "y"}}},
      {"a lone < in text",
       "a < b and c > d",
       {{kContent, "", "a "}, {kStart, " b", ""}, {kContent, " b", " d"}}},
      {"tag name runs to whitespace", "<p\tclass=x>", {{kStart, "p", ""}}},
      {"first name character is taken as it is", "<>a", {{kStart, ">a", ""}}},
      {"unclosed tag at the end", "x<p", {{kContent, "", "x"}, {kStart, "p", ""}}},
      {"lone <", "<", {{kStart, "", ""}}},
      {"lone </", "x</", {{kContent, "", "x"}, {kEnd, "", ""}}},
      {"unclosed quoted value", "<a b=\"x>y", {{kStart, "a", ""}}},
      {"NUL ends the source", "a\0<b>"s, {{kContent, "", "a"}}},
  };
  for (const Case& c : cases) {
    // The case name labels which case failed.
    EXPECT_EQ(Parts(c.source), c.parts) << c.name;
  }
}

TEST(HtmlParserTest, ReadsAttributes) {
  THtmlParser parser;
  parser.SetSource("<td Width=10 nowrap CLASS = 'a b' data-x=\"1\" width=\"20\" ok>x</td>");
  ASSERT_TRUE(parser.NextPart());
  EXPECT_EQ(parser.PartKind(), kStart);
  std::vector<std::string> attrs;
  for (const TAttr& a : parser.Attributes())
    attrs.push_back(a.Name + "=" + a.Value);
  // Attributes sort like a case-folded list, so the later "width=20" comes before "Width=10". A
  // value-less attribute gets an empty value, blanks may surround "=", and quotes are stripped
  // from values.
  EXPECT_EQ(attrs, (std::vector<std::string>{"CLASS=a b", "data-x=1", "nowrap=", "ok=", "width=20",
                                             "Width=10"}));
  ASSERT_NE(parser.Attributes().Find("class"), nullptr);
  EXPECT_EQ(parser.Attributes().Find("class")->Value, "a b");
  ASSERT_TRUE(parser.NextPart());
  EXPECT_EQ(parser.PartKind(), kContent);
  // The content part after the start tag has no attributes, yet TagName still reports "td".
  EXPECT_TRUE(parser.Attributes().Empty());
  EXPECT_EQ(parser.TagName(), "td");

  // A value-less attribute whose next character cannot begin a name ends the reading.
  parser.SetSource("<a b \"c\">d");
  ASSERT_TRUE(parser.NextPart());
  // The quote cannot begin a name, so reading stops after "b" and the rest up to ">" is skipped.
  ASSERT_EQ(parser.Attributes().Count(), 1u);
  EXPECT_EQ(parser.Attributes()[0].Name, "b");
  ASSERT_TRUE(parser.NextPart());
  EXPECT_EQ(parser.PartText(), "d");
}

TEST(HtmlParserTest, RestartReadsAgainFromTheBeginning) {
  THtmlParser parser;
  parser.SetSource("<p>a</p>");
  while (parser.NextPart()) {
  }
  EXPECT_EQ(parser.TagName(), "p");
  // Restart clears the kind and the tag name and reads the same source again from its start.
  parser.Restart();
  EXPECT_EQ(parser.PartKind(), kNone);
  EXPECT_EQ(parser.TagName(), "");
  ASSERT_TRUE(parser.NextPart());
  EXPECT_EQ(parser.PartKind(), kStart);
}

TEST(HtmlParserTest, ResolvesReferencesInContent) {
  struct Case {
    std::string source;
    std::string text;
  };
  // Unknown or wrongly cased names keep their text but lose "&" and ";", and "&amp;lt;" resolves
  // only once. Numeric references may be decimal, hex with x or X, or carry leading zeros. Values
  // 128..159 are taken as those bytes directly, higher code points go to their 1252 byte or else
  // "?", and controls other than tab, LF, CR and 127 are dropped. Each malformed numeric reference
  // becomes one blank.
  const std::vector<Case> cases = {
      {"a&b c", "ab c"},
      {"x&", "x"},
      {"&hearts;", "hearts"},
      {"&nbsp;", "\xA0"},
      {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
      {"&LT;&Amp;", "LTAmp"},
      {"&amp;lt;", "&lt;"},
      {"&Auml;&auml;&szlig;", "\xC4\xE4\xDF"},
      {"&euro;&ndash;&lsqb;&rcub;", "\x80\x96[}"},
      {"&;", ""},
      {"&#65;&#x41;&#X61;", "AAa"},
      {"&#0065;&#x0000000041;", "AA"},
      {"&#8364;&#x20AC;&#X20ac;", "\x80\x80\x80"},
      {"&#128;&#150;&#159;&#x9f;", "\x80\x96\x9F\x9F"},
      {"&#8211;&#8482;&#376;&#339;&#402;", "\x96\x99\x9F\x9C\x83"},
      {"&#160;&#255;", "\xA0\xFF"},
      {"&#256;&#9731;&#x10FFFF;&#99999999999;", "????"},
      {"&#129;", "\x81"},
      {"a&#0;b&#1;&#8;&#9;&#10;&#x0B;&#12;&#13;&#31;&#127;", "ab\t\n\r\x7F"},
      {"&#;&#x;&#12a;&#xZZ;&#-1;&#+1;&# 1;", "       "},
      // The ";" must lie fewer than 16 characters after the "&".
      {"&abcdefghijklmn;", "abcdefghijklmn"},
      {"&abcdefghijklmno;", "abcdefghijklmno;"},
      {"&#0000000000065;", "A"},
      {"&#00000000000065;", "#00000000000065;"},
      // The search for ";" does not stop at a "<".
      {"a&b<br>;c", "ab<br>c"},
  };
  for (const Case& c : cases) {
    const std::vector<TPart> parts = Parts(c.source);
    std::string text;
    for (const TPart& p : parts) {
      // Every part must be content, so a reference never produces a tag. In "a&b<br>;c" the "<br>"
      // falls inside the reference and is never parsed as a tag.
      EXPECT_EQ(p.kind, kContent) << c.source;
      text += p.text;
    }
    EXPECT_EQ(text, c.text) << c.source;
  }
}

TEST(HtmlParserTest, NamedReferencesNeedTheEntityTable) {
  THtmlParser parser;
  // Without the entity table "auml" stays unresolved, while "&lt;" still resolves, so the basic
  // references do not depend on the table.
  parser.SetSource("&auml;&lt;");
  ASSERT_TRUE(parser.NextPart());
  EXPECT_EQ(parser.PartText(), "auml<");
}

}  // namespace
