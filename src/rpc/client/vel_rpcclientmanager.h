// The process-wide pool of RPC clients: holds the target server's settings, creates clients of
// the chosen transport and keeps up to MaxClients connected ones for reuse. The host program
// drives Tick every 250 ms (a UI timer, or a small thread in the command-line tool).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rpc/client/vel_rpcclient.h"

class TVelRpcClientManager {
 public:
  using TChangeEvent = std::function<void(TVelRpcClientManager& sender)>;

  // Protocol values.
  static constexpr uint8_t protRpcp = 0;
  static constexpr uint8_t protXmlRpc = 1;
  static constexpr uint8_t protJson = 2;
  // Ticks between two sweeps of the idle list, plus one.
  static constexpr int32_t SweepTicks = 40;

  TVelRpcClientManager();
  ~TVelRpcClientManager();
  TVelRpcClientManager(const TVelRpcClientManager&) = delete;
  TVelRpcClientManager& operator=(const TVelRpcClientManager&) = delete;

  // Settings; written only while no client is active (after CloseAll and ResetConnections).
  int32_t MaxClients = 4;
  std::string Version;
  std::string Host;
  uint16_t Port = 0;
  bool RpcpUseTls = false;
  bool HttpUseTls = false;
  // How every client checks the server's certificate (with RpcpUseTls or HttpUseTls, as its
  // transport takes); reset to none.
  TVelTlsTrust Trust;
  bool Authenticate = false;
  std::string Username;
  std::string Password;
  bool Compression = false;
  int32_t ConnectTimeout = 0;
  int32_t ReadTimeout = 0;
  std::string DataDirectory;
  // Called from Tick, without the lock, after the pool changed.
  TChangeEvent OnChange;

  // Raises the pool's limit while clients may be in use (a run that needs more of them).
  void SetMaxClients(int32_t count);

  uint8_t Protocol() const { return protocol_; }
  // A different protocol resets the connections first (and fails as that does).
  void SetProtocol(uint8_t protocol);

  // A client for the caller's exclusive use, or nullptr at the limit or after CloseAll. Never
  // waits. The manager keeps owning the client.
  TVelRpcClient* Acquire();
  // Gives a client back and clears the variable. A client the manager did not hand out is
  // freed.
  void Release(TVelRpcClient*& client);
  int32_t ActiveCount() const;
  bool HasActiveConnections() const { return ActiveCount() > 0; }
  bool Closed() const;
  // Aborts every active client and refuses Acquire until the next reset.
  void CloseAll();
  // Frees the idle clients and restores the default settings (Protocol, MaxClients and
  // DataDirectory are kept); fails while clients are active.
  void ResetConnections();
  // The housekeeping step: sweeps dead idle clients every SweepTicks + 1 calls and reports a
  // change through OnChange.
  void Tick();
  // The idle clients, oldest first; for diagnostics and tests.
  size_t IdleCount() const;

 private:
  void RestoreDefaults();
  std::unique_ptr<TVelRpcClient> CreateClient() const;

  mutable std::mutex lock_;
  std::vector<std::unique_ptr<TVelRpcClient>> idle_;
  std::vector<std::unique_ptr<TVelRpcClient>> active_;
  bool changed_ = true;
  int32_t tickCounter_ = 0;
  uint8_t protocol_ = protRpcp;
  bool closed_ = false;
};

// The single manager of the process.
extern TVelRpcClientManager RpcClientManager;
