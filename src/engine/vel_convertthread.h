// The migration run: a worker thread that copies the source help desk into the MERIDAN server
// phase by phase, reports a status line and a percentage, and keeps a log that is written when
// the thread is destroyed. Each phase lives in a source file of its own (vel_convert*.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/vel_convertcontext.h"
#include "engine/vel_convertlog.h"
#include "rpc/api/vel_idintegerlist.h"

class TVelAes256;
class TVelRpcClient;
class TVelRpcClientManager;
class TVelSourceConnection;
class TVelSourceQuery;
namespace rpc_userslib {
class TRpcUser;
}
namespace rpc_itemslib {
class TRpcDetailedItem;
class TRpcItems;
}  // namespace rpc_itemslib
// The ticket phase's own types (vel_convertticket.cpp).
enum class TVelTicketEntryKind : uint8_t;
struct TVelTicketPlace;

// A record that failed: its log text and the error message.
struct TVelRecordError {
  std::string Record;
  std::string Message;
};

// What one phase did, for front ends to show; the log stays as it is.
struct TVelPhaseStats {
  std::string Name;  // the phase's banner word
  int32_t Handled = 0;
  int32_t Succeeded = 0;
  int32_t Failed = 0;
  // True when the phase reached its end without an error outside the records.
  bool Completed = false;
  std::chrono::milliseconds Duration{0};
  std::vector<TVelRecordError> Errors;
};

class TVelConvertThread {
 public:
  using TEndHandler = std::function<void(TVelConvertThread& sender)>;
  // Runs work on the host's own thread and returns when it has run there.
  using TSynchronize = std::function<void(const std::function<void()>& work)>;

  // Deletes the previous log file; fails when the AES secrets cannot be decoded.
  explicit TVelConvertThread(TVelConvertContext context, TVelRpcClientManager* manager = nullptr);
  // Writes the log.
  ~TVelConvertThread();
  TVelConvertThread(const TVelConvertThread&) = delete;
  TVelConvertThread& operator=(const TVelConvertThread&) = delete;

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

  // Called once the work has ended, through Synchronize when that is set (else on the worker
  // thread); the thread object is destroyed after it returns.
  TEndHandler OnTerminate;
  TSynchronize Synchronize;

  // Starts the run. From here on the thread owns itself; the caller may keep the pointer until
  // the end handler has returned.
  static void Start(std::unique_ptr<TVelConvertThread> thread);
  // Ready when the thread has been destroyed: the log file written (empty when none could be).
  std::shared_future<std::string> LogWritten() const { return logWritten_; }

  // Asks the run to stop after the current record; the remaining phases are skipped.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  std::string GetStatus() const;
  int32_t GetProgress() const;
  // For the end handler, after the work has ended.
  bool HasError() const { return !ErrorMessage.empty(); }
  std::string TakeError();
  // Per phase, in run order; safe to call while the run goes on.
  std::vector<TVelPhaseStats> GetPhaseStats() const;
  std::chrono::milliseconds RunDuration() const;
  const TVelConvertContext& Context() const { return context_; }

  // The message of the error that ended the run; empty if none.
  std::string ErrorMessage;

 private:
  struct TPhase {
    const char* Banner;
    const char* StatusKey;
    const char* StatusDefault;
  };
  using TText = std::function<std::string()>;

  void Execute();
  void SetStatus(std::string text);
  void SetProgress(int32_t value);
  void Log(std::string_view message) { log_.Add(message); }

  void LoadCurrentUser();
  void ApplyConnectionSettings();
  // Log banners, status, connect, client, body, clean-up; see the phase files.
  void RunPhase(const TPhase& phase, const std::function<void(TVelRpcClient& client)>& body);
  // count records: select(i) makes the i-th (from 0) current; then status, progress, one log line
  // each; an error fails only its record. Stops early on a stop request.
  void ForEachRecord(int count, const std::function<void(int index)>& select, const TText& status,
                     const TText& logText, const std::function<void()>& body);
  // The rows of the query as records.
  void ForEachRecord(TVelSourceQuery& query, const TText& status, const TText& logText,
                     const std::function<void()>& body);

  // The phases, in run order.
  void ConvertUserAccounts();
  void ConvertPop3Accounts();
  void ConvertSmtpAccounts();
  void ConvertLabels();
  void ConvertTextBlocks();
  void ConvertSignatures();
  void ConvertTickets();

  // The ticket phase's pieces (vel_convertticket.cpp, vel_convertattachments.cpp).
  void ConvertTicket(TVelRpcClient& client, rpc_itemslib::TRpcItems& items,
                     TVelSourceQuery& entries, int32_t ticket);
  std::unique_ptr<rpc_itemslib::TRpcDetailedItem> BuildTicketItem(TVelTicketEntryKind kind,
                                                                  const TVelSourceQuery& entry,
                                                                  const TVelTicketPlace& place);
  // The files of the attachment-key query keys (first column: kFile) as new attachments of the
  // item; raises the first error.
  void UploadAttachments(TVelRpcClient& client, TVelSourceQuery& keys, int32_t itemID);

  TVelConvertContext context_;
  TVelRpcClientManager& manager_;
  mutable std::mutex lock_;  // StatusText, ProgressValue and the statistics
  std::string statusText_;
  int32_t progressValue_ = 0;
  std::vector<TVelPhaseStats> stats_;
  std::chrono::steady_clock::time_point runStart_{};
  std::chrono::steady_clock::time_point runEnd_{};
  std::atomic<bool> terminated_{false};

  std::unique_ptr<TVelSourceConnection> connection_;
  std::unique_ptr<TVelSourceQuery> query_;
  std::unique_ptr<TVelAes256> cipher_;
  TVelConvertLog log_;
  std::unique_ptr<rpc_userslib::TRpcUser> currentUser_;
  TVelIDIntegerList userMap_;
  TVelIDIntegerList labelMap_;
  int32_t importGroupID_ = 0;
  int32_t importCategoryID_ = 0;

  std::promise<std::string> logPromise_;
  std::shared_future<std::string> logWritten_;
};
