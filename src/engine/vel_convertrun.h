// The state of one migration run that its phases share: the settings, the source session they
// take turns on, the cipher, the key maps that earlier phases fill for later ones, the journal,
// the dry-run findings and the monitor the front end reads. The thread schedules the phases over
// it; the ticket phase's workers read it at the same time, so what they read is written only by
// the phases before.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/vel_convertcontext.h"
#include "engine/vel_convertmonitor.h"
#include "rpc/api/vel_idintegerlist.h"

class TVelAes256;
class TVelDryRun;
class TVelJournal;
class TVelRpcClient;
class TVelRpcClientManager;
class TVelSourceConnection;
class TVelSourceQuery;
namespace rpc_userslib {
class TRpcUser;
}

// What the front end chooses for a run.
struct TVelConvertSettings {
  // The source database.
  std::string Host;
  uint16_t Port = 0;
  std::string Database;
  std::string Username;
  std::string Password;
  // Labels as topics under one import group (true) or as groups.
  bool OptionLabelsAsTopics = true;
  bool OptionUsers = true;
  bool OptionSignatures = true;
  bool OptionTextBlocks = true;
  bool OptionAccounts = true;
  // Workers of the ticket phase (1 to 16), each with its own source connection and server
  // client; the client manager's pool grows to hold them.
  int32_t Parallel = 1;
  // Seconds a source statement may take; 0 waits for ever.
  int32_t SourceTimeout = 300;
};

class TVelConvertRun {
 public:
  TVelConvertRun(const TVelConvertSettings& settings, const TVelConvertContext& context,
                 TVelRpcClientManager& manager, const TVelAes256& cipher,
                 TVelConvertMonitor& monitor, const std::atomic<bool>& terminated);
  ~TVelConvertRun();
  TVelConvertRun(const TVelConvertRun&) = delete;
  TVelConvertRun& operator=(const TVelConvertRun&) = delete;

  const TVelConvertSettings& Settings;
  const TVelConvertContext& Context;
  TVelRpcClientManager& Manager;
  const TVelAes256& Cipher;
  TVelConvertMonitor& Monitor;
  // Null when the run keeps no journal.
  TVelJournal* Journal = nullptr;
  // Null unless the run only rehearses: then nothing is written to the server.
  TVelDryRun* Dry = nullptr;

  bool Terminated() const { return terminated_; }

  // The phases' source session: one connection and its main query.
  TVelSourceConnection& Connection() { return *connection_; }
  TVelSourceQuery& Query() { return *query_; }
  // A further connection with the run's settings, not yet connected (for ticket workers).
  std::unique_ptr<TVelSourceConnection> NewConnection() const;

  // Filled by the phases, in run order.
  std::unique_ptr<rpc_userslib::TRpcUser> CurrentUser;
  TVelIDIntegerList UserMap;
  TVelIDIntegerList LabelMap;
  int32_t ImportGroupID = 0;
  int32_t ImportCategoryID = 0;

 private:
  const std::atomic<bool>& terminated_;
  std::unique_ptr<TVelSourceConnection> connection_;
  std::unique_ptr<TVelSourceQuery> query_;
};

// A client for the scope: the manager's, or the dry run's stand-in; a manager that has none to
// give is an error rather than a call through nothing.
class TVelAcquiredClient {
 public:
  explicit TVelAcquiredClient(TVelConvertRun& run);
  ~TVelAcquiredClient();
  TVelAcquiredClient(const TVelAcquiredClient&) = delete;
  TVelAcquiredClient& operator=(const TVelAcquiredClient&) = delete;

  TVelRpcClient& Client() const { return *client_; }
  // After a failure that broke the connection: the next work gets a client of its own.
  void Renew();

 private:
  void Acquire();
  void Release();

  TVelConvertRun& run_;
  TVelRpcClient* client_ = nullptr;
  std::unique_ptr<TVelRpcClient> dryClient_;
};
