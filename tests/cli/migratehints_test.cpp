/*
 * Checks the hints added to a failed target or source connection. TargetHints and SourceHints take
 * the engine's error text and the facts of the connection, and return zero or more hint lines in
 * the active language. Target builds target facts whose timeouts the cases compare with the
 * elapsed time. ShippedLanguage, held for the test's length, selects which shipped texts appear.
 */
#include "cli/vel_migratehints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/migrate_language.h"

namespace {

// Each hint ends in a newline, so failure output shows one hint per line; an empty list gives "".
std::string Joined(const std::vector<std::string>& hints) {
  std::string text;
  for (const std::string& h : hints)
    text += h + "\n";
  return text;
}

// The connect timeout is 10000 ms and the read timeout 30000 ms; cases set Elapsed to these to get
// "10.0 s" and "30.0 s".
TVelTargetFacts Target(bool tls) {
  TVelTargetFacts t;
  t.Host = "mn.example";
  t.Port = 9000;
  t.UseEncryption = tls;
  t.PasswordOrigin = "TICKORA_TARGET_PASSWORD";
  t.ConnectTimeoutMs = 10000;
  t.ReadTimeoutMs = 30000;
  return t;
}

// The engine's messages as they come, and the hint each one gets (empty: none).
TEST(MigrateHints, TargetFailuresNameCauseAndFix) {
  ShippedLanguage english("en");
  struct Case {
    const char* Error;
    bool Tls;
    long long ElapsedMs;
    const char* Hint;
  };
  // A hint depends on the encryption flag and the elapsed time as well as the text: the closing
  // message with TLS on gets none. "Invalid response header" after 30004 ms, past the 30000 ms
  // read timeout, counts as a timeout; after 12 ms it gets none.
  const std::vector<Case> cases = {
      {"TLS handshake with mn.example:9000 failed: wrong version number (SSL routines)", true, 5,
       "The server mn.example:9000 does not answer with TLS: if it speaks plain RPCP, add "
       "--no-encryption."},
      {"Connection closed by the server", false, 5,
       "The server closed the plain connection: if it requires TLS, leave out --no-encryption."},
      {"Connecting to mn.example:9000 timed out", true, 10000,
       "No connection within 10.0 s (the connect timeout)"},
      {"Read timed out", true, 30000,
       "The server did not answer within 30.0 s (the read timeout)."},
      {"TLS handshake with mn.example:9000 timed out", true, 30000, "within 30.0 s"},
      // A header that never came reads as an invalid one; only the time tells them apart.
      {"Invalid response header", false, 30004, "within 30.0 s"},
      {"Invalid response header", false, 12, ""},
      {"Login failed: wrong user name or password for \"admin\"", true, 5,
       "The login was refused: check the user name and the password (the password came from "
       "TICKORA_TARGET_PASSWORD)."},
      // The same words where they are no sign of the cause.
      {"Connection closed by the server", true, 5, ""},
      {"Could not connect to mn.example:9000: Connection refused", true, 5, ""},
  };
  // An empty Hint expects no hint at all; otherwise exactly one, which need only contain Hint, so
  // "within 30.0 s" checks just the timeout part.
  for (const Case& c : cases) {
    TVelTargetFacts facts = Target(c.Tls);
    facts.Elapsed = std::chrono::milliseconds(c.ElapsedMs);
    const std::vector<std::string> hints = TargetHints(c.Error, facts);
    if (std::string(c.Hint).empty()) {
      EXPECT_TRUE(hints.empty()) << c.Error << "\n" << Joined(hints);
    } else {
      ASSERT_EQ(hints.size(), 1u) << c.Error << "\n" << Joined(hints);
      EXPECT_NE(hints[0].find(c.Hint), std::string::npos) << hints[0];
    }
  }
}

TEST(MigrateHints, SourceFailuresNameTheServerAndThePasswordsOrigin) {
  ShippedLanguage english("en");
  // The fields in order are host, port, database, user, where the password came from, and the
  // timeout in seconds, which shows as "15.0 s".
  const TVelSourceFacts source{"db.local", 1433, "zarkbase", "sa", "the prompt", 15};
  // A refused login gives two lines: the server line first, then the cause.
  const std::vector<std::string> refused = SourceHints("Login failed for user 'sa'.", source);
  EXPECT_EQ(Joined(refused),
            "Database server db.local:1433, database \"zarkbase\", user \"sa\".\n"
            "The login was refused: check the user name and the password (the password came from "
            "the prompt).\n");
  const std::vector<std::string> slow = SourceHints("Adaptive Server connection timed out", source);
  ASSERT_EQ(slow.size(), 2u);
  EXPECT_EQ(slow[1], "The database server did not answer within 15.0 s.");
  // A message with no known cause still gets the server line, hence exactly one hint.
  EXPECT_EQ(SourceHints("Unable to connect: Adaptive Server is unavailable", source).size(), 1u);
}

TEST(MigrateHints, InGerman) {
  // The same message and facts as the English plain-connection case, now expected in German.
  ShippedLanguage german("de");
  EXPECT_EQ(TargetHints("Connection closed by the server", Target(false)).at(0),
            "Der Server hat die unverschlüsselte Verbindung geschlossen: verlangt er TLS, "
            "--no-encryption weglassen.");
}

}  // namespace
