// The AES password and salt of the source system's stored files.
#pragma once

#include <string>
#include <string_view>

// Compiled into the program; used only to decode the two stored constants below.
extern const char* const VelSystemPassword;
// The enciphered AES password (44 Base64 characters) and salt (24).
extern const char* const VelStoredAesPassword;
extern const char* const VelStoredAesSalt;

struct TVelAesSecrets {
  // Windows-1252 bytes, as the source system derived its key from them.
  std::string Password;
  std::string Salt;
  // Where they came from, for messages: "the program's own", "the environment variables ...",
  // "the key file "..."". Never the secrets themselves.
  std::string Origin;
};

// Name of the optional key file, the folder searched for it after the program folder, and the
// two environment variables that take precedence over it.
inline constexpr const char* VelAesKeyFileName = "tickora-aes.key";
inline constexpr const char* VelAesSystemFolder = "/etc/tickora-converter/";
inline constexpr const char* VelAesPasswordVariable = "TICKORA_AES_PASSWORD";
inline constexpr const char* VelAesSaltVariable = "TICKORA_AES_SALT";

// The compiled constants, decoded (salt first, then password).
TVelAesSecrets DefaultAesSecrets();

// A value the operator typed: text in the locale's encoding (UTF-8) becomes Windows-1252, the
// source system's code page; a value that is not well-formed UTF-8 is taken as bytes. what names
// the value in the error raised for a character Windows-1252 lacks.
std::string OperatorSecretToCp1252(std::string_view value, const std::string& what);

// What the migration uses: the two environment variables when set, else the key file in appPath,
// else the one in systemFolder ("password=..." and "salt=..." lines; "#" starts a comment line),
// else the compiled constants. Environment and key file values go through
// OperatorSecretToCp1252. A key file that others than its owner may read is refused, as is a
// half-given override; the secrets never appear in a message.
TVelAesSecrets LoadAesSecrets(const std::string& appPath,
                              const std::string& systemFolder = VelAesSystemFolder);
