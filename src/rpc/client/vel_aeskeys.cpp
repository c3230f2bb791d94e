#include "rpc/client/vel_aeskeys.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "rpc/client/vel_aes256.h"

const char* const VelSystemPassword = "5E0B8C3F17A94D26B1E7C0F48D3A9265";
const char* const VelStoredAesPassword = "Vt0DNp+GOLdckCmU897PKRycnGH3cNBbPHxIZtIftXaZ";
const char* const VelStoredAesSalt = "ojzv5AuBmEghDelZcQndd+k=";

namespace {

std::optional<TVelAesSecrets> FromEnvironment() {
  const char* password = std::getenv(VelAesPasswordVariable);
  const char* salt = std::getenv(VelAesSaltVariable);
  if (!password && !salt) return std::nullopt;
  if (!password || !salt)
    throw EVelAesError(std::string("Both ") + VelAesPasswordVariable + " and " +
                       VelAesSaltVariable + " must be set to override the AES password and salt");
  return TVelAesSecrets{password, salt};
}

std::optional<TVelAesSecrets> FromKeyFile(const std::string& appPath) {
  const std::filesystem::path path = std::filesystem::path(appPath) / VelAesKeyFileName;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EVelAesError("Cannot read the key file \"" + path.string() + "\"");
  std::optional<std::string> password, salt;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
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
  if (!password || !salt)
    throw EVelAesError("The key file \"" + path.string() + "\" must set both password and salt");
  return TVelAesSecrets{std::move(*password), std::move(*salt)};
}

}  // namespace

TVelAesSecrets DefaultAesSecrets() {
  TVelAesSecrets secrets;
  secrets.Salt = DecodeWithSystemPassword(VelStoredAesSalt);
  secrets.Password = DecodeWithSystemPassword(VelStoredAesPassword);
  return secrets;
}

TVelAesSecrets LoadAesSecrets(const std::string& appPath) {
  if (auto secrets = FromEnvironment()) return std::move(*secrets);
  if (auto secrets = FromKeyFile(appPath)) return std::move(*secrets);
  return DefaultAesSecrets();
}
