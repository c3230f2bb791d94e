#include "engine/vel_checkzrklogin.h"

#include <charconv>
#include <exception>
#include <vector>

#include "engine/vel_sourcedb.h"
#include "rpc/client/vel_aes256.h"
#include "rpc/client/vel_aeskeys.h"
#include "text/vel_format.h"
#include "text/vel_utils.h"

namespace {

// A part that is not a valid integer counts as 0.
int PartToInt(const std::string& part) {
  int value = 0;
  const char* begin = part.data();
  const char* end = begin + part.size();
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end ? value : 0;
}

}  // namespace

bool IsSupportedVersion(std::string_view version) {
  std::vector<std::string> parts;
  SplitString(version, ".", parts, false, true);
  if (parts.size() < 2) return false;
  const int major = PartToInt(parts[0]);
  const int minor = PartToInt(parts[1]);
  return major == 1 && (minor == 8 || minor == 9 || minor == 10);
}

void TVelCheckZRKLoginThread::Execute() {
  ErrorMessage.clear();
  try {
    TVelSourceConnection connection;
    connection.ConnectOnFirstUse = true;
    connection.Server = Host;
    connection.Port = Port;
    connection.Database = Database;
    connection.Username = Username;
    connection.Password = Password;
    connection.LoginTimeout = LoginTimeout;
    TVelSourceQuery query(connection);
    connection.Connect();

    query.SetSQL("SELECT cVersion FROM \"dbo\".\"tversion\";");
    query.Open();
    if (query.RecordCount() != 1)
      throw EVelDatabaseError("Error reading version from table \"dbo.tversion\".");
    Version = query.Fields(0).AsString();

    query.SetSQL("SELECT COUNT(*) FROM \"Ticketsystem\".\"tTicket\";");
    query.Open();
    if (query.RecordCount() != 1)
      throw EVelDatabaseError("Error reading row count from table \"Ticketsystem.tTicket\".");
    TicketCount = query.Fields(0).AsInteger();
    // An unsupported source stops here anyway, with its own message.
    if (IsSupportedVersion(Version)) CheckStoredFiles(query);
    query.Close();
    connection.Close();
  } catch (const std::exception& e) {
    ErrorMessage = e.what();
    if (ErrorMessage.empty()) ErrorMessage = "Unknown error";
  } catch (...) {
    ErrorMessage = "Unknown error";
  }
}

// A wrong AES password or salt would otherwise show only during the migration, as one record
// error per stored file. A single file that does not decrypt may just be corrupt; when none of
// those tried does, the secrets do not fit. (A wrong key passes a file's padding check by chance
// about once in 256 tries, so this catches a wrong key almost always, never a right one.)
void TVelCheckZRKLoginThread::CheckStoredFiles(TVelSourceQuery& query) {
  FilesTried = 0;
  FilesDecrypted = 0;
  const TVelAesSecrets secrets = LoadAesSecrets(AppPath);
  const TVelAes256 cipher(secrets.Password, secrets.Salt);
  query.SetSQL("SELECT TOP " + std::to_string(StoredFilesTried) +
               " \"kFile\", \"bFile\" FROM \"dbo\".\"tFile\" WHERE \"bFile\" IS NOT NULL "
               "ORDER BY \"nFileSizeKB\", \"kFile\"");
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    const std::string_view stored = query.FieldByName("bFile").BytesView();
    // Nothing stored is no evidence either way.
    if (stored.empty()) continue;
    ++FilesTried;
    try {
      cipher.DecryptToText(stored);
      ++FilesDecrypted;
    } catch (const EVelAesError&) {
    }
  }
  if (FilesTried > 0 && FilesDecrypted == 0) {
    throw EVelAesError(VelFormat(
        "None of the %d smallest stored files of the source database could be decrypted: the AES "
        "password and salt (%s) do not fit this source. Set %s and %s, or the key file %s, to "
        "the source system's values.",
        {FilesTried, secrets.Origin, VelAesPasswordVariable, VelAesSaltVariable,
         VelAesKeyFileName}));
  }
}

std::string TVelCheckZRKLoginThread::TakeError() {
  std::string error = std::move(ErrorMessage);
  ErrorMessage.clear();
  return error;
}

TVelZRKLoginOutcome ZRKLoginOutcome(TVelCheckZRKLoginThread& test) {
  TVelZRKLoginOutcome outcome;
  if (test.HasError()) {
    outcome.IsError = true;
    outcome.TitleKey = "TVelConverter.ZRKLoginError";
    outcome.TitleDefault = "Fehler beim Testen der Datenbankverbindung";
    outcome.ErrorText = test.TakeError();
  } else if (IsSupportedVersion(test.Version)) {
    outcome.Passed = true;
    outcome.TitleKey = "TVelConverter.ZRKLoginOkTitle";
    outcome.TitleDefault = "Testen der Datenbankverbindung";
    outcome.TextKey = "TVelConverter.ZRKLoginOkText";
    outcome.TextDefault =
        "Die Verbindung zum Datenbankserver wurde erfolgreich getestet. Das Tickora umfasst %d "
        "Tickets.";
    outcome.TicketCount = test.TicketCount;
  } else {
    outcome.TitleKey = "TVelConverter.ZRKLoginError";
    outcome.TitleDefault = "Fehler beim Testen der Datenbankverbindung";
    outcome.TextKey = "TVelConverter.ZRKLoginVersionText";
    outcome.TextDefault =
        "Die Datenbankversion ist nicht kompatibel. Bitte ZRK vor der Migration auf Version 1.8, "
        "1.9 oder 1.10 aktualisieren.";
  }
  return outcome;
}
