// The migration run: a worker thread that copies the source help desk into the MERIDAN server
// phase by phase, reports a status line and a percentage, and keeps a log that is written when
// the thread is destroyed. It schedules the phases (vel_convert*.cpp), small objects over the
// run's shared state (vel_convertrun.h); with a journal the run can be continued after an
// interruption, and a dry run rehearses it without writing to the server.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/vel_convertcontext.h"
#include "engine/vel_convertmonitor.h"
#include "engine/vel_convertrun.h"
#include "engine/vel_dryrun.h"

class TVelAes256;
class TVelConvertRun;
class TVelJournal;
class TVelRpcClientManager;

// The settings (source database, options, workers, source timeout) are the thread's own fields,
// set by the front end before the start.
class TVelConvertThread : public TVelConvertSettings {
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

  // Rehearse: read, decrypt, convert, build and encode everything, send no write.
  bool DryRun = false;
  // The journal the run records into, opened or created by the front end; none: no journal.
  std::unique_ptr<TVelJournal> Journal;

  // Called once the work has ended, through Synchronize when that is set (else on the worker
  // thread); the thread object is destroyed after it returns.
  TEndHandler OnTerminate;
  TSynchronize Synchronize;

  // Starts the run. From here on the thread owns itself; the caller may keep the pointer until
  // the end handler has returned. The object's last members (its cipher among them) go after
  // LogWritten() is ready: a program joins the returned thread before it ends, so that nothing
  // of the run outlives its static objects.
  [[nodiscard]] static std::thread Start(std::unique_ptr<TVelConvertThread> thread);
  // Ready when the thread has been destroyed: the log file written (empty when none could be).
  std::shared_future<std::string> LogWritten() const { return logWritten_; }

  // Asks the run to stop after the current record; the remaining phases are skipped.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  std::string GetStatus() const { return monitor_.Status(); }
  int32_t GetProgress() const { return monitor_.Progress(); }
  // For the end handler, after the work has ended.
  bool HasError() const { return !ErrorMessage.empty(); }
  std::string TakeError();
  // Per phase (per pass for labels), in run order; safe to call while the run goes on.
  std::vector<TVelPhaseStats> GetPhaseStats() const { return monitor_.Phases(); }
  // Objects created on the server so far.
  int64_t CreatedCount() const { return monitor_.Created(); }
  // The writes the run is waiting for right now, and the items it holds locked, in words.
  std::vector<std::string> InFlight() const { return monitor_.InFlight(); }
  std::chrono::milliseconds RunDuration() const;
  const TVelConvertContext& Context() const { return context_; }
  // What a dry run found; empty for a real run.
  TVelDryRunFindings DryRunFindings() const;

  // For a program that must end before the run does: writes the log collected so far, marked
  // as cut short, and records the end in the journal. Safe from any thread; returns the file
  // written or an empty text.
  std::string CutShort();

  // The message of the error that ended the run; empty if none.
  std::string ErrorMessage;

 private:
  void Execute();
  void RunPhases(TVelConvertRun& run);
  void MeasureRoundTrip();
  // How the run ended, in the journal's words.
  std::string Outcome() const;

  TVelConvertContext context_;
  TVelRpcClientManager& manager_;
  TVelConvertMonitor monitor_;
  mutable std::mutex timesLock_;
  std::chrono::steady_clock::time_point runStart_{};
  std::chrono::steady_clock::time_point runEnd_{};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> cutShort_{false};
  // Time a dry run spent measuring the server, not rehearsing.
  std::chrono::steady_clock::duration measuring_{0};

  std::unique_ptr<TVelAes256> cipher_;
  std::unique_ptr<TVelDryRun> dry_;

  std::promise<std::string> logPromise_;
  std::shared_future<std::string> logWritten_;
};
