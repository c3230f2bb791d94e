/*
 * Finds the AES password and salt for reading the source system's stored files. It tries, in
 * order, the two environment variables, a key file in the program folder, a key file in the system
 * folder, and finally the compiled constants. Values the operator supplies pass through
 * OperatorSecretToCp1252 and are tagged with an Origin text for messages. A source that is absent
 * falls through to the next one, while a source that is present but invalid throws EVelAesError
 * instead of falling back.
 */
#include "rpc/client/vel_aeskeys.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "rpc/client/vel_aes256.h"
#include "text/vel_utils.h"

const char* const VelSystemPassword = "5EE0C1E8CBC33CE9EA8FF2FD2C3F010B";
// Both stored values are Base64 text that DefaultAesSecrets decodes; an environment or key-file
// override never reads them.
const char* const VelStoredAesPassword = "Vt6WWv+NILcelKhX282SSQzumTG1tJOgPBkFBiBffKeW";
const char* const VelStoredAesSalt = "ojzv5AuBmEghDelZcQndd+k=";

namespace {

// Both values get the same code-page check, and the what text names the origin so an error points
// at the source without quoting the secret.
TVelAesSecrets OperatorSecrets(const std::string& password, const std::string& salt,
                               const std::string& origin) {
  return TVelAesSecrets{OperatorSecretToCp1252(password, "The AES password from " + origin),
                        OperatorSecretToCp1252(salt, "The AES salt from " + origin), origin};
}

std::optional<TVelAesSecrets> FromEnvironment() {
  const char* password = std::getenv(VelAesPasswordVariable);
  const char* salt = std::getenv(VelAesSaltVariable);
  // Neither variable set means no override and the search goes on to the key files; exactly one
  // set is an error, so a half-typed override never silently yields the compiled key.
  if (!password && !salt) return std::nullopt;
  if (!password || !salt)
    throw EVelAesError(std::string("Both ") + VelAesPasswordVariable + " and " +
                       VelAesSaltVariable + " must be set to override the AES password and salt");
  return OperatorSecrets(password, salt,
                         std::string("the environment variables ") + VelAesPasswordVariable +
                             " and " + VelAesSaltVariable);
}

// Like SSH with a private key: a secret that others may read is no longer the operator's alone.
void CheckPrivate(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;  // the read below reports it
  // Only the group and other read bits are tested: mode 0600 passes, 0640 or 0644 is refused, and
  // write bits alone are not checked.
  if ((info.st_mode & (S_IRGRP | S_IROTH)) == 0) return;
  char mode[8];
  // The 07777 mask keeps the special and permission bits, so a regular file's st_mode 0100644
  // prints as 0644.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  throw EVelAesError("The key file \"" + path.string() +
                     "\" may be read by others than its owner " + "(permissions " + mode +
                     "); it is not used. Make it readable only by its " + "owner: chmod 600 \"" +
                     path.string() + "\"");
}

std::optional<TVelAesSecrets> FromKeyFile(const std::filesystem::path& path) {
  std::error_code ec;
  // A missing file, or one whose existence cannot be determined, gives nullopt so the search moves
  // on; the privacy check comes before any read.
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  CheckPrivate(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EVelAesError("Cannot read the key file \"" + path.string() + "\"");
  std::optional<std::string> password, salt;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    // Editors on Windows start UTF-8 files with a byte order mark.
    if (std::exchange(first, false) && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    // getline leaves the '\r' of a CRLF line end in place; dropping it keeps it out of the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    // Everything after the first '=' is the value, so a value may itself hold '='. The name must
    // match exactly with no surrounding spaces, any other line aborts the load, and a repeated
    // name keeps its last value.
    const auto eq = line.find('=');
    const std::string name = line.substr(0, eq);
    if (eq != std::string::npos && name == "password")
      password = line.substr(eq + 1);
    else if (eq != std::string::npos && name == "salt")
      salt = line.substr(eq + 1);
    else
      throw EVelAesError("The key file \"" + path.string() +
                         "\" may hold only \"password=\" and \"salt=\" lines");
  }
  // A file that holds only one of the two lines is refused rather than mixed with the compiled
  // defaults.
  if (!password || !salt)
    throw EVelAesError("The key file \"" + path.string() + "\" must set both password and salt");
  return OperatorSecrets(*password, *salt, "the key file \"" + path.string() + "\"");
}

}  // namespace

// A failure to decode either constant propagates to the caller of LoadAesSecrets.
TVelAesSecrets DefaultAesSecrets() {
  TVelAesSecrets secrets;
  secrets.Salt = DecodeWithSystemPassword(VelStoredAesSalt);
  secrets.Password = DecodeWithSystemPassword(VelStoredAesPassword);
  secrets.Origin = "the program's own";
  return secrets;
}

std::string OperatorSecretToCp1252(std::string_view value, const std::string& what) {
  const std::string converted = FromCharset(value, "UTF-8", false);
  // The conversion writes "?" for a character that the code page lacks.
  if (std::count(converted.begin(), converted.end(), '?') !=
      std::count(value.begin(), value.end(), '?')) {
    throw EVelAesError(what +
                       " holds a character that Windows-1252, the source system's code page, "
                       "does not have");
  }
  return converted;
}

TVelAesSecrets LoadAesSecrets(const std::string& appPath, const std::string& systemFolder) {
  // Order is precedence: the environment wins even when a key file exists, and an invalid override
  // throws rather than falling back.
  if (auto secrets = FromEnvironment()) return std::move(*secrets);
  if (auto secrets = FromKeyFile(std::filesystem::path(appPath) / VelAesKeyFileName))
    return std::move(*secrets);
  // An empty systemFolder skips the second key file.
  if (!systemFolder.empty()) {
    if (auto secrets = FromKeyFile(std::filesystem::path(systemFolder) / VelAesKeyFileName))
      return std::move(*secrets);
  }
  return DefaultAesSecrets();
}
