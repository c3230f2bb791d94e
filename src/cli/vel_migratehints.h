// What tickora-migrate adds to a failure message: the likely cause and its fix, in the operator's
// language. The messages themselves (the engine's, and the log's) stay as they are; each hint is
// one line printed under them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The MERIDAN server as it was tried.
struct TVelTargetFacts {
  std::string Host;
  uint16_t Port = 0;
  bool UseEncryption = true;
  // The variable the password came from, or the prompt (PasswordOrigin).
  std::string PasswordOrigin;
  int32_t ConnectTimeoutMs = 0;
  int32_t ReadTimeoutMs = 0;
  // How long the failed exchange took; zero when unknown.
  std::chrono::milliseconds Elapsed{0};
};

// The source database as it was tried.
struct TVelSourceFacts {
  std::string Host;
  uint16_t Port = 0;
  std::string Database;
  std::string User;
  std::string PasswordOrigin;
  int LoginTimeoutSeconds = 0;
};

// Hints for a failure of the MERIDAN server (error in UTF-8): TLS against a plain server and the
// reverse, timeouts with their length, a refused login with the password's origin.
std::vector<std::string> TargetHints(std::string_view error, const TVelTargetFacts& target);

// Hints for a failure of the source database: always where it was tried (host, port, database,
// user), then a refused login with the password's origin and a timeout with its length.
std::vector<std::string> SourceHints(std::string_view error, const TVelSourceFacts& source);
