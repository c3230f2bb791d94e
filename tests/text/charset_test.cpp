/*
 * Checks the program's Windows-1252 conversions against ICU's converter and against fixed byte
 * tables. Each byte the code page defines must decode as ICU decodes it. The five undefined bytes
 * must pass through as C1 controls, so round trips lose nothing. Text that cannot be represented,
 * or is malformed, becomes "?". The FromCharset and ToCharset tests fix how a charset name picks a
 * conversion: names match without regard to case or hyphen, and an unknown or empty name leaves
 * the text alone.
 */
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <string>

#include "text/vel_utils.h"

namespace {

// The reference: ICU's Windows-1252 converter for the bytes the code page defines.
std::u16string IcuCp1252ToUtf16(unsigned char byte) {
  // The status must start as U_ZERO_ERROR because ICU functions do nothing when handed a failure
  // code. The same status runs through both calls, so a failed open also shows at the second
  // check.
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("windows-1252", &status);
  EXPECT_TRUE(U_SUCCESS(status));
  char16_t out[4];
  const char in = static_cast<char>(byte);
  // n is the number of UTF-16 units written, and it sets the length of the returned string.
  const int32_t n = ucnv_toUChars(conv, out, 4, &in, 1, &status);
  ucnv_close(conv);
  EXPECT_TRUE(U_SUCCESS(status));
  return std::u16string(out, static_cast<size_t>(n));
}

// These five bytes have no assignment in Windows-1252. The ICU comparison skips them because the
// next test fixes their mapping separately.
bool IsUndefinedIn1252(unsigned char b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

TEST(Cp1252Conversion, EveryDefinedByteMatchesIcu) {
  for (int b = 0; b < 256; ++b) {
    if (IsUndefinedIn1252(static_cast<unsigned char>(b))) continue;
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Cp1252ToUtf16(byte), IcuCp1252ToUtf16(static_cast<unsigned char>(b))) << b;
  }
}

// Each undefined byte becomes the code point of the same value: 0x81 becomes U+0081, which is C2
// 81 in UTF-8. This identity mapping is what lets the round-trip test recover all 256 bytes.
TEST(Cp1252Conversion, UndefinedBytesMapToC1Controls) {
  for (const unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Cp1252ToUtf16(byte), std::u16string(1, static_cast<char16_t>(b)));
    EXPECT_EQ(Cp1252ToUtf8(byte), std::string({'\xC2', static_cast<char>(b)}));
  }
}

TEST(Cp1252Conversion, EveryByteSurvivesRoundTrips) {
  // Each byte 0..255 appears once, NUL and the undefined bytes included, so both directions must
  // keep embedded zeros and every code-page position.
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
}

