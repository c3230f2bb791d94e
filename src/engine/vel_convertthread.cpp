#include "engine/vel_convertthread.h"

#include <exception>
#include <thread>

#include "engine/vel_sourcedb.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_userslib_intf.h"
#include "rpc/client/vel_aes256.h"
#include "rpc/client/vel_aeskeys.h"
#include "rpc/client/vel_rpcclientmanager.h"
#include "text/vel_utils.h"

namespace {

constexpr const char* kBanner = "--------------------";

std::string ErrorText(const std::exception& e) {
  std::string message = e.what();
  return message.empty() ? "Unknown error" : message;
}

}  // namespace

TVelConvertThread::TVelConvertThread(TVelConvertContext context, TVelRpcClientManager* manager)
    : context_(std::move(context)),
      manager_(manager ? *manager : RpcClientManager),
      statusText_(VelLangText("TVelConverter.Initializing", "Initialisiere...")),
      connection_(std::make_unique<TVelSourceConnection>()),
      query_(std::make_unique<TVelSourceQuery>(*connection_)),
      logWritten_(logPromise_.get_future().share()) {
  connection_->ConnectOnFirstUse = false;
  const TVelAesSecrets secrets = LoadAesSecrets(context_.AppPath);
  cipher_ = std::make_unique<TVelAes256>(secrets.Password, secrets.Salt);
  // A previous run's log must not pass for this run's.
  DeleteFileSafe(context_.LogFileName());
}

TVelConvertThread::~TVelConvertThread() {
  query_->Close();
  connection_->Close();
  std::string error;
  std::string written = log_.Save(context_.LogFileName(), &error);
  logPromise_.set_value(std::move(written));
}

void TVelConvertThread::Start(std::unique_ptr<TVelConvertThread> thread) {
  std::thread([self = std::move(thread)]() mutable {
    self->Execute();
    // A failing end handler must neither end the process nor keep the log from being written.
    try {
      if (self->OnTerminate) {
        if (self->Synchronize) {
          self->Synchronize([&self] { self->OnTerminate(*self); });
        } else {
          self->OnTerminate(*self);
        }
      }
    } catch (...) {
    }
    self.reset();
  }).detach();
}

std::string TVelConvertThread::GetStatus() const {
  std::lock_guard lock(lock_);
  return statusText_;
}

int32_t TVelConvertThread::GetProgress() const {
  std::lock_guard lock(lock_);
  return progressValue_;
}

std::string TVelConvertThread::TakeError() {
  std::string error = std::move(ErrorMessage);
  ErrorMessage.clear();
  return error;
}

std::vector<TVelPhaseStats> TVelConvertThread::GetPhaseStats() const {
  std::lock_guard lock(lock_);
  return stats_;
}

std::chrono::milliseconds TVelConvertThread::RunDuration() const {
  std::lock_guard lock(lock_);
  if (runStart_ == std::chrono::steady_clock::time_point{}) return std::chrono::milliseconds(0);
  const auto end = runEnd_ == std::chrono::steady_clock::time_point{}
                       ? std::chrono::steady_clock::now()
                       : runEnd_;
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - runStart_);
}

void TVelConvertThread::SetStatus(std::string text) {
  std::lock_guard lock(lock_);
  statusText_ = std::move(text);
}

void TVelConvertThread::SetProgress(int32_t value) {
  std::lock_guard lock(lock_);
  progressValue_ = value;
}

void TVelConvertThread::Execute() {
  {
    std::lock_guard lock(lock_);
    runStart_ = std::chrono::steady_clock::now();
  }
  Log(std::string(kBanner) + " Begin migration process " + kBanner);
  Log("");
  try {
    LoadCurrentUser();
    ApplyConnectionSettings();
    // The order matters: the user phase makes the import category and the user map, the label
    // phase the import group and the label map that later phases use.
    ConvertUserAccounts();
    if (!Terminated() && OptionAccounts) ConvertPop3Accounts();
    if (!Terminated() && OptionAccounts) ConvertSmtpAccounts();
    if (!Terminated()) ConvertLabels();
    if (!Terminated() && OptionTextBlocks) ConvertTextBlocks();
    if (!Terminated() && OptionSignatures) ConvertSignatures();
    if (!Terminated()) ConvertTickets();
  } catch (const std::exception& e) {
    ErrorMessage = ErrorText(e);
    Log("Exception: " + OneLineMessage(ErrorMessage));
  } catch (...) {
    ErrorMessage = "Unknown error";
    Log("Exception: " + ErrorMessage);
  }
  Log(std::string(kBanner) + " End migration process " + kBanner);
  std::lock_guard lock(lock_);
  runEnd_ = std::chrono::steady_clock::now();
}

