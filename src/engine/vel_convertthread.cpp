#include "engine/vel_convertthread.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "engine/vel_convertphases.h"
#include "engine/vel_convertrun.h"
#include "engine/vel_journal.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_infolib_intf.h"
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
      monitor_(VelLangText("TVelConverter.Initializing", "Initialisiere...")),
      logWritten_(logPromise_.get_future().share()) {
  const TVelAesSecrets secrets = LoadAesSecrets(context_.AppPath);
  cipher_ = std::make_unique<TVelAes256>(secrets.Password, secrets.Salt);
  // A previous run's log must not pass for this run's.
  DeleteFileSafe(context_.LogFileName());
}

TVelConvertThread::~TVelConvertThread() {
  // Whoever waits for the log may open the journal next.
  Journal.reset();
  std::string written;
  // A run cut short has written its log already; the program is ending.
  if (!cutShort_) {
    std::string error;
    written = monitor_.LogCopy().Save(context_.LogFileName(), &error);
  }
  logPromise_.set_value(std::move(written));
}

std::thread TVelConvertThread::Start(std::unique_ptr<TVelConvertThread> thread) {
  return std::thread([self = std::move(thread)]() mutable {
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
  });
}

std::string TVelConvertThread::TakeError() {
  std::string error = std::move(ErrorMessage);
  ErrorMessage.clear();
  return error;
}

std::chrono::milliseconds TVelConvertThread::RunDuration() const {
  std::lock_guard lock(timesLock_);
  if (runStart_ == std::chrono::steady_clock::time_point{}) return std::chrono::milliseconds(0);
  const auto end = runEnd_ == std::chrono::steady_clock::time_point{}
                       ? std::chrono::steady_clock::now()
                       : runEnd_;
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - runStart_);
}

TVelDryRunFindings TVelConvertThread::DryRunFindings() const {
  return dry_ ? dry_->Findings() : TVelDryRunFindings{};
}

std::string TVelConvertThread::Outcome() const {
  if (!ErrorMessage.empty()) return "failed";
  if (terminated_) return "stopped";
  for (const TVelPhaseStats& p : monitor_.Phases())
    if (p.Failed > 0) return "completed with record errors";
  return "completed";
}

std::string TVelConvertThread::CutShort() {
  cutShort_ = true;
  try {
    if (Journal) Journal->EndRun("cut short");
  } catch (...) {
    // The log matters more than the journal's last word.
  }
  TVelConvertLog log = monitor_.LogCopy();
  log.Add(std::string(kBanner) + " Migration process cut short " + kBanner);
  return log.Save(context_.LogFileName());
}

void TVelConvertThread::Execute() {
  const auto started = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(timesLock_);
    runStart_ = started;
  }
  monitor_.Log(std::string(kBanner) + " Begin migration process " + kBanner);
  monitor_.Log("");
  TVelConvertSettings settings = *this;
  settings.Parallel = std::clamp<int32_t>(Parallel, 1, 16);
  settings.SourceTimeout = std::max<int32_t>(SourceTimeout, 0);
  try {
    // A rehearsal's made-up IDs must never reach a journal.
    if (DryRun) {
      dry_ = std::make_unique<TVelDryRun>();
      Journal.reset();
    }
    if (Journal) Journal->BeginRun(false);
    TVelConvertRun run(settings, context_, manager_, *cipher_, monitor_, terminated_);
    run.Journal = Journal.get();
    run.Dry = dry_.get();
    RunPhases(run);
  } catch (const std::exception& e) {
    ErrorMessage = ErrorText(e);
    monitor_.Log("Exception: " + OneLineMessage(ErrorMessage));
  } catch (...) {
    ErrorMessage = "Unknown error";
    monitor_.Log("Exception: " + ErrorMessage);
  }
  monitor_.Log(std::string(kBanner) + " End migration process " + kBanner);
  const auto ended = std::chrono::steady_clock::now();
  if (dry_)
    dry_->SetLocalWork(
        std::chrono::duration_cast<std::chrono::milliseconds>(ended - started - measuring_));
  try {
    if (Journal && !cutShort_) Journal->EndRun(Outcome());
  } catch (const std::exception& e) {
    if (ErrorMessage.empty()) ErrorMessage = ErrorText(e);
  }
  std::lock_guard lock(timesLock_);
  runEnd_ = ended;
}

void TVelConvertThread::RunPhases(TVelConvertRun& run) {
  if (run.Dry) {
    MeasureRoundTrip();
  } else if (manager_.MaxClients < run.Settings.Parallel) {
    // Each ticket worker holds a client of its own.
    manager_.SetMaxClients(run.Settings.Parallel);
  }
  {
    TVelAcquiredClient client(run);
    rpc_userslib::TRpcUsers users(client.Client());
    const auto info = users.GetUserInfo();
    run.CurrentUser = users.Get(info->ID);
  }
  // The order matters: the user phase makes the import category and the user map, the label
  // phase the import group and the label map that later phases use.
  ConvertUserAccounts(run);
  if (!Terminated() && OptionAccounts) ConvertPop3Accounts(run);
  if (!Terminated() && OptionAccounts) ConvertSmtpAccounts(run);
  if (!Terminated()) ConvertLabels(run);
  if (!Terminated() && OptionTextBlocks) ConvertTextBlocks(run);
  if (!Terminated() && OptionSignatures) ConvertSignatures(run);
  if (!Terminated()) ConvertTickets(run);
}

void TVelConvertThread::MeasureRoundTrip() {
  // The server's answer time, from calls that change nothing; a rehearsal without a server
  // simply has no estimate.
  constexpr int kCalls = 5;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::chrono::microseconds> times;
  TVelRpcClient* client = manager_.Acquire();
  if (!client) return;
  try {
    rpc_infolib::TRpcInfo info(*client);
    for (int i = 0; i < kCalls; ++i) {
      const auto start = std::chrono::steady_clock::now();
      info.GetServerInfo(false);
      times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - start));
    }
  } catch (...) {
  }
  manager_.Release(client);
  measuring_ = std::chrono::steady_clock::now() - started;
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  dry_->SetRoundTrip(times[times.size() / 2]);
}
