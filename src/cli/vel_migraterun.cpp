#include "cli/vel_migraterun.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "cli/vel_migrateprogress.h"
#include "cli/vel_migratereport.h"
#include "cli/vel_migratestop.h"
#include "engine/vel_checkmnlogin.h"
#include "engine/vel_checkzrklogin.h"
#include "engine/vel_convertthread.h"
#include "localisation/vel_lang.h"
#include "rpc/client/vel_rpcclientmanager.h"
#include "text/vel_format.h"
#include "text/vel_utils.h"

namespace {

// Runs the end handler on the main thread, as the engine's Synchronize expects: the worker
// hands the work over and waits until it has run.
class THostQueue {
 public:
  void Run(const std::function<void()>& work) {
    std::unique_lock lock(lock_);
    work_ = &work;
    changed_.notify_all();
    changed_.wait(lock, [this] { return done_; });
    done_ = false;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

  // True when work arrived within the timeout and has run.
  bool RunPending(std::chrono::milliseconds timeout) {
    std::unique_lock lock(lock_);
    if (!changed_.wait_for(lock, timeout, [this] { return work_ != nullptr; })) return false;
    const std::function<void()>* work = std::exchange(work_, nullptr);
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*work)();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    failure_ = failure;
    done_ = true;
    changed_.notify_all();
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  const std::function<void()>* work_ = nullptr;
  bool done_ = false;
  std::exception_ptr failure_;
};

// The client manager's housekeeping every 250 ms, for the length of the run.
class TTickThread {
 public:
  explicit TTickThread(TVelRpcClientManager& manager)
      : thread_([&manager](std::stop_token stop) {
          std::mutex lock;
          std::condition_variable_any wake;
          std::unique_lock guard(lock);
          for (;;) {
            wake.wait_for(guard, stop, std::chrono::milliseconds(250), [] { return false; });
            if (stop.stop_requested()) break;
            manager.Tick();
          }
        }) {}