namespace {

// A client of the manager for the scope; a manager that has none to give is an error rather
// than a call through nothing.
class TAcquiredClient {
 public:
  explicit TAcquiredClient(TVelRpcClientManager& manager)
      : manager_(manager), client_(manager.Acquire()) {
    if (!client_)
      throw std::runtime_error(
          "No connection to the MERIDAN server is available: the client manager is closed or all "
          "its connections are in use.");
  }
  ~TAcquiredClient() { manager_.Release(client_); }
  TAcquiredClient(const TAcquiredClient&) = delete;
  TAcquiredClient& operator=(const TAcquiredClient&) = delete;
  TVelRpcClient& Client() const { return *client_; }

 private:
  TVelRpcClientManager& manager_;
  TVelRpcClient* client_;
};

}  // namespace

void TVelConvertThread::LoadCurrentUser() {
  TAcquiredClient acquired(manager_);
  rpc_userslib::TRpcUsers users(acquired.Client());
  const auto info = users.GetUserInfo();
  currentUser_ = users.Get(info->ID);
}

void TVelConvertThread::ApplyConnectionSettings() {
  connection_->Server = Host;
  connection_->Port = Port;
  connection_->Database = Database;
  connection_->Username = Username;
  connection_->Password = Password;
}

void TVelConvertThread::RunPhase(const TPhase& phase,
                                 const std::function<void(TVelRpcClient& client)>& body) {
  const auto started = std::chrono::steady_clock::now();
  const auto finish = [&](bool completed) {
    std::lock_guard lock(lock_);
    stats_.back().Completed = completed;
    stats_.back().Duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
  };
  {
    std::lock_guard lock(lock_);
    TVelPhaseStats stats;
    stats.Name = phase.Banner;
    stats_.push_back(std::move(stats));
  }
  Log(std::string(kBanner) + " Begin " + phase.Banner + " migration process " + kBanner);
  SetStatus(VelLangText(phase.StatusKey, phase.StatusDefault));
  SetProgress(0);
  try {
    connection_->Connect();
  } catch (...) {
    finish(false);
    throw;
  }
  // From here on the frame always closes what it opened and logs its end banner.
  bool completed = false;
  try {
    TAcquiredClient acquired(manager_);
    body(acquired.Client());
    completed = true;
  } catch (...) {
    query_->Close();
    connection_->Close();
    Log(std::string(kBanner) + " End " + phase.Banner + " migration process " + kBanner);
    Log("");
    finish(false);
    throw;
  }
  query_->Close();
  connection_->Close();
  Log(std::string(kBanner) + " End " + phase.Banner + " migration process " + kBanner);
  Log("");
  finish(completed);
}

void TVelConvertThread::ForEachRecord(TVelSourceQuery& query, const TText& status,
                                      const TText& logText, const std::function<void()>& body) {
  query.First();
  ForEachRecord(
      query.RecordCount(),
      [&](int index) {
        if (index > 0) query.Next();
      },
      status, logText, body);
}

void TVelConvertThread::ForEachRecord(int count, const std::function<void(int index)>& select,
                                      const TText& status, const TText& logText,
                                      const std::function<void()>& body) {
  for (int i = 1; i <= count; ++i) {
    select(i - 1);
    SetStatus(status());
    SetProgress(static_cast<int32_t>(static_cast<int64_t>(i) * 100 / count));
    const std::string record = logText();
    std::string line = record;
    std::string error;
    try {
      body();
    } catch (const std::exception& e) {
      error = OneLineMessage(ErrorText(e));
    } catch (...) {
      error = "Unknown error";
    }
    if (error.empty()) {
      line += "successful";
    } else {
      line += "with errors: " + error;
    }
    Log(line);
    {
      std::lock_guard lock(lock_);
      TVelPhaseStats& stats = stats_.back();
      ++stats.Handled;
      if (error.empty()) {
        ++stats.Succeeded;
      } else {
        ++stats.Failed;
        stats.Errors.push_back(TVelRecordError{record, std::move(error)});
      }
    }
    if (Terminated()) break;
  }
}
