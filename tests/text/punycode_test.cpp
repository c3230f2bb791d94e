#include <gtest/gtest.h>

#include <string>

#include "text/vel_punycode.h"

namespace {

TEST(PunyCode, EncodeHost) {
  struct Case {
    std::u16string host, expected;
  };
  const Case cases[] = {
      {u"b\u00FCcher.example", u"xn--bcher-kva.example"},
      {u"mail.Example-1.COM", u"mail.Example-1.COM"},
      {u"", u""},
      {u"M\u00FCnchen.de", u"xn--Mnchen-3ya.de"},    // no case folding
      {u"\u00E4\u00F6\u00FC.de", u"xn--4ca0bs.de"},  // only non-basic characters
      {u"a..b\u00FC", u"a..xn--b-eha"},              // empty labels stay
      {u"under_score.de", u"xn--under_score.de"},    // basic but not a host character
      {u"\u00FC", u"xn--tda"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TVelPunyCode::EncodeHost(c.host), c.expected);
}

// Samples of RFC 3492, section 7.1 (characters of the basic plane only).
TEST(PunyCode, EncodeLabelRfcSamples) {
  struct Case {
    std::u16string label;
    std::u16string expected;
  };
  const Case cases[] = {
      // (A) Arabic (Egyptian)
      {u"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       u"\u0628\u064A\u061F",
       u"egbpdaj6bu4bxfgehfvwxn"},
      // (B) Chinese (simplified)
      {u"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", u"ihqwcrb4cv8a8dqg056pqjye"},
      // (L) 3<nen>B<gumi><kinpachi><sensei>
      {u"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", u"3B-ww4c5e180e575a65lsy2b"},
      // (M) <amuro><namie>-with-SUPER-MONKEYS
      {u"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
       u"-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
      // (R) <sono><supiido><de>
      {u"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", u"d9juau41awczczp"},
      // (S) -> $1.00 <- : basic only, no delimiter
      {u"-> $1.00 <-", u"-> $1.00 <-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TVelPunyCode::EncodeLabel(c.label), c.expected);
}

TEST(PunyCode, SurrogatesAreCodePointsOfTheirOwn) {
  // U+1F600 as two UTF-16 units, each encoded as a code point below 0x10000.
  const std::u16string encoded = TVelPunyCode::EncodeLabel(u"a\xD83D\xDE00");
  EXPECT_EQ(encoded.substr(0, 2), u"a-");
  EXPECT_GT(encoded.size(), 3u);
  for (const char16_t c : encoded)
    EXPECT_LT(c, 0x80);
}

TEST(PunyCode, LongLabelsDoNotOverflow) {
  std::u16string label(20000, u'\uFFFF');
  label += u"x";
  const std::u16string encoded = TVelPunyCode::EncodeLabel(label);
  for (const char16_t c : encoded)
    EXPECT_LT(c, 0x80);
}

}  // namespace
