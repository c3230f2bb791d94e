/*
 * Turns an error message into hint lines by matching known phrases in it, ignoring case, and
 * pairing them with facts about the connection that was tried. TargetHints adds a TLS hint only
 * when the encryption setting contradicts the error. It then adds at most one timeout hint and
 * finally a login hint, so an error that matches nothing gives no lines. SourceHints always starts
 * with the line naming the server, database and user.
 */
#include "cli/vel_migratehints.h"

#include <algorithm>
#include <cctype>

#include "cli/vel_migrateprogress.h"
#include "cli/vel_migratetext.h"

namespace {

// Compares through tolower on unsigned char, because passing a negative char to tolower is
// undefined.
bool Contains(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

bool LoginRefused(std::string_view error) {
  // Any occurrence of either phrase, anywhere in the message and in any case, counts as a refused
  // login.
  return Contains(error, "login failed") || Contains(error, "password");
}

std::string RefusedHint(const std::string& origin) {
  return MigrateFormat("TVelMigrate.HintLoginRefused",
                       "Die Anmeldung wurde abgelehnt: Benutzername und Passwort prüfen (das "
                       "Passwort kam aus %s).",
                       {origin});
}

}  // namespace

std::vector<std::string> TargetHints(std::string_view error, const TVelTargetFacts& target) {
  std::vector<std::string> hints;
  // The TLS hint is given only when encryption was on, and the reverse hint below only when it was
  // off, so at most one of the two appears.
  if (Contains(error, "wrong version number") && target.UseEncryption) {
    hints.push_back(MigrateFormat("TVelMigrate.HintServerWithoutTls",
                                  "Der Server %s:%d antwortet nicht mit TLS: spricht er "
                                  "unverschlüsseltes RPCP, --no-encryption angeben.",
                                  {target.Host, target.Port}));
  }
  if (Contains(error, "Connection closed by the server") && !target.UseEncryption) {
    hints.push_back(MigrateText("TVelMigrate.HintServerWantsTls",
                                "Der Server hat die unverschlüsselte Verbindung geschlossen: "
                                "verlangt er TLS, --no-encryption weglassen."));
  }
  // A response header that does not come in time reads as an invalid one; the time tells.
  const bool headerTimedOut = Contains(error, "Invalid response header") &&
                              target.ReadTimeoutMs > 0 &&
                              target.Elapsed >= std::chrono::milliseconds(target.ReadTimeoutMs);
  // The connect case is tested first so that a message such as "Connecting to ... timed out" gets
  // only the connect hint; with ReadTimeoutMs 30000, an "Invalid response header" after an Elapsed
  // of 30000 ms gets the read hint, while a ReadTimeoutMs of 0 rules the header case out.
  if (Contains(error, "Connecting to") && Contains(error, "timed out")) {
    hints.push_back(MigrateFormat(
        "TVelMigrate.HintConnectTimeout",
        "Keine Verbindung innerhalb von %s (Zeitlimit für den Verbindungsaufbau): Rechner, "
        "Port und Firewall prüfen.",
        {FormatDuration(std::chrono::milliseconds(target.ConnectTimeoutMs))}));
  } else if (Contains(error, "timed out") || headerTimedOut) {
    hints.push_back(
        MigrateFormat("TVelMigrate.HintReadTimeout",
                      "Der Server hat nicht innerhalb von %s geantwortet (Zeitlimit für das "
                      "Lesen).",
                      {FormatDuration(std::chrono::milliseconds(target.ReadTimeoutMs))}));
  }
  // The login hint comes last and can accompany a TLS or timeout hint.
  if (LoginRefused(error)) hints.push_back(RefusedHint(target.PasswordOrigin));
  return hints;
}

std::vector<std::string> SourceHints(std::string_view error, const TVelSourceFacts& source) {
  std::vector<std::string> hints;
  hints.push_back(MigrateFormat("TVelMigrate.HintSourceServer",
                                "Datenbankserver %s:%d, Datenbank \"%s\", Benutzer \"%s\".",
                                {source.Host, source.Port, source.Database, source.User}));
  if (LoginRefused(error)) hints.push_back(RefusedHint(source.PasswordOrigin));
  // Either spelling counts; the length shown is the login timeout, converted from seconds.
  if (Contains(error, "timed out") || Contains(error, "timeout")) {
    hints.push_back(
        MigrateFormat("TVelMigrate.HintSourceTimeout",
                      "Der Datenbankserver hat nicht innerhalb von %s geantwortet.",
                      {FormatDuration(std::chrono::seconds(source.LoginTimeoutSeconds))}));
  }
  return hints;
}
