// The target connection test: configures the process-wide client manager with the entered
// MERIDAN credentials and asks the server for its information. The settings stay in the manager
// whether the test passes or not; the migration takes its clients from it as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rpc/client/vel_tlstrust.h"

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
  // How the server's certificate is checked; the manager keeps it for the migration. A setting
  // without UseEncryption fails the test.
  TVelTlsTrust Trust;
  // The operator's settings file (TrustSettingsFile); when set and Trust is none, Execute reads
  // Trust from it.
  std::string TrustFile;
  // How long the migration's clients wait for an answer, in milliseconds; 0 without limit.
  int32_t ReadTimeout = 30000;

  std::string ErrorMessage;
  // What the server's information names its installation by (host name, public host and URL,
  // "; "-separated); set when the test passed.
  std::string ServerName;
  // What the server presented with UseEncryption, also when the test failed on it; its
  // Fingerprint is what a later run can compare against.
  TVelPeerCertificate Certificate;

  // Runs the test; every error ends up in ErrorMessage, nothing is raised.
  void Execute();

  bool HasError() const { return !ErrorMessage.empty(); }
  std::string TakeError();

 private:
  TVelRpcClientManager& manager_;
};

// How the operator pins the server: the wizard through the settings file, tickora-migrate
// through its option.
enum class TVelPinHint { phSettingsFile, phOption };

// The shown texts about the certificate after a passed test (looked up by key): the certificate
// and its fingerprint, and how it was verified; or, when nothing was verified, a warning that
// says how to pin it. Empty without encryption.
struct TVelMNLoginCertificateText {
  std::vector<std::string> Lines;
  std::string Warning;
};
TVelMNLoginCertificateText MNLoginCertificateText(const TVelCheckMNLoginThread& test,
                                                  TVelPinHint hint);
