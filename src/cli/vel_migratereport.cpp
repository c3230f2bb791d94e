#include "cli/vel_migratereport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/vel_migratetext.h"
#include "text/vel_utils.h"

std::string OutcomeResult(const TVelMigrateOutcome& outcome) {
  switch (outcome.Stage) {
    case TVelMigrateStage::Running:
      return "running";
    case TVelMigrateStage::Usage:
      return "usage error";
    case TVelMigrateStage::TestFailed:
      return "connection test failed";
    case TVelMigrateStage::Interrupted:
      return "interrupted";
    case TVelMigrateStage::Ran:
      break;
  }
  if (outcome.Stopped) return "stopped";
  if (!outcome.Error.empty()) return "failed";
  for (const TVelPhaseStats& p : outcome.Phases)
    if (p.Failed > 0) return "completed with record errors";
  return "completed";
}

std::string PhaseEnd(const TVelMigrateOutcome& outcome, size_t index) {
  const TVelPhaseStats& phase = outcome.Phases[index];
  // The engine marks a row completed only when it handled every source record; only the last
  // row can have been cut short, a stop skips the rows after it.
  const bool last = index + 1 == outcome.Phases.size();
  if (last && outcome.Stage == TVelMigrateStage::Interrupted) return "interrupted";
  if (phase.Completed) return "finished";
  if (last && outcome.Stopped && outcome.Error.empty()) return "stopped";
  return "failed";
}

nlohmann::json MigrateReport(const TVelMigrateOutcome& outcome) {
  using nlohmann::json;
  json phases = json::array();
  for (size_t i = 0; i < outcome.Phases.size(); ++i) {
    const TVelPhaseStats& p = outcome.Phases[i];
    json errors = json::array();
    for (const TVelRecordError& e : p.Errors)
      errors.push_back({{"record", Cp1252ToUtf8(e.Record)}, {"message", Cp1252ToUtf8(e.Message)}});
    const std::string ended = PhaseEnd(outcome, i);
    phases.push_back({{"name", Cp1252ToUtf8(p.Name)},
                      {"handled", p.Handled},
                      {"succeeded", p.Succeeded},
                      {"failed", p.Failed},
                      {"ended", ended},
                      {"completed", ended == "finished"},
                      {"durationMs", p.Duration.count()},
                      {"errors", std::move(errors)}});
  }
  const bool running = outcome.Stage == TVelMigrateStage::Running;
  return {{"result", OutcomeResult(outcome)},
          {"exitCode", running ? json(nullptr) : json(outcome.ExitCode)},
          {"error", outcome.Error.empty() ? json(nullptr) : json(outcome.Error)},
          {"stopped", outcome.Stopped},
          {"durationMs", outcome.Duration.count()},
          {"logFile", outcome.LogFile.empty() ? json(nullptr) : json(outcome.LogFile)},
          {"phases", std::move(phases)}};
}

std::string WriteMigrateReport(const std::string& fileName, const TVelMigrateOutcome& outcome) {
  const std::string text = MigrateReport(outcome).dump(2) + "\n";
  const std::string temp = fileName + ".tmp";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) return std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  int error = written ? 0 : errno;
  if (std::fclose(out) != 0 && error == 0) error = errno;
  if (!written && error == 0) error = EIO;
  if (error == 0 && std::rename(temp.c_str(), fileName.c_str()) != 0) error = errno;
  if (error == 0) return "";
  std::remove(temp.c_str());
  return std::strerror(error);
}

std::string TVelMigrateReportFile::Write(const TVelMigrateOutcome& outcome) {
  std::lock_guard lock(lock_);
  if (final_) return "";
  last_ = outcome;
  final_ = outcome.Stage == TVelMigrateStage::Interrupted;
  if (fileName_.empty()) return "";
  const std::string reason = WriteMigrateReport(fileName_, outcome);
  if (reason.empty()) return "";
  return MigrateFormat("TVelMigrate.ReportNotWritten",
                       "Der Bericht \"%s\" kann nicht geschrieben werden: %s.",
                       {fileName_, reason});
}

void TVelMigrateReportFile::Remember(const TVelMigrateOutcome& outcome) {
  std::lock_guard lock(lock_);
  if (!final_) last_ = outcome;
}

TVelMigrateOutcome TVelMigrateReportFile::Last() const {
  std::lock_guard lock(lock_);
  return last_;
}
