#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "text/vel_format.h"

namespace {

TEST(VelFormat, FillsTextsAndNumbers) {
  EXPECT_EQ(VelFormat("Ticket %s: %d Dateien", {"T-17", 3}), "Ticket T-17: 3 Dateien");
  EXPECT_EQ(VelFormat("100%% von %d", {7}), "100% von 7");
  EXPECT_EQ(VelFormat("[%s] %s", {std::string("a"), std::string_view("b")}), "[a] b");
  EXPECT_EQ(VelFormat("%d %d", {-5, static_cast<long long>(LLONG_MIN)}), "-5 -9223372036854775808");
  EXPECT_EQ(VelFormat("%d", {4000000000u}), "4000000000");
  const std::string three = "abc";
  EXPECT_EQ(VelFormat("%d/%d", {three.size(), 5ull}), "3/5");
  EXPECT_EQ(VelFormat("%S/%D", {"x", 2}), "x/2");
  EXPECT_EQ(VelFormat("", {"unused"}), "");
  EXPECT_EQ(VelFormat("no placeholders", {}), "no placeholders");
  EXPECT_EQ(VelFormat("%s", {static_cast<const char*>(nullptr)}), "");
  EXPECT_EQ(VelFormat("a%sb", {std::string("\0", 1)}), std::string("a\0b", 3));
}

TEST(VelFormat, HostilePatternsAreWrittenAsTheyStand) {
  struct Case {
    std::string pattern;
    std::string expected;
  };
  // Arguments for every case: one text, one number.
  const Case cases[] = {
      {"%s%s%n", "txt7%n"},      // %s given a number writes it; %n is unknown
      {"%d", "%d"},              // text for %d
      {"%d%d", "%d7"},           // the text is consumed, the number fills the second
      {"%s %s %s", "txt 7 %s"},  // missing argument
      {"%", "%"},                // lone % at the end
      {"50% off", "50% off"},    // % before a blank
      {"%x %p %f", "%x %p %f"},  // other types
      {"%-", "%-"},
      {"%5", "%5"},
      {"%1:", "%1:"},
      {"%.s", "%.s"},
      {"%*d", "%*d"},
      {"%99:s", "%99:s"},                                    // index beyond the arguments
      {"%2147483648:s", "%2147483648:s"},                    // index overflow
      {"%99999999999999999999d", "%99999999999999999999d"},  // width overflow
      {"%5000s", "%5000s"},                                  // width beyond the limit
      {"%%%s%%", "%txt%"},
      {"%%%", "%%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VelFormat(c.pattern, {"txt", 7}), c.expected) << c.pattern;
  }
}

TEST(VelFormat, IndexWidthAndPrecision) {
  struct Case {
    std::string pattern;
    std::string expected;
  };
  // Arguments: "abc", 42, "de".
  const Case cases[] = {
      {"%1:d %0:s", "42 abc"},
      {"%2:s %s", "de %s"},  // after index 2 comes argument 3: missing
      {"%1:d %s", "42 de"},  // the position moves on from the index
      {"%0:s%0:s", "abcabc"},
      {"[%5s]", "[  abc]"},
      {"[%-5s]", "[abc  ]"},
      {"[%.2s]", "[ab]"},
      {"[%s%4d]", "[abc  42]"},
      {"[%s%.4d]", "[abc0042]"},
      {"[%s%-6.3d|]", "[abc042   |]"},
      {"[%1:5d]", "[   42]"},
      {"[%2s]", "[abc]"},  // width never cuts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VelFormat(c.pattern, {"abc", 42, "de"}), c.expected) << c.pattern;
  }
  EXPECT_EQ(VelFormat("%.5d", {-42}), "-00042");
}

TEST(VelFormat, GarbagePatternsNeverCrash) {
  std::string pattern;
  for (int i = 0; i < 4000; ++i)
    pattern.push_back("%sd:.-0123456789*%x"[i * 7 % 19]);
  const std::string result = VelFormat(pattern, {"a", 1});
  EXPECT_FALSE(result.empty());
}

}  // namespace
