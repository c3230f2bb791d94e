// The source connection test: connect with the entered credentials, read the schema version and
// count the tickets. The front ends run Execute in a worker thread and read the fields after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

  std::string ErrorMessage;
  int32_t TicketCount = 0;
  std::string Version;

  // Runs the test; every error ends up in ErrorMessage, nothing is raised.
  void Execute();

  bool HasError() const { return !ErrorMessage.empty(); }
  std::string TakeError();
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
