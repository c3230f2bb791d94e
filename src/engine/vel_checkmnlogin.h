// The target connection test: configures the process-wide client manager with the entered
// MERIDAN credentials and asks the server for its information. The settings stay in the manager
// whether the test passes or not; the migration takes its clients from it as they are.
#pragma once

#include <cstdint>
#include <string>

class TVelRpcClientManager;

class TVelCheckMNLoginThread {
 public:
  explicit TVelCheckMNLoginThread(TVelRpcClientManager* manager = nullptr);

  std::string Host;
  uint16_t Port = 9000;
  std::string Username;
  std::string Password;
  bool UseEncryption = false;
  // The folder for the clients' work files (the per-process temporary folder).
  std::string TempPath;

  std::string ErrorMessage;
  // What the server's information names its installation by (host name, public host and URL,
  // "; "-separated); set when the test passed.
  std::string ServerName;

  // Runs the test; every error ends up in ErrorMessage, nothing is raised.
  void Execute();

  bool HasError() const { return !ErrorMessage.empty(); }
  std::string TakeError();

 private:
  TVelRpcClientManager& manager_;
};
