/*
 * Checks the text helpers from vel_utils.h, mostly with tables of cases: trimming, upper-casing
 * and comparing over the single-byte code page and over ASCII, splitting, padding, reverse search,
 * replacing under flags, float and date formatting and parsing, cleaning file names, and the
 * version text. Table loops stream the input after a failed expectation, so the report names the
 * row that failed. Many rows pin edge cases such as empty input, bytes above 127, non-finite
 * numbers and lengths around a 255-byte cap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "text/vel_utils.h"

namespace {

TEST(Trim, RemovesControlCharactersAndBlanksOnly) {
  // The explicit length 9 keeps the leading NUL byte in the string, because a plain literal passed
  // as a C string would end at it. Bytes at or below 32 are stripped from both ends, while the
  // inner blank between a and b stays.
  EXPECT_EQ(Trim(std::string("\x00\t a b \r\n\x1F", 9)), "a b");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // no-break space is above 32
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(AnsiCase, UpperCaseCoversTheLettersOfTheCodePage) {
  // Bytes above 127 are mapped as well as ASCII letters, so subtracting 32 from a-z alone would
  // not give this result.
  EXPECT_EQ(UpperCaseAnsi("abc xyz \xE4\xF6\xFC\xE0\xFE\x9A\x9C\x9E\xFF"),
            "ABC XYZ \xC4\xD6\xDC\xC0\xDE\x8A\x8C\x8E\x9F");
  // Division sign, sharp s and micro sign have no upper case of their own.
  EXPECT_EQ(UpperCaseAnsi("\xF7\xDF\xB5"), "\xF7\xDF\xB5");
  // Byte 0xD7 must also come back unchanged. Together with the 0xF7 / 0xD7 comparison row, this
  // shows that bytes 0x20 apart in this range are not treated as a letter pair.
  EXPECT_EQ(UpperCaseAnsi("\xD7"), "\xD7");
}

TEST(AnsiCase, CompareIgnoresLetterCase) {
  struct Case {
    std::string a, b;
    int sign;
  };
  // Rows pair bytes that must fold together (0x9A/0x8A, 0xFF/0x9F, and high letters with their
  // upper forms) with pairs that must not. In "abc" against "AB" the longer text sorts after its
  // prefix, which gives sign 1.
  const Case cases[] = {
      {"Stra\xDF"
       "e",
       "STRA\xDF"
       "E",
       0},
      {"\xE4pfel", "\xC4PFEL", 0},
      {"\x9A", "\x8A", 0},
      {"\xFF", "\x9F", 0},
      {"\xF7", "\xD7", 1},  // not a letter pair
      {"abc", "ABD", -1},
      {"abc", "AB", 1},
      {"", "", 0},
      {"", "a", -1},
  };
  for (const Case& c : cases) {
    const int result = CompareTextAnsi(c.a, c.b);
    // (result > 0) - (result < 0) reduces any result to -1, 0 or 1, so the test ignores how far
    // apart the compared bytes are; for example, a result of 7 becomes 1 - 0 = 1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
    EXPECT_EQ(SameTextAnsi(c.a, c.b), c.sign == 0);
    const int reverse = CompareTextAnsi(c.b, c.a);
    // Swapping the arguments must flip the sign, which would expose a comparison that folds only
    // one of its two sides.
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
  }
}

TEST(SameTextAscii, FoldsOnlyAsciiLetters) {
  // Letters match in either case, while digits and the dot must match exactly.
  EXPECT_TRUE(SameTextAscii("dateTime.ISO8601", "DATETIME.iso8601"));
  EXPECT_TRUE(SameTextAscii("", ""));
  EXPECT_FALSE(SameTextAscii("Struct", "Structs"));
  EXPECT_FALSE(SameTextAscii("\xE4", "\xC4"));  // umlauts are not folded in protocol names
  EXPECT_FALSE(SameTextAscii("@", "`"));          // neighbours of the letter ranges
  // '[' and '{' also differ only in bit 0x20, like '@' and '`', so folding any byte by that bit
  // would wrongly accept both pairs.
  EXPECT_FALSE(SameTextAscii("[", "{"));
}

TEST(SplitString, Cases) {
  struct Case {
    std::string text, delimiter;
    bool keepEmpty, trim;
    std::vector<std::string> parts;
  };
  // Trimming happens before keepEmpty decides, so " " becomes an empty part that is then kept or
  // dropped. An empty text gives one empty part or none, a trailing delimiter gives a trailing
  // empty part only when empty parts are kept, and a multi-character delimiter such as "::" counts
  // as one unit.
  const Case cases[] = {
      {"a, ,b", ",", true, true, {"a", "", "b"}},
      {"a, ,b", ",", false, true, {"a", "b"}},
      {"a, ,b", ",", false, false, {"a", " ", "b"}},
      {"", ",", true, false, {""}},
      {"", ",", false, false, {}},
      {"a,", ",", true, false, {"a", ""}},
      {"a\r\nb\r\n", "\r\n", false, false, {"a", "b"}},
      {"a::b", "::", true, false, {"a", "b"}},
  };
  for (const Case& c : cases) {
    // The list already holds an entry, so the test proves that SplitString appends to the list
    // instead of replacing its contents.
    std::vector<std::string> list{"kept"};
    SplitString(c.text, c.delimiter, list, c.keepEmpty, c.trim);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.parts.begin(), c.parts.end());
    EXPECT_EQ(list, expected) << c.text;
  }
}

TEST(PadLeft, PadsToWidthOnly) {
  EXPECT_EQ(PadLeft("7", '0', 3), "007");
  // Text that is already wider than the width comes back whole and is not cut.
  EXPECT_EQ(PadLeft("1234", '0', 3), "1234");
  EXPECT_EQ(PadLeft("", ' ', 2), "  ");
}

TEST(LastPosText, FindsTheLastOccurrenceStartingAtOrBeforeFrom) {
  // Positions count from 1 and 0 means not found. Matching ignores case, so the "AB" at 5 counts
  // as the last match rather than the "ab" at 2.
  EXPECT_EQ(LastPosText("ab", "xabyAB"), 5);
  // A From of 4 excludes the match that starts at 5, and a From of 5 includes it, so From is the
  // latest start position allowed.
  EXPECT_EQ(LastPosText("ab", "xabyAB", 4), 2);
  EXPECT_EQ(LastPosText("ab", "xabyAB", 5), 5);
  EXPECT_EQ(LastPosText("ab", "xabyAB", 1), 0);
  // Case folding in this search covers the high code-page letters as well.
  EXPECT_EQ(LastPosText("\xE4", "x\xC4y"), 2);
  // A needle longer than the text and an empty needle both give 0, while a From past the end acts
  // as the end of the text.
  EXPECT_EQ(LastPosText("abc", "ab"), 0);
  EXPECT_EQ(LastPosText("", "ab"), 0);
  EXPECT_EQ(LastPosText("b", "ab", 100), 2);
}

TEST(ReplaceText, Flags) {
  struct Case {
    std::string text, oldText, newText;
    unsigned flags;
    std::string expected;
  };
  // Without rfReplaceAll only the first match is replaced, and without rfIgnoreCase the upper-case
  // X is skipped. Searching resumes after the inserted text, so "aa" in "aaa" is replaced once
  // ("ba") and replacing "a" by "aa" ends. An empty or overlong old text leaves the input as it
  // is.
  const Case cases[] = {
      {"aXbxc", "x", "-", rfNone, "aXb-c"},
      {"aXbxc", "x", "-", rfIgnoreCase, "a-bxc"},
      {"aXbxc", "x", "-", rfReplaceAll | rfIgnoreCase, "a-b-c"},
      {"aaa", "aa", "b", rfReplaceAll, "ba"},  // no overlap
      {"aaa", "a", "aa", rfReplaceAll, "aaaaaa"},
      {"\xC4rger \xE4rger", "\xE4", "ae", rfReplaceAll | rfIgnoreCase, "aerger aerger"},
      {"abc", "", "x", rfReplaceAll, "abc"},
      {"abc", "abcd", "x", rfReplaceAll, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.oldText, c.newText, c.flags), c.expected) << c.text;
  }
}

TEST(FloatToText, Cases) {
  struct Case {
    char decimal;
    double value;
    std::string expected;
  };
  // The output keeps at least one decimal, and negative zero and NaN both give "0.0". Values are
  // rounded to 15 decimals and trailing zeros are trimmed: 0.1 gives "0.1", 1e-16 rounds to zero,
  // and 1234.5678 shows the binary value's error in the fifteenth decimal. Large values never
  // switch to exponent form.
  const Case cases[] = {
      {',', 1.5, "1,5"},
      {'.', 100, "100.0"},
      {'.', 0, "0.0"},
      {',', -0.0, "0.0"},
      {'.', std::numeric_limits<double>::quiet_NaN(), "0.0"},
      {'.', 2.5, "2.5"},
      {'.', -3, "-3.0"},
      {'.', 0.1, "0.1"},
      {'.', 1e-16, "0.0"},  // below the 15 decimals
      {'.', 0.000123, "0.000123"},
      {'.', 1234.5678, "1234.567800000000034"},  // 15 decimals of the binary value
      {'.', 1e20, "100000000000000000000.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToText(c.decimal, c.value), c.expected) << c.value;
}

TEST(TextToFloat, AcceptsNumbersInEitherDecimalForm) {
  EXPECT_DOUBLE_EQ(TextToFloat("1,5", ','), 1.5);
  EXPECT_DOUBLE_EQ(TextToFloat("1.5", '.'), 1.5);
  // Blanks around the number, a leading sign and an exponent are all accepted.
  EXPECT_DOUBLE_EQ(TextToFloat(" -2.25e2 ", '.'), -225);
  EXPECT_DOUBLE_EQ(TextToFloat("+7", ','), 7);
  EXPECT_DOUBLE_EQ(TextToFloat(".5", '.'), 0.5);
  // A comma-formatted round trip must return the value within EXPECT_DOUBLE_EQ's four units in the
  // last place.
  for (const double v : {1.5, -100.0, 0.1, 123456.789, 1e-10}) {
    EXPECT_DOUBLE_EQ(TextToFloat(FloatToText(',', v), ','), v);
  }
}

TEST(TextToFloat, InvalidTextRaisesWithTheModifiedText) {
  // The rejected inputs are empty text, trailing junk, two points, the words inf and nan, hex
  // notation, a doubled sign and an exponent without digits.
  for (const std::string text : {"", "abc", "1,5x", "1.2.3", "inf", "nan", "0x10", "--1", "1e"}) {
    EXPECT_THROW(TextToFloat(text, '.'), EConvertError) << text;
  }
  try {
    TextToFloat("1,2,3", ',');
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    // The message shows "1.2,3", with only the first comma turned into a point, rather than the
    // text the caller passed.
    EXPECT_STREQ(e.what(), "1.2,3 is not a valid floating point value");
  }
}

TEST(DateTimeToText, FormatsFieldsZeroPadded) {
  // Day 0 and non-finite or out-of-range values print as all zeros. Day 1 is 1899-12-31. For
  // negative values the fraction still counts forward from midnight, so -1.25 is 06:00 on day -1,
  // which is 1899-12-29.
  EXPECT_EQ(DateTimeToText(TDateTime(0)), "0000-00-00 00:00:00");
  // The 999 milliseconds are dropped, not rounded, so the seconds stay 09.
  EXPECT_EQ(DateTimeToText(EncodeDateTime({2024, 2, 29, 7, 5, 9, 999})), "2024-02-29 07:05:09");
  EXPECT_EQ(DateTimeToText(TDateTime(1.25)), "1899-12-31 06:00:00");
  EXPECT_EQ(DateTimeToText(TDateTime(-1.25)), "1899-12-29 06:00:00");
  EXPECT_EQ(DateTimeToText(TDateTime(std::numeric_limits<double>::infinity())),
            "0000-00-00 00:00:00");
  EXPECT_EQ(DateTimeToText(TDateTime(1e300)), "0000-00-00 00:00:00");
}

TEST(SanitizeFileName, Cases) {
  struct Case {
    std::string name;
    bool slashesToDash, lastDotOnly;
    std::string expected;
  };
  // Colons, question marks, quotes, wildcards, angle brackets, pipes, control bytes and 0x80 are
  // dropped, while 0x81 and the other high bytes shown stay. slashesToDash turns both kinds of
  // slash into dashes, and without it they are dropped. lastDotOnly removes every dot except the
  // last, and also the semicolon and exclamation mark, so ".." keeps one dot.
  const Case cases[] = {
      {"Re: Bild/1?.png", true, false, "Re Bild-1.png"},
      {"a\\b/c", true, false, "a-b-c"},
      {"a\\b/c", false, false, "abc"},
      {"x\t\r\n\"*<>|\x80y.txt", true, false, "xy.txt"},
      {"v1.2; final!.tar.gz", true, false, "v1.2; final!.tar.gz"},
      {"v1.2; final!.tar.gz", true, true, "v12 finaltar.gz"},
      {"..", true, true, "."},
      {"\xE4rger \x81.doc", true, false, "\xE4rger \x81.doc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SanitizeFileName(c.name, c.slashesToDash, c.lastDotOnly), c.expected) << c.name;
  }
}

TEST(SanitizeFileName, LongNamesKeepTheirExtension) {
  // The cap is 255 bytes and the extension is kept, so 300 letters plus ".pdf" become 251 + 4 =
  // 255.
  const std::string cut = SanitizeFileName(std::string(300, 'a') + ".pdf", true, false);
  EXPECT_EQ(cut, std::string(251, 'a') + ".pdf");
  EXPECT_EQ(SanitizeFileName(std::string(255, 'a'), true, false).size(), 255u);
  EXPECT_EQ(SanitizeFileName(std::string(256, 'a'), true, false), std::string(255, 'a'));
  // Dropped characters do not count.
  EXPECT_EQ(SanitizeFileName(std::string(250, 'a') + std::string(20, '?') + ".txt", true, false),
            std::string(250, 'a') + ".txt");
  // An extension that alone exceeds the cap is not preserved, and the name is simply cut to its
  // first 255 bytes.
  const std::string longExt = "a." + std::string(300, 'e');
  EXPECT_EQ(SanitizeFileName(longExt, true, false), longExt.substr(0, 255));
}

TEST(FileVersionText, BothForms) {
  // The four-part form must parse as four integers, and the other form must show the same numbers
  // with the last one after " build ".
  const std::string four = FileVersionText(true);
  const std::string build = FileVersionText(false);
  int a = -1, b = -1, c = -1, d = -1;
  ASSERT_EQ(std::sscanf(four.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d), 4) << four;
  char expected[64];
  std::snprintf(expected, sizeof expected, "%d.%d.%d build %d", a, b, c, d);
  EXPECT_EQ(build, expected);
}

}  // namespace
