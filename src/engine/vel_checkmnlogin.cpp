#include "engine/vel_checkmnlogin.h"

#include <exception>
#include <stdexcept>

#include "rpc/api/rpc_infolib_intf.h"
#include "rpc/client/vel_rpcclientmanager.h"
#include "text/vel_utils.h"

TVelCheckMNLoginThread::TVelCheckMNLoginThread(TVelRpcClientManager* manager)
    : manager_(manager ? *manager : RpcClientManager) {}

void TVelCheckMNLoginThread::Execute() {
  ErrorMessage.clear();
  ServerName.clear();
  try {
    manager_.CloseAll();
    manager_.ResetConnections();
    manager_.Version = FileVersionText(false);
    manager_.SetProtocol(TVelRpcClientManager::protRpcp);
    manager_.Host = Host;
    manager_.Port = Port;
    manager_.RpcpUseTls = UseEncryption;
    manager_.Authenticate = true;
    // A fresh token in front of the name on every test.
    manager_.Username = NewUniqueHash() + "-" + Username;
    manager_.Password = Password;
    manager_.ConnectTimeout = 10000;
    manager_.ReadTimeout = 30000;
    manager_.MaxClients = 4;
    manager_.Compression = false;
    manager_.DataDirectory = TempPath;

    TVelRpcClient* client = manager_.Acquire();
    if (!client) throw std::runtime_error("No connection to the MERIDAN server is available.");
    try {
      rpc_infolib::TRpcInfo info(*client);
      const auto server = info.GetServerInfo(false);
      ServerName.clear();
      for (const std::string* part : {&server->Hostname, &server->PublicHost, &server->PublicUrl})
        if (!part->empty()) ServerName += (ServerName.empty() ? "" : "; ") + *part;
    } catch (...) {
      manager_.Release(client);
      throw;
    }
    manager_.Release(client);
  } catch (const std::exception& e) {
    ErrorMessage = e.what();
    if (ErrorMessage.empty()) ErrorMessage = "Unknown error";
  } catch (...) {
    ErrorMessage = "Unknown error";
  }
}

std::string TVelCheckMNLoginThread::TakeError() {
  std::string error = std::move(ErrorMessage);
  ErrorMessage.clear();
  return error;
}
