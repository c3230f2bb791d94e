// The JSON summary that tickora-migrate writes with --report, for scripts and monitoring.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/vel_convertthread.h"

// How a run ended, as the front end sees it.
struct TVelMigrateOutcome {
  int ExitCode = 0;
  // The error that ended the run (Windows-1252, as the engine has it); empty if none.
  std::string Error;
  bool Stopped = false;
  std::vector<TVelPhaseStats> Phases;
  std::chrono::milliseconds Duration{0};
  // Where the log went; empty when it could not be written.
  std::string LogFile;
};

// "completed", "completed with record errors", "failed" or "stopped".
std::string OutcomeResult(const TVelMigrateOutcome& outcome);

// The report: result, exitCode, error (null when none), stopped, durationMs, logFile (null when
// none) and per phase name, handled, succeeded, failed, completed, durationMs and errors
// (record and message of each failed record). Texts are converted to UTF-8.
nlohmann::json MigrateReport(const TVelMigrateOutcome& outcome);

// Writes the report through a temporary file beside it; std::runtime_error when it cannot.
void WriteMigrateReport(const std::string& fileName, const TVelMigrateOutcome& outcome);
