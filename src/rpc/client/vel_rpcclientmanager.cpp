/*
 * Pools RPC clients for the whole process. Acquire reuses an idle client that still reports itself
 * connected, or else builds one from the current settings. Release moves the client back to the
 * idle list or frees it. lock_ guards both lists, and changed_ records each change so the next
 * Tick can report it through OnChange. CloseAll aborts the clients in use and blocks Acquire until
 * ResetConnections restores the defaults.
 */
#include "rpc/client/vel_rpcclientmanager.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <stdexcept>

#include "rpc/client/vel_jsonclient.h"
#include "rpc/client/vel_rpcpclient.h"
#include "rpc/client/vel_xmlrpcclient.h"
#include "text/vel_punycode.h"
#include "text/vel_utils.h"

TVelRpcClientManager RpcClientManager;

TVelRpcClientManager::TVelRpcClientManager() {
  // OpenSSL registers its clean-up at exit when it starts; starting it here makes that clean-up
  // run after this manager (and its TLS clients) is gone.
  OPENSSL_init_ssl(0, nullptr);
  RestoreDefaults();
}

TVelRpcClientManager::~TVelRpcClientManager() {
  std::lock_guard lock(lock_);
  active_.clear();
  idle_.clear();
}

void TVelRpcClientManager::RestoreDefaults() {
  // Clearing closed_ is what lets Acquire hand out clients again after CloseAll.
  closed_ = false;
  Version = "1.0.0 build 1";
  Host = "localhost";
  Port = 9000;
  RpcpUseTls = false;
  HttpUseTls = false;
  Trust = TVelTlsTrust();
  Authenticate = false;
  Username.clear();
  Password.clear();
  Compression = false;
  ConnectTimeout = 0;
  ReadTimeout = 0;
}

std::unique_ptr<TVelRpcClient> TVelRpcClientManager::CreateClient() const {
  std::unique_ptr<TVelRpcClient> client;
  // SetProtocol stores any value unchecked, so a protocol other than the three constants fails
  // only here, when Acquire needs a new client.
  switch (protocol_) {
    case protRpcp: {
      auto rpcp = std::make_unique<TVelRpcpClient>();
      rpcp->UseTls = RpcpUseTls;
      rpcp->Trust = Trust;
      client = std::move(rpcp);
      break;
    }
    case protXmlRpc:
    case protJson: {
      std::unique_ptr<TVelHttpClient> http;
      if (protocol_ == protXmlRpc) {
        http = std::make_unique<TVelXmlRpcClient>();
      } else {
        http = std::make_unique<TVelJsonClient>();
      }
      http->UseTls = HttpUseTls;
      http->Trust = Trust;
      client = std::move(http);
      break;
    }
    default:
      throw std::runtime_error("Unknown protocol " + std::to_string(protocol_));
  }
  client->Version = Version;
  client->ConnectTimeout = ConnectTimeout;
  client->ReadTimeout = ReadTimeout;
  // International host names travel in their ASCII (punycode) form.
  client->Host = Utf16ToCp1252(TVelPunyCode::EncodeHost(Cp1252ToUtf16(Host)));
  client->Port = Port;
  client->Compression = Compression;
  client->Authenticate = Authenticate;
  client->Username = Username;
  client->Password = Password;
  client->DataDirectory = DataDirectory;
  // Pooled clients keep their connection open after each call, so a released client can stay
  // connected for reuse.
  client->KeepAlive = true;
  return client;
}

void TVelRpcClientManager::SetProtocol(uint8_t protocol) {
  // Setting the current protocol again does nothing and so cannot fail while clients are active. A
  // change goes through ResetConnections, which also restores the default settings.
  if (protocol == protocol_) return;
  ResetConnections();
  protocol_ = protocol;
}

void TVelRpcClientManager::SetMaxClients(int32_t count) {
  std::lock_guard lock(lock_);
  MaxClients = count;
}

TVelRpcClient* TVelRpcClientManager::Acquire() {
  std::lock_guard lock(lock_);
  if (closed_ || static_cast<int32_t>(active_.size()) >= MaxClients) return nullptr;
  std::unique_ptr<TVelRpcClient> client;
  // The most recently released client first; dead ones are freed on the way.
  while (!client && !idle_.empty()) {
    // Taking from the back pops the most recently released client; a candidate that fails
    // IsConnected is destroyed when it leaves scope.
    std::unique_ptr<TVelRpcClient> candidate = std::move(idle_.back());
    idle_.pop_back();
    if (candidate->IsConnected()) client = std::move(candidate);
  }
  if (!client) client = CreateClient();
  TVelRpcClient* const result = client.get();
  active_.push_back(std::move(client));
  changed_ = true;
  return result;
}

void TVelRpcClientManager::Release(TVelRpcClient*& client) {
  if (!client) return;
  {
    std::lock_guard lock(lock_);
    const auto it = std::find_if(active_.begin(), active_.end(),
                                 [client](const auto& c) { return c.get() == client; });
    if (it == active_.end()) {
      // Not ours to pool: the caller hands it over to be freed.
      std::unique_ptr<TVelRpcClient> stranger(client);
    } else {
      std::unique_ptr<TVelRpcClient> released = std::move(*it);
      active_.erase(it);
      // Cleared so the next user of this client does not receive progress events meant for the
      // previous one.
      released->OnWorkBegin = nullptr;
      released->OnWork = nullptr;
      released->OnWorkEnd = nullptr;
      // The idle list is capped at MaxClients; a client beyond that, or one no longer connected,
      // is destroyed along with released.
      if (static_cast<int32_t>(idle_.size()) < MaxClients && released->IsConnected()) {
        idle_.push_back(std::move(released));
      }
    }
    changed_ = true;
  }
  client = nullptr;
}

int32_t TVelRpcClientManager::ActiveCount() const {
  std::lock_guard lock(lock_);
  return static_cast<int32_t>(active_.size());
}

size_t TVelRpcClientManager::IdleCount() const {
  std::lock_guard lock(lock_);
  return idle_.size();
}

bool TVelRpcClientManager::Closed() const {
  std::lock_guard lock(lock_);
  return closed_;
}

void TVelRpcClientManager::CloseAll() {
  std::lock_guard lock(lock_);
  if (closed_) return;
  for (const auto& client : active_)
    client->Abort();
  closed_ = true;
}

void TVelRpcClientManager::ResetConnections() {
  if (HasActiveConnections()) {
    throw std::runtime_error(
        "You cannot reset the connections while there are active connections.");
  }
  std::lock_guard lock(lock_);
  idle_.clear();
  RestoreDefaults();
  changed_ = true;
}

void TVelRpcClientManager::Tick() {
  bool notify = false;
  {
    std::lock_guard lock(lock_);
    // With SweepTicks 40 the counter counts from 0 up to 40 on calls that only count, so every
    // 41st call sweeps.
    if (tickCounter_ < SweepTicks) {
      ++tickCounter_;
    } else {
      const auto dead = std::remove_if(idle_.begin(), idle_.end(),
                                       [](const auto& c) { return !c->IsConnected(); });
      if (dead != idle_.end()) changed_ = true;
      idle_.erase(dead, idle_.end());
      tickCounter_ = 0;
    }
    // changed_ stays set while no OnChange is installed, so a handler added later still hears of
    // it. The handler runs after the lock is released, so it may call locking methods such as
    // ActiveCount.
    notify = changed_ && OnChange;
    if (notify) changed_ = false;
  }
  if (notify) OnChange(*this);
}
