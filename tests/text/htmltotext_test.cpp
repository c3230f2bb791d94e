/*
 * Checks the HTML-to-text conversion through the free function HtmlToText and the TVelHtmlParser
 * class, mostly as tables of inputs and exact expected outputs with CRLF line ends and single-byte
 * characters. The parser is driven in the order SetText, then IsHtml or Convert, with Text reading
 * the current buffer. HtmlToText returns input unchanged when it is not judged to be HTML, and
 * also when its quote nesting would grow too large.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "text/vel_htmlparser.h"

namespace {

using namespace std::string_literals;

// One sample: name labels a failure, html is the input and text is the exact expected result.
struct TConvertCase {
  std::string name;
  std::string html;
  std::string text;
};

// EXPECT_EQ records a failure and carries on, so every case runs; the name is streamed into the
// message to identify the failing row.
void ExpectConversions(const std::vector<TConvertCase>& cases) {
  for (const TConvertCase& c : cases) {
    EXPECT_EQ(HtmlToText(c.html), c.text) << c.name;
  }
}

TEST(HtmlToTextTest, DocumentedCases) {
  // These rows fix several rules. An html start tag without its end tag leaves the input as plain
  // text. An '&' with no ';' close by is dropped, and an unknown named reference keeps its name. A
  // character with no single-byte form becomes '?', and title hides the text after it.
  ExpectConversions({
      {"no markup", "Hallo Welt", "Hallo Welt"},
      {"paragraph with references",
       "<html><body><p>Mit freundlichen Gr&uuml;&szlig;en<br>Max</p></body></html>",
       "Mit freundlichen Gr\xFC\xDF"
       "en\r\nMax\r\n"},
      {"html without its end tag", "<html>text", "<html>text"},
      {"leading comment", "<!-- x --><p>a</p>", "a\r\n"},
      {"unclosed leading comment", "<!-- x<p>a</p>", "<!-- x<p>a</p>"},
      {"block quote then text", "<body><blockquote>Zitat</blockquote>Antwort</body>",
       "> Zitat\r\nAntwort\r\n"},
      {"line break inside a block quote", "<html><blockquote>a<br>b</blockquote></html>",
       "> a\r\n> b\r\n"},
      {"nested block quote starts on the current line",
       "<html><blockquote>a<blockquote>b</blockquote>c</blockquote>d</html>",
       "> a > b\r\n> c\r\nd\r\n"},
      {"& without a near ;", "<html>a&b c</html>", "ab c\r\n"},
      {"&nbsp; and a literal no-break space", "<html>x&nbsp;y \xA0\xA0z</html>", "x\xA0y z\r\n"},
      {"unknown reference keeps its name", "<html>I &hearts; it</html>", "I hearts it\r\n"},
      {"euro sign and a snowman", "<html>&#8364;&#x20AC;&#9731;</html>", "\x80\x80?\r\n"},
      {"title and what follows it", "<html><title>T</title>Text</html>", ""},
      {"three line breaks", "<html>a<br><br><br>b</html>", "a\r\n\r\nb\r\n"},
      {"one line break", "<html>a<br>b</html>", "a\r\nb\r\n"},
      {"spaces folded, tabs kept", "<html>a    b\t\tc</html>", "a b\t\tc\r\n"},
  });
}

// br and tr start a line, table cells each end on their own line, block end tags leave a blank
// line, and any other tag only separates words with a space. After style, script, meta or title
// the text stays hidden until the next tag that is not a comment, so a '<' inside a script ends
// the hidden run.
TEST(HtmlToTextTest, RenderingTable) {
  // More edge cases fixed here. CDATA is copied undecoded, and an unclosed CDATA keeps the rest
  // while an unclosed comment drops it. A lone '<' swallows text up to the next '>'. A reference
  // name of 15 characters is too long, so its ';' stays. A line feed from a reference gets no
  // quote prefix.
  ExpectConversions({
      {"br and tr start a line", "<html>a<BR>b<tr>c<br/>d</html>", "a\r\nb\r\nc\r\nd\r\n"},
      {"end tags of br and tr do nothing", "<html>a</br>b</tr>c</html>", "a b c\r\n"},
      {"cells end a line", "<html><table><tr><td>x</td><th>y</th></tr></table>z</html>",
       "x\r\ny\r\n\r\nz\r\n"},
      {"inline end tags do nothing", "<html><span>a</span><b>b</b>c</html>", "a b c\r\n"},
      {"upper-case block end tag", "<html><P>a</P>b</html>", "a\r\n\r\nb\r\n"},
      {"only whole names count", "<html><tablex>a</tablex>b</html>", "a b\r\n"},
      {"empty block quote tag opens a level", "<html>a<blockquote/>b<br>c</html>",
       "a > b\r\n> c\r\n"},
      {"end tag of a block quote that was never opened", "<html>a</blockquote>b</html>",
       "a\r\nb\r\n"},
      {"style content and the text after it are dropped",
       "<html><style>p { color: red }</style>gone<p>kept</p></html>", "kept\r\n"},
      {"script", "<html>a<script>if (a) x();</script>gone<br>b</html>", "a\r\nb\r\n"},
      {"a < inside a script is a tag that ends the hidden text",
       "<html>a<script>if (a<b) x();</script>shown<br>b</html>", "a shown\r\nb\r\n"},
      {"meta drops the following text", "<html><meta charset=utf-8>gone<div>kept</div></html>",
       "kept\r\n"},
      {"comments leave the previous tag in force",
       "<html><title>T</title><!-- c -->gone<br>x</html>", "x\r\n"},
      {"CDATA is rendered as it stands", "<html><![CDATA[x &amp; <y>]]></html>", "x &amp; <y>\r\n"},
      {"unclosed CDATA swallows the rest", "<html>a<![CDATA[b <p>c</html>", "a b <p>c</html>\r\n"},
      {"unclosed comment swallows the rest", "<html><p>a</p><!-- rest <p>b</p></html>", "a\r\n"},
      {"lower-case doctype is read as a tag", "<!doctype html><p>a</p>", "a\r\n"},
      {"doctype", "<!DOCTYPE html><html><p>a</p></html>", "a\r\n"},
      {"attribute value holding >", "<html><a title=\"x>y\" href='>'>link</a></html>", "link\r\n"},
      {"a lone < starts a tag up to the next >", "<html>1 < 2 and 3 > 2</html>", "1 2\r\n"},
      {"a ; near an & swallows the tag between", "<html>a&b<br>;c</html>", "ab<br>c\r\n"},
      {"references of 14 and 15 characters", "<html>&abcdefghijklmn; &abcdefghijklmno;</html>",
       "abcdefghijklmn abcdefghijklmno;\r\n"},
      {"numeric references", "<html>&#65;&#x42;&#150;&#128;&#159;&#8211;&#x2122;&#1234;</html>",
       "AB\x96\x80\x9F\x96\x99?\r\n"},
      {"text around a block in a block quote",
       "<html><blockquote><p>a</p><p>b</p></blockquote>c</html>", "> a\r\n>\r\n> b\r\n>\r\nc\r\n"},
      {"line breaks inside content get the quote prefix",
       "<html><blockquote>line1\r\n  line2</blockquote></html>", "> line1\r\n> line2\r\n"},
      {"line feed from a reference", "<html><blockquote>a&#10;b</blockquote></html>",
       "> a\r\nb\r\n"},
  });
}

// Each block element's end tag leaves one blank line.
TEST(HtmlToTextTest, EveryBlockEndTagEndsAParagraph) {
  // Only the end tag gives the blank line, in lower or upper case; a lone start tag just separates
  // the words with a space.
  for (const std::string tag :
       {"address",  "center",   "del", "dir", "div", "dl",    "fieldset", "form",    "h1",
        "h2",       "h3",       "h4",  "h5",  "h6",  "hr",    "ins",      "isindex", "menu",
        "noframes", "noscript", "ol",  "p",   "pre", "table", "ul"}) {
    EXPECT_EQ(HtmlToText("<html><" + tag + ">a</" + tag + ">b</html>"), "a\r\n\r\nb\r\n") << tag;
    std::string upper = tag;
    for (char& c : upper)
      c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(HtmlToText("<html>a</" + upper + ">b</html>"), "a\r\n\r\nb\r\n") << upper;
    EXPECT_EQ(HtmlToText("<html>a<" + tag + ">b</html>"), "a b\r\n") << tag;
  }
}

// A run of lines holding only quote markers shrinks to its line with the fewest markers, or the
// first one on a tie, and such lines at the start or end are removed. Trailing blanks are removed
// when they end in a space, but a tab right at the line end stays, and a line holding only a tab
// counts as text.
TEST(HtmlToTextTest, LineCleanUp) {
  ExpectConversions({
      {"marker lines at the start go", "<html><br><br><p></p>a</html>", "a\r\n"},
      {"marker lines at the end go", "<html><blockquote>a<br><br></blockquote><br><p></p></html>",
       "> a\r\n"},
      {"of several marker lines the one with the fewest markers stays",
       "<html>a<br><blockquote><br></blockquote><br>b</html>", "a\r\n\r\nb\r\n"},
      {"quote levels",
       "<html><blockquote>a<br><br><blockquote>b<br><br></blockquote></blockquote>c</html>",
       "> a\r\n>\r\n> > b\r\n>\r\nc\r\n"},
      {"of equal marker lines the first stays",
       "<html><blockquote>a<br><blockquote><br><br></blockquote>b</blockquote></html>",
       "> a\r\n> >\r\n> b\r\n"},
      {"deeper marker lines after a shallower one go",
       "<html><blockquote>a<br><br><blockquote><br></blockquote>b</blockquote></html>",
       "> a\r\n>\r\n> b\r\n"},
      {"tab at a line end stays", "<html>a\t\r\nb</html>", "a\t\r\nb\r\n"},
      {"tab before a trailing space goes", "<html>a\t \r\nb</html>", "a\r\nb\r\n"},
      {"a line of a tab is a text line", "<html>a\r\n\t\r\nb</html>", "a\r\n\t\r\nb\r\n"},
      {"spaces at a line start fold", "<html>a\r\n     b</html>", "a\r\n b\r\n"},
      {"nothing left", "<html><p> </p></html>", ""},
  });
}

// The same document written with CRLF, LF or CR must give one output; only the doubled break after
// 'three' leaves a blank line.
TEST(HtmlToTextTest, InputsWithAnyLineBreaks) {
  for (const std::string br : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(br == "\r\n" ? "CRLF" : br == "\n" ? "LF" : "CR");
    const std::string html = "<html>" + br + "<body>" + br + "<blockquote>one" + br + "two" + br +
                             "</blockquote>" + br + "three" + br + br + "four" + br + "</body>" +
                             br + "</html>" + br;
    EXPECT_EQ(HtmlToText(html), "> one\r\n> two\r\nthree\r\n\r\nfour\r\n");
  }
  // LF CR is two line breaks.
  EXPECT_EQ(HtmlToText("<html>a\n\rb</html>"), "a\r\n\r\nb\r\n");
}

// Control bytes below 0x20 other than tab and line breaks are removed, whether raw or from
// references, while 0x7F stays; the s suffix keeps NUL inside the literal.
TEST(HtmlToTextTest, ControlCharactersAreDropped) {
  ExpectConversions({
      {"NUL", "<html>a\0b</html>"s, "ab\r\n"},
      {"other controls", "<html>a\x01\x08\x0B\x0C\x1F"s + "b\x7F</html>", "ab\x7F\r\n"},
      {"NUL in a tag", "<html><b\0r>a</html>"s, "a\r\n"},
      {"controls from references", "<html>a&#0;b&#7;c&#9;d</html>", "abc\td\r\n"},
  });
}

// Rejected input keeps even bare LF, CR and NUL, because no conversion step runs on it.
TEST(HtmlToTextTest, TextThatIsNotHtmlComesBackUnchanged) {
  ExpectConversions({
      {"empty", "", ""},
      {"plain text keeps its line feeds", "a\nb\rc", "a\nb\rc"},
      {"tag not at a line start", "text <html>x</html>", "text <html>x</html>"},
      {"header is not head", "<header>x</header>", "<header>x</header>"},
      {"doctype without >", "<!DOCTYPE html", "<!DOCTYPE html"},
      {"NUL in plain text", "a\0b"s, "a\0b"s},
  });
}

// After leading whitespace, the text or any later line must start with an xml declaration, a
// doctype, a closed comment, or a tag whose name begins with html, head or body, in any letter
// case. Such a tag also needs its end tag somewhere, and an unclosed comment rejects the text even
// if a tag follows.
TEST(HtmlToTextTest, IsHtml) {
  struct Case {
    std::string text;
    bool html;
  };
  const std::vector<Case> cases = {
      {"<HTML>x</html>", true},
      {"<html lang=de>x</HTML>", true},
      {"  \t\r\n<body>x</BODY>", true},
      {"<head>", false},
      {"<head></head>", true},
      {"<header>x</head>", true},
      {"<htmlish>x</html>", true},
      {"<?XML version=\"1.0\"?>", true},
      {"<!DOCTYPE x>", true},
      {"<!doctype x>", true},
      {"<!doctype x", false},
      {"text\r\n<html>x</html>", true},
      {"text\n<html>x</html>", true},
      {"text\r<html>x</html>", true},
      {"text <html>x</html>", false},
      {"<!---->", true},
      {"<!-- x", false},
      {"<!-- x\r\n<html>x</html>", false},
      {"x\r\n<!-- y -->", true},
      {"<p>x</p>", false},
      {"", false},
  };
  TVelHtmlParser parser;
  for (const Case& c : cases) {
    parser.SetText(c.text);
    EXPECT_EQ(parser.IsHtml(), c.html) << c.text;
  }
}

// Opening tags are only looked for in the first 16384 characters, and blanks are skipped after
// that cut. For example, 16370 x's plus CRLF put '<html>' at offset 16372, inside the window,
// while 16384 x's push the line break out of it.
TEST(HtmlToTextTest, OnlyTheFirst16384CharactersAreTested) {
  TVelHtmlParser parser;
  parser.SetText(std::string(16370, 'x') + "\r\n<html></html>");
  EXPECT_TRUE(parser.IsHtml());
  parser.SetText(std::string(16384, 'x') + "\r\n<html></html>");
  EXPECT_FALSE(parser.IsHtml());
  // The blanks are removed after the cut.
  parser.SetText(std::string(16384, ' ') + "<html></html>");
  EXPECT_FALSE(parser.IsHtml());
  // The closing tag is looked for in the whole text.
  parser.SetText("<html>" + std::string(100000, 'x') + "</HTML>");
  EXPECT_TRUE(parser.IsHtml());
}

// SetText turns the LF into CRLF, Convert replaces the buffer with its result so IsHtml becomes
// false, and Clear empties the buffer. Convert runs whether or not IsHtml holds.
TEST(HtmlToTextTest, ParserState) {
  TVelHtmlParser parser;
  parser.SetText("<html>\na</html>");
  EXPECT_EQ(parser.Text(), "<html>\r\na</html>");
  EXPECT_TRUE(parser.IsHtml());
  parser.Convert();
  EXPECT_EQ(parser.Text(), "a\r\n");
  EXPECT_FALSE(parser.IsHtml());
  parser.SetText("<body>b</body>");
  EXPECT_TRUE(parser.IsHtml());
  parser.Clear();
  EXPECT_EQ(parser.Text(), "");
  EXPECT_FALSE(parser.IsHtml());
  // Converting works on any text, HTML or not.
  parser.SetText("x<br>y");
  parser.Convert();
  EXPECT_EQ(parser.Text(), "x\r\ny\r\n");
}

// Hostile nesting would multiply the quote prefix into gigabytes; such input comes back as it is.
TEST(HtmlToTextTest, RunawayQuoteNestingReturnsTheInput) {
  // Convert throws std::length_error and keeps its buffer as it was, while HtmlToText returns the
  // input.
  std::string deep = "<html>";
  for (int i = 0; i < 2000; ++i)
    deep += "<blockquote>";
  for (int i = 0; i < 2000; ++i)
    deep += "x<br>";
  deep += "</html>";
  EXPECT_EQ(HtmlToText(deep), deep);
  TVelHtmlParser parser;
  parser.SetText(deep);
  EXPECT_THROW(parser.Convert(), std::length_error);
  EXPECT_EQ(parser.Text(), deep);

  // Deep but ordinary reply chains still convert.
  std::string chain = "<html>";
  // 40 levels over 200 paragraphs must stay under the nesting limit.
  for (int i = 0; i < 40; ++i)
    chain += "<blockquote>";
  for (int i = 0; i < 200; ++i)
    chain += "<p>x</p>";
  chain += "</html>";
  const std::string text = HtmlToText(chain);
  ASSERT_NE(text, chain);
  std::string prefix;
  for (int i = 0; i < 40; ++i)
    prefix += "> ";
  // The first line is 40 '> ' markers, 80 characters, followed by 'x' and CRLF, hence
  // prefix.size() + 3.
  EXPECT_EQ(text.substr(0, prefix.size() + 3), prefix + "x\r\n");
}

}  // namespace