 private:
  std::jthread thread_;
};

std::string Out(std::string_view cp1252) {
  return Cp1252ToUtf8(cp1252);
}

int OutcomeExitCode(const TVelMigrateOutcome& outcome) {
  if (outcome.Stopped) return meStopped;
  if (!outcome.Error.empty()) return meRunError;
  for (const TVelPhaseStats& p : outcome.Phases)
    if (p.Failed > 0) return meRecordErrors;
  return meAllMigrated;
}

bool TestSource(const TVelMigrateOptions& o, const std::string& password) {
  std::printf("Testing the source database %s:%u (%s)...\n", o.SourceHost.c_str(), o.SourcePort,
              o.SourceDatabase.c_str());
  std::fflush(stdout);
  TVelCheckZRKLoginThread test;
  test.Host = Utf8ToCp1252(o.SourceHost);
  test.Port = o.SourcePort;
  test.Database = Utf8ToCp1252(o.SourceDatabase);
  test.Username = Utf8ToCp1252(o.SourceUser);
  test.Password = Utf8ToCp1252(password);
  test.Execute();
  const TVelZRKLoginOutcome outcome = ZRKLoginOutcome(test);
  const std::string title = VelLangText(outcome.TitleKey, outcome.TitleDefault);
  if (outcome.IsError) {
    std::fprintf(stderr, "%s: %s\n", Out(title).c_str(), Out(outcome.ErrorText).c_str());
    return false;
  }
  const std::string text = VelLangText(outcome.TextKey, outcome.TextDefault);
  if (!outcome.Passed) {
    std::fprintf(stderr, "%s: %s (%s)\n", Out(title).c_str(), Out(text).c_str(),
                 Out(test.Version).c_str());
    return false;
  }
  std::printf("  %s (%s)\n", Out(VelFormat(text, {outcome.TicketCount})).c_str(),
              Out(test.Version).c_str());
  return true;
}

bool TestTarget(const TVelMigrateOptions& o, const std::string& password,
                const std::string& tempPath) {
  std::printf("Testing the MERIDAN server %s:%u (%s)...\n", o.TargetHost.c_str(), o.TargetPort,
              o.UseEncryption ? "TLS" : "no encryption");
  std::fflush(stdout);
  TVelCheckMNLoginThread test;
  test.Host = Utf8ToCp1252(o.TargetHost);
  test.Port = o.TargetPort;
  test.Username = Utf8ToCp1252(o.TargetUser);
  test.Password = Utf8ToCp1252(password);
  test.UseEncryption = o.UseEncryption;
  test.TempPath = tempPath;
  test.Execute();
  if (test.HasError()) {
    const std::string title =
        VelLangText("TVelConverter.MNLoginError", "Fehler beim Testen der Serververbindung");
    std::fprintf(stderr, "%s: %s\n", Out(title).c_str(), Out(test.TakeError()).c_str());
    return false;
  }
  std::printf("  %s\n", Out(VelLangText("TVelConverter.MNLoginOkText",
                                        "Die Verbindung zum Server wurde erfolgreich getestet."))
                            .c_str());
  return true;
}

std::string OptionsText(const TVelMigrateOptions& o) {
  std::string text = o.LabelsAsTopics ? "labels as topics" : "labels as groups";
  const std::pair<bool, const char*> parts[] = {{o.Users, "users"},
                                                {o.Accounts, "POP3/SMTP accounts"},
                                                {o.TextBlocks, "text blocks"},
                                                {o.Signatures, "signatures"}};
  for (const auto& [on, name] : parts)
    text += std::string(", ") + (on ? "" : "no ") + name;
  return text;
}

void PrintSummary(const TVelMigrateOutcome& outcome) {
  std::printf("\n%s\n", Out(FormatSummaryTable(outcome.Phases)).c_str());
  const std::string took = FormatDuration(outcome.Duration);
  switch (outcome.ExitCode) {
    case meAllMigrated:
      std::printf("All records migrated in %s.\n", took.c_str());
      break;
    case meRecordErrors: {
      int failed = 0;
      for (const TVelPhaseStats& p : outcome.Phases)
        failed += p.Failed;
      std::printf("Finished in %s; %d record%s failed:\n", took.c_str(), failed,
                  failed == 1 ? "" : "s");
      constexpr int kShown = 10;
      int shown = 0;
      for (const TVelPhaseStats& p : outcome.Phases)
        for (const TVelRecordError& e : p.Errors)
          if (shown++ < kShown)
            std::printf("  %swith errors: %s\n", Out(e.Record).c_str(), Out(e.Message).c_str());
      if (shown > kShown) std::printf("  ... and %d more (see the log)\n", shown - kShown);
      break;
    }
    case meStopped:
      std::printf("Stopped by the operator after %s; the remaining phases were skipped.\n",
                  took.c_str());
      break;
    default:
      std::fprintf(stderr, "The migration ended with an error after %s: %s\n", took.c_str(),
                   Out(outcome.Error).c_str());
      break;
  }
  if (outcome.LogFile.empty())
    std::fprintf(stderr, "The log could not be written.\n");
  else
    std::printf("Log: %s\n", outcome.LogFile.c_str());
}

}  // namespace

int RunMigrate(const TVelMigrateOptions& options, const std::string& sourcePassword,
               const std::string& targetPassword, const TVelMigratePaths& paths,
               TVelOperatorStop& stop) {
  TTickThread tick(RpcClientManager);
  if (!TestSource(options, sourcePassword)) return meUsageOrTest;
  if (!TestTarget(options, targetPassword, paths.TempPath)) return meUsageOrTest;

  std::unique_ptr<TVelConvertThread> thread;
  try {
    thread = std::make_unique<TVelConvertThread>(
        TVelConvertContext{paths.TempPath, paths.AppPath, options.LogFile});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Cannot start the migration: %s\n", Out(e.what()).c_str());
    return meRunError;
  }
  thread->Host = Utf8ToCp1252(options.SourceHost);
  thread->Port = options.SourcePort;
  thread->Database = Utf8ToCp1252(options.SourceDatabase);
  thread->Username = Utf8ToCp1252(options.SourceUser);
  thread->Password = Utf8ToCp1252(sourcePassword);
  thread->OptionLabelsAsTopics = options.LabelsAsTopics;
  thread->OptionUsers = options.Users;
  thread->OptionSignatures = options.Signatures;
  thread->OptionTextBlocks = options.TextBlocks;
  thread->OptionAccounts = options.Accounts;

  THostQueue host;
  TVelMigrateOutcome outcome;
  thread->Synchronize = [&host](const std::function<void()>& work) { host.Run(work); };
  thread->OnTerminate = [&](TVelConvertThread& sender) {
    // The thread object goes away after this handler; the stop must not reach it then.
    stop.Detach();
    outcome.Error = sender.TakeError();
    outcome.Stopped = sender.Terminated();
    outcome.Phases = sender.GetPhaseStats();
    outcome.Duration = sender.RunDuration();
  };
  std::printf("Migrating (%s)...\n", OptionsText(options).c_str());
  std::fflush(stdout);

  TVelConvertThread* running = thread.get();
  std::shared_future<std::string> logWritten = thread->LogWritten();
  stop.Attach(running);
  TVelConvertThread::Start(std::move(thread));
  TVelProgressView view(stdout, ::isatty(STDOUT_FILENO) != 0);
  while (!host.RunPending(std::chrono::milliseconds(100)))
    view.Update(*running, stop.Requested());
  view.Finish(outcome.Phases, stop.Requested());
  outcome.LogFile = logWritten.get();
  outcome.ExitCode = OutcomeExitCode(outcome);

  PrintSummary(outcome);
  if (!options.ReportFile.empty()) {
    try {
      WriteMigrateReport(options.ReportFile, outcome);
      std::printf("Report: %s\n", options.ReportFile.c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      if (outcome.ExitCode != meStopped) outcome.ExitCode = meRunError;
    }
  }
  std::fflush(stdout);
  return outcome.ExitCode;
}
