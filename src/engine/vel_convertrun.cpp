#include "engine/vel_convertrun.h"

#include <stdexcept>

#include "engine/vel_dryrun.h"
#include "engine/vel_sourcedb.h"
#include "rpc/api/rpc_userslib_types.h"
#include "rpc/client/vel_rpcclientmanager.h"

TVelConvertRun::TVelConvertRun(const TVelConvertSettings& settings,
                               const TVelConvertContext& context, TVelRpcClientManager& manager,
                               const TVelAes256& cipher, TVelConvertMonitor& monitor,
                               const std::atomic<bool>& terminated)
    : Settings(settings),
      Context(context),
      Manager(manager),
      Cipher(cipher),
      Monitor(monitor),
      terminated_(terminated),
      connection_(NewConnection()),
      query_(std::make_unique<TVelSourceQuery>(*connection_)) {}

TVelConvertRun::~TVelConvertRun() {
  query_->Close();
  connection_->Close();
}

std::unique_ptr<TVelSourceConnection> TVelConvertRun::NewConnection() const {
  auto connection = std::make_unique<TVelSourceConnection>();
  // With this off, the connection opens only on an explicit Connect call, as the phase frame
  // makes.
  connection->ConnectOnFirstUse = false;
  connection->Server = Settings.Host;
  connection->Port = Settings.Port;
  connection->Database = Settings.Database;
  connection->Username = Settings.Username;
  connection->Password = Settings.Password;
  connection->CommandTimeout = Settings.SourceTimeout;
  return connection;
}

TVelAcquiredClient::TVelAcquiredClient(TVelConvertRun& run) : run_(run) {
  Acquire();
}

TVelAcquiredClient::~TVelAcquiredClient() {
  Release();
}

void TVelAcquiredClient::Acquire() {
  if (run_.Dry) {
    dryClient_ = run_.Dry->NewClient();
    client_ = dryClient_.get();
    return;
  }
  client_ = run_.Manager.Acquire();
  if (!client_)
    throw std::runtime_error(
        "No connection to the MERIDAN server is available: the client manager is closed or all "
        "its connections are in use.");
}

void TVelAcquiredClient::Release() {
  if (dryClient_) {
    dryClient_.reset();
    client_ = nullptr;
    return;
  }
  if (client_) run_.Manager.Release(client_);
}

void TVelAcquiredClient::Renew() {
  if (run_.Dry) return;
  Release();
  Acquire();
}
