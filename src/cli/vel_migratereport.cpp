#include "cli/vel_migratereport.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "text/vel_utils.h"

std::string OutcomeResult(const TVelMigrateOutcome& outcome) {
  if (outcome.Stopped) return "stopped";
  if (!outcome.Error.empty()) return "failed";
  for (const TVelPhaseStats& p : outcome.Phases)
    if (p.Failed > 0) return "completed with record errors";
  return "completed";
}

nlohmann::json MigrateReport(const TVelMigrateOutcome& outcome) {
  using nlohmann::json;
  json phases = json::array();
  for (const TVelPhaseStats& p : outcome.Phases) {
    json errors = json::array();
    for (const TVelRecordError& e : p.Errors)
      errors.push_back({{"record", Cp1252ToUtf8(e.Record)}, {"message", Cp1252ToUtf8(e.Message)}});
    phases.push_back({{"name", Cp1252ToUtf8(p.Name)},
                      {"handled", p.Handled},
                      {"succeeded", p.Succeeded},
                      {"failed", p.Failed},
                      {"completed", p.Completed},
                      {"durationMs", p.Duration.count()},
                      {"errors", std::move(errors)}});
  }
  return {{"result", OutcomeResult(outcome)},
          {"exitCode", outcome.ExitCode},
          {"error", outcome.Error.empty() ? json(nullptr) : json(Cp1252ToUtf8(outcome.Error))},
          {"stopped", outcome.Stopped},
          {"durationMs", outcome.Duration.count()},
          {"logFile", outcome.LogFile.empty() ? json(nullptr) : json(outcome.LogFile)},
          {"phases", std::move(phases)}};
}

void WriteMigrateReport(const std::string& fileName, const TVelMigrateOutcome& outcome) {
  // A reader never sees half a report.
  const std::string temp = fileName + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << MigrateReport(outcome).dump(2) << "\n";
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      throw std::runtime_error("Cannot write the report \"" + fileName + "\".");
    }
  }
  if (std::rename(temp.c_str(), fileName.c_str()) != 0) {
    std::remove(temp.c_str());
    throw std::runtime_error("Cannot write the report \"" + fileName + "\".");
  }
}