TEST(Cp1252Conversion, KnownTexts) {
  struct Case {
    std::string cp1252;
    std::string utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"plain ASCII\r\n", "plain ASCII\r\n"},
      {"Gr\xFC\xDF"
       "e \x80",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC"},
      {"\x8A\x9A\x8C\x9C\x8E\x9E\x9F\xFF",
       "\xC5\xA0\xC5\xA1\xC5\x92\xC5\x93\xC5\xBD\xC5\xBE\xC5\xB8\xC3\xBF"},
      {"\x93quoted\x94 \x85", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA6"},
  };
  // Each case is checked both ways, so these mappings must be one-to-one, and empty input must
  // give empty output.
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
}

// These cases fix how many "?" a bad input yields. A well-formed character without a 1252 byte
// gives one, however many bytes it has. Malformed input gives one per byte that cannot start or
// continue a valid sequence: the overlong C0 AF gives two, while a truncated sequence at the end
// gives one. Text is composed before it is mapped.
TEST(Cp1252Conversion, UnmappableAndMalformedBecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp1252;
  };
  const Case cases[] = {
      {"\xD0\x96x", "?x"},            // Cyrillic Zhe
      {"a\xF0\x9F\x98\x80z", "a?z"},  // one emoji, one "?"
      {"\xFF\xFE", "??"},             // bytes that never occur in UTF-8
      {"\xC3", "?"},                  // truncated at the end
      {"\xE2\x82", "?"},              // truncated three-byte sequence
      {"\xC0\xAF", "??"},             // overlong slash
      {"\xE0\x80\x80", "???"},        // overlong, second byte out of range
      {"u\xCC\x88"
       "ber",
       "\xFC"
       "ber"},                   // decomposed u umlaut is composed first
      {"\xE2\x84\xAB", "\xC5"},  // angstrom sign becomes the A with ring
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
  EXPECT_EQ(Utf16ToCp1252(u"\xD83D"), "?");          // lone surrogate
  EXPECT_EQ(Utf16ToCp1252(u"\xD83D\xDE00!"), "?!");  // pair: one character
  // The first unit has a code-page byte and the second has none, so the result is one byte and one
  // "?".
  EXPECT_EQ(Utf16ToCp1252(u"\x20AC\x0100"), "\x80?");
}

TEST(FromCharset, Iso8859_1) {
  // From Latin-1, the bytes 0x80..0x9F become "?", because the 1252 result would give them other
  // meanings. 0xA0 and above pass unchanged, so a, 80, 9F, A0, FF gives a, ?, ?, A0, FF.
  EXPECT_EQ(FromCharset("a\x80\x9F\xA0\xFF", "iso-8859-1", false), "a??\xA0\xFF");
}

TEST(FromCharset, Iso8859_15MapsItsEightLettersAndBlanksC1) {
  // The eight positions where ISO-8859-15 differs from Latin-1 are moved to the 1252 bytes checked
  // here. The C1 range again turns into "?", and other bytes pass as they are.
  EXPECT_EQ(FromCharset("\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE", "ISO-8859-15", false),
            "\x80\x8A\x9A\x8E\x9E\x8C\x9C\x9F");
  EXPECT_EQ(FromCharset("\x80\x85\x9F\xE4", "ISO-8859-15", false), "???\xE4");
}

TEST(FromCharset, Utf8) {
  struct Case {
    std::string text;
    bool force;
    std::string expected;
  };
  // When not forced, input that is not well-formed UTF-8 is taken to be 1252 already and returned
  // byte for byte; when forced, each bad byte becomes "?". Well-formedness is strict: truncation,
  // an E0 lead byte followed by a byte below A0, and code points above U+10FFFF all count as
  // malformed. Well-formed characters without a 1252 byte still convert, each to one "?".
  const Case cases[] = {
      {"plain", false, "plain"},
      {"plain", true, "plain"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       false,
       "Gr\xFC\xDF"
       "e"},
      // Not well-formed: already 1252 text, returned unchanged unless forced.
      {"Gr\xFC\xDF"
       "e",
       false,
       "Gr\xFC\xDF"
       "e"},
      {"Gr\xFC\xDF"
       "e",
       true, "Gr??e"},
      {"\xC3\xBC\xC3", false, "\xC3\xBC\xC3"},          // truncated at the end
      {"\xE0\x9F\x80", false, "\xE0\x9F\x80"},          // E0 needs A0-BF
      {"\xF4\x90\x80\x80", false, "\xF4\x90\x80\x80"},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", false, "?"},
      {"\xD0\x96", false, "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromCharset(c.text, "UTF-8", c.force), c.expected) << c.text;
    // Both spellings of the name must select the same conversion.
    EXPECT_EQ(FromCharset(c.text, "utf8", c.force), c.expected) << c.text;
  }
}

TEST(FromCharset, UnknownCharsetLeavesTextAlone) {
  // Neither an unknown name nor an empty one changes the bytes, even when forced.
  EXPECT_EQ(FromCharset("\xC3\xBC\x80", "KOI8-R", true), "\xC3\xBC\x80");
  EXPECT_EQ(FromCharset("\xC3\xBC", "", true), "\xC3\xBC");
}

TEST(ToCharset, Iso8859_1Table) {
  // Converting to Latin-1, each byte 0x80..0x9F, which Latin-1 lacks, becomes an ASCII look-alike,
  // a nearby Latin-1 byte or "?". The bytes from 0xA0 up are kept.
  const std::string in =
      "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
      "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F"
      "\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE\xE4";
  const std::string expected =
      "E?,f\".++^%S<E?Z?"
      "?''\"\"*--\"\xAFs>\xE6?zY"
      "\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE\xE4";
  EXPECT_EQ(ToCharset(in, "ISO-8859-1"), expected);
}

TEST(ToCharset, Iso8859_15Table) {
  // Against ISO-8859-15, the eight letters it holds get their 8859-15 bytes, and the rest of
  // 0x80..0x9F is approximated as for Latin-1. The 1252 bytes at the eight positions 8859-15
  // reassigned are approximated or become "?", since those positions hold other letters in
  // 8859-15.
  const std::string in =
      "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
      "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F"
      "\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE\xE4";
  const std::string expected =
      "\xA4?,f\".++^%\xA6<\xBC?\xB4?"
      "?''\"\"*--\"\xAF\xA8>\xBD?\xB8\xBE"
      "o|\"',???\xE4";
  EXPECT_EQ(ToCharset(in, "iso-8859-15"), expected);
}

TEST(ToCharset, Utf8AndOthers) {
  // UTF-8 output comes for either spelling, while "windows-1252" as the target leaves the bytes
  // unchanged.
  EXPECT_EQ(ToCharset("\xE4\x80", "UTF-8"), "\xC3\xA4\xE2\x82\xAC");
  EXPECT_EQ(ToCharset("\xE4\x80", "Utf8"), "\xC3\xA4\xE2\x82\xAC");
  EXPECT_EQ(ToCharset("\xE4\x80", "windows-1252"), "\xE4\x80");
}

TEST(ToCharset, Iso8859_15RoundTripsItsLetters) {
  // Going to ISO-8859-15 and back must restore these bytes, so for them the two tables are exact
  // inverses.
  const std::string letters = "\x80\x8A\x9A\x8E\x9E\x8C\x9C\x9F\xE4\xC4";
  EXPECT_EQ(FromCharset(ToCharset(letters, "ISO-8859-15"), "ISO-8859-15", false), letters);
}

}  // namespace
