// The source connection test: connect with the entered credentials, read the schema version,
// count the tickets and decrypt a few of the smallest stored files with the AES password and salt
// the migration will use. The front ends run Execute in a worker thread and read the fields after
// it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TVelSourceQuery;

// Versions 1.8, 1.9 and 1.10 (further parts are not looked at).
bool IsSupportedVersion(std::string_view version);

class TVelCheckZRKLoginThread {
 public:
  std::string Host;
  int32_t Port = 50033;
  std::string Database;
  std::string Username;
  std::string Password;
  // Seconds for the login; the test never waits longer than this for an answer to it.
  int LoginTimeout = 15;
  // The program folder, where the operator's key file may lie (LoadAesSecrets).
  std::string AppPath;
  // How many stored files are tried at most.
  static constexpr int StoredFilesTried = 5;

  std::string ErrorMessage;
  int32_t TicketCount = 0;
  std::string Version;
  // Stored files tried and those of them that decrypted.
  int32_t FilesTried = 0;
  int32_t FilesDecrypted = 0;

  // Runs the test; every error ends up in ErrorMessage, nothing is raised.
  void Execute();

  bool HasError() const { return !ErrorMessage.empty(); }
  std::string TakeError();

 private:
  void CheckStoredFiles(TVelSourceQuery& query);
};

// What the form shows when the test has ended: an error box or an information box, its title
// and text (looked up by key with the German default), and whether the page has passed.
struct TVelZRKLoginOutcome {
  bool Passed = false;
  bool IsError = false;
  std::string TitleKey, TitleDefault;
  std::string TextKey, TextDefault;
  // The text to show: the error as it stands, or the looked-up text filled in by the caller
  // (ZRKLoginOkText takes TicketCount for its "%d").
  std::string ErrorText;
  int32_t TicketCount = 0;
};

// Takes the thread's error, so call it once.
TVelZRKLoginOutcome ZRKLoginOutcome(TVelCheckZRKLoginThread& test);
