/*
 * Tests the ZRK login check. IsSupportedVersion is run on a table of version strings.
 * ZRKLoginOutcome turns a TVelCheckZRKLoginThread into message-box keys and default texts, and
 * Execute reports a missing server as an error. The outcome calls share one thread object, so
 * their order matters.
 */
#include <gtest/gtest.h>

#include "engine/vel_checkzrklogin.h"

namespace {

// Blanks, line ends, empty parts, leading zeros and parts after the second are ignored. Only major
// 1 with minor 8 to 10 passes; a missing minor, a letter in a part or an eleven-digit major fails.
TEST(IsSupportedVersion, Table) {
  struct Case {
    const char* version;
    bool supported;
  };
  const Case cases[] = {
      {"1.8", true},        {"1.9", true},     {"1.10", true},
      {"1.10.3", true},     {" 1 . 9 ", true}, {"1..9", true},
      {"1.9.x.y", true},    {"1.7", false},    {"1.11", false},
      {"2.0", false},       {"1", false},      {"1.x", false},
      {"", false},          {".", false},      {"01.09", true},
      {"1.9a", false},      {"x.9", false},    {"99999999999.9", false},
      {"\t1.10\r\n", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSupportedVersion(c.version), c.supported) << '"' << c.version << '"';
  }
}

// The first call takes the error, so HasError turns false. The second call then passes with 42
// tickets and version 1.10.3, and the third changes only the version.
TEST(ZRKLoginOutcome, ErrorSupportedAndUnsupported) {
  TVelCheckZRKLoginThread test;
  test.ErrorMessage = "Login failed for user 'sa'.";
  test.Version = "1.10.3";
  auto outcome = ZRKLoginOutcome(test);
  EXPECT_TRUE(outcome.IsError);
  EXPECT_FALSE(outcome.Passed);
  EXPECT_EQ(outcome.TitleKey, "TVelConverter.ZRKLoginError");
  EXPECT_EQ(outcome.TitleDefault, "Fehler beim Testen der Datenbankverbindung");
  EXPECT_EQ(outcome.ErrorText, "Login failed for user 'sa'.");
  EXPECT_FALSE(test.HasError());  // taken

  test.TicketCount = 42;
  outcome = ZRKLoginOutcome(test);
  EXPECT_TRUE(outcome.Passed);
  EXPECT_FALSE(outcome.IsError);
  EXPECT_EQ(outcome.TitleKey, "TVelConverter.ZRKLoginOkTitle");
  EXPECT_EQ(outcome.TitleDefault, "Testen der Datenbankverbindung");
  EXPECT_EQ(outcome.TextKey, "TVelConverter.ZRKLoginOkText");
  EXPECT_EQ(outcome.TextDefault,
            "Die Verbindung zum Datenbankserver wurde erfolgreich getestet. Das Tickora umfasst "
            "%d Tickets.");
  EXPECT_EQ(outcome.TicketCount, 42);

  test.Version = "1.11";
  outcome = ZRKLoginOutcome(test);
  EXPECT_FALSE(outcome.Passed);
  EXPECT_FALSE(outcome.IsError);  // an information box, not an error box
  EXPECT_EQ(outcome.TitleKey, "TVelConverter.ZRKLoginError");
  EXPECT_EQ(outcome.TextKey, "TVelConverter.ZRKLoginVersionText");
  EXPECT_EQ(outcome.TextDefault,
            "Die Datenbankversion ist nicht kompatibel. Bitte ZRK vor der Migration auf Version "
            "1.8, 1.9 oder 1.10 aktualisieren.");
}

// A missing server becomes an error text rather than an exception, and TakeError clears it.
TEST(CheckZRKLogin, NoHostIsAnErrorNotAnException) {
  TVelCheckZRKLoginThread test;
  test.Username = "sa";
  test.Password = "pw";
  test.Execute();
  EXPECT_TRUE(test.HasError());
  EXPECT_EQ(test.TakeError(), "No database server given");
  EXPECT_FALSE(test.HasError());
}

}  // namespace
