// The JSON summary that tickora-migrate writes with --report, for scripts and monitoring. It is
// written at the start (result "running", which also replaces an earlier run's report) and again
// in every outcome the process lives to see.
#pragma once

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/vel_convertthread.h"

// How far the process came.
enum class TVelMigrateStage {
  Running,         // the checks or the migration are under way
  Usage,           // refused before any work: bad usage, a password, a file that cannot be written
  TestFailed,      // a connection test failed
  JournalFound,    // a journal of the pair exists and neither --resume nor --fresh was given
  JournalRefused,  // the journal cannot be read, belongs to other ends or cannot be made
  Ran,             // the migration ran; how it ended is in the outcome's other fields
  Interrupted      // ended at once by a second Ctrl+C
};

// How a run ended, as the front end sees it.
struct TVelMigrateOutcome {
  TVelMigrateStage Stage = TVelMigrateStage::Running;
  int ExitCode = 0;
  // The error that ended the run, or what was refused (UTF-8); empty if none.
  std::string Error;
  bool Stopped = false;
  std::vector<TVelPhaseStats> Phases;
  std::chrono::milliseconds Duration{0};
  // Where the log went; empty when it could not be written (or was not, yet).
  std::string LogFile;
  // The journal the run recorded into, and where an earlier one was set aside (--fresh); empty
  // when none.
  std::string Journal;
  std::string JournalSetAside;
  // What a program ended at once left undone: the writes it waited for, an item it held locked
  // (the engine's words, Windows-1252).
  std::vector<std::string> LeftUndone;
  // A rehearsal: what it found, and the workers its estimate is for.
  bool DryRun = false;
  TVelDryRunFindings Findings;
  int32_t Parallel = 1;
};

// Records of the run that may exist twice on the server (sent again after an earlier run lost
// the answer).
int32_t InDoubtCount(const std::vector<TVelPhaseStats>& phases);
int32_t FailedCount(const std::vector<TVelPhaseStats>& phases);

// "running", "usage error", "connection test failed", "journal found", "journal refused",
// "interrupted", or for a run that ended "completed", "completed with record errors",
// "completed with records in doubt", "failed" or "stopped".
std::string OutcomeResult(const TVelMigrateOutcome& outcome);

// How the phase at index ended: "finished" (every record handled), "failed" (an error outside
// the records ended it), "stopped" (the phase that ran when a stop took effect; records after
// the stop were not handled) or "interrupted" (cut short by a second Ctrl+C).
std::string PhaseEnd(const TVelMigrateOutcome& outcome, size_t index);

// The report: result, exitCode (null while running), error (null when none), stopped, dryRun,
// durationMs, logFile, journal and journalSetAside (null when none), leftUndone, and per phase
// name, total (records in the source, null while unknown), migrated (by this run), skipped
// (migrated by an earlier run), failed, inDoubt, remaining (not migrated yet), handled,
// succeeded, unfinished (succeeded as far as a stop let them), ended, completed (ended is
// "finished"), durationMs, errors (record and message of each record this run failed),
// earlierErrors (the same of records an earlier run failed and this one did not reach) and
// inDoubtRecords. A dry run adds dryRunFindings. Texts are UTF-8.
nlohmann::json MigrateReport(const TVelMigrateOutcome& outcome);

// Writes the report through a temporary file beside it, so that a reader never sees half a
// report. Returns empty, or the system's reason why it could not be written.
std::string WriteMigrateReport(const std::string& fileName, const TVelMigrateOutcome& outcome);

// The report of this process: every state written replaces the last one. Safe to call from the
// thread that ends the program at once; once an interrupted state is written, nothing replaces it.
class TVelMigrateReportFile {
 public:
  // Empty fileName: no report was asked for, writes do nothing.
  explicit TVelMigrateReportFile(std::string fileName) : fileName_(std::move(fileName)) {}
  TVelMigrateReportFile(const TVelMigrateReportFile&) = delete;
  TVelMigrateReportFile& operator=(const TVelMigrateReportFile&) = delete;

  const std::string& FileName() const { return fileName_; }
  // Writes outcome and keeps it as the last state; empty, or the message (keyed text naming the
  // path and the system's reason) when it could not be written.
  std::string Write(const TVelMigrateOutcome& outcome);
  // Keeps outcome as the last state without writing it: what the next write starts from.
  void Remember(const TVelMigrateOutcome& outcome);
  TVelMigrateOutcome Last() const;

 private:
  const std::string fileName_;
  mutable std::mutex lock_;
  TVelMigrateOutcome last_;
  bool final_ = false;
};
