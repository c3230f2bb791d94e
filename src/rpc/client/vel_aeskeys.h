// The AES password and salt of the source system's stored files.
#pragma once

#include <string>

// Compiled into the program; used only to decode the two stored constants below.
extern const char* const VelSystemPassword;
// The enciphered AES password (44 Base64 characters) and salt (24).
extern const char* const VelStoredAesPassword;
extern const char* const VelStoredAesSalt;

struct TVelAesSecrets {
  std::string Password;
  std::string Salt;
};

// Name of the optional key file in the program folder, and of the two environment variables that
// take precedence over it. Both hold the bytes as they are (no trailing line break).
inline constexpr const char* VelAesKeyFileName = "tickora-aes.key";
inline constexpr const char* VelAesPasswordVariable = "TICKORA_AES_PASSWORD";
inline constexpr const char* VelAesSaltVariable = "TICKORA_AES_SALT";

// The compiled constants, decoded (salt first, then password).
TVelAesSecrets DefaultAesSecrets();

// What the migration uses: the two environment variables when set, else the key file in appPath
// when it exists ("password=..." and "salt=..." lines; "#" starts a comment line), else the
// compiled constants. A half-given override is an error; the secrets never appear in a message.
TVelAesSecrets LoadAesSecrets(const std::string& appPath);
