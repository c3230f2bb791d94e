/*
 * Fixes the Base64 and URL codecs: known vectors, where Base64 line breaks fall, how decoding
 * treats stray characters and short tails, and round trips over many byte values. Decoding in both
 * codecs is lenient and never fails; the cases pin down what it yields instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/vel_utils.h"

namespace {

TEST(Base64, KnownValues) {
  struct Case {
    std::string data, encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  // Data of up to 57 bytes fits on one 76-character line, so the line-break flag must not change
  // any of these results.
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.data, false), c.encoded);
    EXPECT_EQ(Base64Encode(c.data, true), c.encoded);
    EXPECT_EQ(Base64Decode(c.encoded), c.data);
  }
}

TEST(Base64, LineBreaksEvery76CharactersWithoutTrailingBreak) {
  // Each 57 bytes encode to 76 characters, so 171 bytes give three lines and two CRLFs: 228 + 4 =
  // 232 characters. The breaks sit at offsets 76 and 154 (76 + 2 + 76), with none after the last
  // line.
  const std::string data(57 * 3, 'x');  // exactly three full lines
  const std::string encoded = Base64Encode(data, true);
  ASSERT_EQ(encoded.size(), 76u * 3 + 2 * 2);
  EXPECT_EQ(encoded.substr(76, 2), "\r\n");
  EXPECT_EQ(encoded.substr(154, 2), "\r\n");
  EXPECT_NE(encoded.back(), '\n');
  EXPECT_EQ(Base64Encode(std::string(57, 'x'), true).find('\r'), std::string::npos);
  // One byte beyond a full line starts a second line, so the first break is found at offset 76.
  EXPECT_EQ(Base64Encode(std::string(58, 'x'), true).find("\r\n"), 76u);
  EXPECT_EQ(Base64Encode(data, false).find('\r'), std::string::npos);
  EXPECT_EQ(Base64Decode(encoded), data);
}

TEST(Base64, DecodeSkipsForeignCharactersAndKeepsWholeBytesOfIncompleteGroups) {
  struct Case {
    std::string text, data;
  };
  // Only alphabet characters count, and all others, "=" included, are skipped. A tail of two or
  // three characters yields one or two whole bytes, and a single leftover character is dropped.
  const Case cases[] = {
      {"Zm9v\r\nYmFy", "foobar"},
      {" Z m 9 v ! ", "foo"},
      {"Zm=9v", "foo"},      // "=" inside is skipped too
      {"Zm9vYg", "foob"},    // two characters: one byte
      {"Zm9vYmE", "fooba"},  // three characters: two bytes
      {"Zm9vY", "foo"},      // one character carries no whole byte
      {"====", ""},
      {"\xC3\xBC\x80", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Base64Decode(c.text), c.data) << c.text;
}

TEST(Base64, RoundTripOfEveryByteValue) {
  std::string all;
  // Because 7 is odd, i * 7 runs through every byte value within the first 256 steps, so all 256
  // values occur.
  for (int i = 0; i < 1000; ++i)
    all.push_back(static_cast<char>(i * 7));
  EXPECT_EQ(Base64Decode(Base64Encode(all, true)), all);
  EXPECT_EQ(Base64Decode(Base64Encode(all, false)), all);
}

TEST(UrlCoding, Encode) {
  // Letters, digits, "-", "_" and "." stay as they are; the blank becomes "+"; every other byte,
  // "~" and "*" included, becomes %XX in upper-case hex.
  EXPECT_EQ(UrlEncode("a b/\xFC"), "a+b%2F%FC");
  EXPECT_EQ(UrlEncode("AZaz09-_.~*+%"), "AZaz09-_.%7E%2A%2B%25");
  EXPECT_EQ(UrlEncode(std::string("\x00\r\n", 3)), "%00%0D%0A");
}

TEST(UrlCoding, Decode) {
  struct Case {
    std::string text, data;
  };
  // After "%" the decoder always consumes up to two characters. A pair that is not valid hex gives
  // byte 0, a single digit at the end gives its value, and a "%" with nothing after it gives 0.
  const Case cases[] = {
      {"a+b%2F%FC", "a b/\xFC"},
      {"%2f%2F", "//"},
      {"%zz!", std::string("\0!", 2)},  // invalid pair: byte 0, both characters used
      {"%4", "\x04"},                   // one digit at the end
      {"x%", std::string("x\0", 2)},    // lone "%" at the end
      {"%G", std::string("\0", 1)},
      {"100%+", std::string("100\0", 4)},  // "+" is one of the pair
      {"plain-text_.~", "plain-text_.~"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UrlDecode(c.text), c.data) << c.text;
}

TEST(UrlCoding, RoundTripOfEveryByteValue) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
}

}  // namespace
