/*
 * Tests a MERIDAN target login by configuring the shared client manager and asking the server for
 * its information, then describes the certificate it presented. Execute clears earlier results and
 * resets the manager, writes host, credentials, trust and timeouts into it, and acquires one
 * client. Those settings are not undone whichever way the test ends. Every exception becomes
 * ErrorMessage. MNLoginCertificateText then reads the test's Certificate, Trust and TrustFile to
 * build the shown lines or a pinning warning.
 */
#include "engine/vel_checkmnlogin.h"

#include <exception>
#include <stdexcept>

#include "engine/vel_trustsettings.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_infolib_intf.h"
#include "rpc/client/vel_rpcclientmanager.h"
#include "text/vel_format.h"
#include "text/vel_utils.h"

namespace {

// A shown text: the language's text for key, else the German default (written here in UTF-8).
std::string Text(std::string_view key, std::string_view utf8Default) {
  // The default is converted to Windows-1252 for the lookup, and the result is not converted back.
  return VelLangText(key, Utf8ToCp1252(utf8Default));
}

}  // namespace

// Without a manager the process-wide RpcClientManager is used; the reference is held for the
// object's lifetime.
TVelCheckMNLoginThread::TVelCheckMNLoginThread(TVelRpcClientManager* manager)
    : manager_(manager ? *manager : RpcClientManager) {}

void TVelCheckMNLoginThread::Execute() {
  // Earlier results are cleared so a failed run never shows a previous server name or certificate.
  ErrorMessage.clear();
  ServerName.clear();
  Certificate = TVelPeerCertificate();
  try {
    // Open clients are closed and connections reset before the settings change, so the client
    // acquired below connects with these settings.
    manager_.CloseAll();
    manager_.ResetConnections();
    // Trust is read from the settings file only when none was set.
    if (!Trust.IsSet()) Trust = ReadTrustSettings(TrustFile);
    manager_.Version = FileVersionText(false);
    manager_.SetProtocol(TVelRpcClientManager::protRpcp);
    manager_.Host = Host;
    manager_.Port = Port;
    manager_.RpcpUseTls = UseEncryption;
    manager_.Trust = Trust;
    manager_.Authenticate = true;
    // A fresh token in front of the name on every test.
    manager_.Username = NewUniqueHash() + "-" + Username;
    manager_.Password = Password;
    manager_.ConnectTimeout = 10000;
    manager_.ReadTimeout = ReadTimeout;
    manager_.MaxClients = 4;
    manager_.Compression = false;
    manager_.DataDirectory = TempPath;

    TVelRpcClient* client = manager_.Acquire();
    if (!client) throw std::runtime_error("No connection to the MERIDAN server is available.");
    try {
      rpc_infolib::TRpcInfo info(*client);
      const auto server = info.GetServerInfo(false);
      ServerName.clear();
      // E.g. host "a", empty public host and URL "u" give "a; u".
      for (const std::string* part : {&server->Hostname, &server->PublicHost, &server->PublicUrl})
        if (!part->empty()) ServerName += (ServerName.empty() ? "" : "; ") + *part;
    } catch (...) {
      // The certificate is kept even on failure so a rejected server's fingerprint can still be
      // shown, and the client goes back to the manager before rethrowing.
      Certificate = client->PeerCertificate;
      manager_.Release(client);
      throw;
    }
    Certificate = client->PeerCertificate;
    manager_.Release(client);
  } catch (const std::exception& e) {
    ErrorMessage = e.what();
    // An empty message still marks the test as failed, since HasError checks for a non-empty
    // ErrorMessage.
    if (ErrorMessage.empty()) ErrorMessage = "Unknown error";
  } catch (...) {
    ErrorMessage = "Unknown error";
  }
}

std::string TVelCheckMNLoginThread::TakeError() {
  std::string error = std::move(ErrorMessage);
  // Clearing after the move leaves a defined empty string, so HasError is false afterwards.
  ErrorMessage.clear();
  return error;
}

TVelMNLoginCertificateText MNLoginCertificateText(const TVelCheckMNLoginThread& test,
                                                  TVelPinHint hint) {
  TVelMNLoginCertificateText text;
  const TVelPeerCertificate& c = test.Certificate;
  // Without encryption or a presented certificate the result stays empty.
  if (!test.UseEncryption || !c.Present()) return text;
  text.Lines.push_back(VelFormat(Text("TVelConverter.MNLoginCertificate",
                                      "Zertifikat: %s, ausgestellt von %s, gültig vom %s bis %s"),
                                 {c.Subject, c.Issuer, c.NotBefore, c.NotAfter}));
  text.Lines.push_back(VelFormat(
      Text("TVelConverter.MNLoginFingerprint", "SHA-256-Fingerabdruck: %s"), {c.Fingerprint}));
  // A verified certificate counts as pinned only in fingerprint mode; any other verified one gets
  // the authority text.
  if (c.Verified && test.Trust.Mode == TVelTrustMode::tmFingerprint) {
    text.Lines.push_back(Text("TVelConverter.MNLoginCertificatePinned",
                              "Das Zertifikat entspricht dem festgelegten Fingerabdruck."));
  } else if (c.Verified) {
    text.Lines.push_back(
        Text("TVelConverter.MNLoginCertificateAuthority",
             "Das Zertifikat und der Servername wurden über die Zertifizierungsstelle geprüft."));
  } else if (hint == TVelPinHint::phSettingsFile) {
    // The warning names the fingerprint and the file to put it in, falling back to
    // TrustSettingsFile() when TrustFile is empty.
    text.Warning = VelFormat(
        Text("TVelConverter.MNLoginNotVerifiedFile",
             "Achtung: Das Zertifikat wurde nicht geprüft. Um den Server festzulegen, die Zeile "
             "\"fingerprint=%s\" in die Datei \"%s\" eintragen."),
        {c.Fingerprint, test.TrustFile.empty() ? TrustSettingsFile() : test.TrustFile});
  } else {
    text.Warning = VelFormat(Text("TVelConverter.MNLoginNotVerifiedOption",
                                  "Achtung: Das Zertifikat wurde nicht geprüft. Um den Server "
                                  "festzulegen, --target-fingerprint %s angeben."),
                             {c.Fingerprint});
  }
  return text;
}
