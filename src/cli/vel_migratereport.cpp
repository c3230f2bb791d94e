/*
 * Builds the JSON report of a migration outcome and writes it to disk. OutcomeResult and PhaseEnd
 * classify the whole run and each phase. MigrateReport assembles the document and converts the
 * engine's Windows-1252 texts to UTF-8. WriteMigrateReport writes through a temporary file and a
 * rename. TVelMigrateReportFile puts writes, remembered states and reads behind one mutex, and
 * keeps the last outcome so that an interrupted state, once written, stays final.
 */
#include "cli/vel_migratereport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/vel_migratetext.h"
#include "text/vel_utils.h"

// Sums over every phase; an empty list gives 0, as does FailedCount below.
int32_t InDoubtCount(const std::vector<TVelPhaseStats>& phases) {
  int32_t count = 0;
  for (const TVelPhaseStats& p : phases)
    count += p.InDoubt;
  return count;
}

int32_t FailedCount(const std::vector<TVelPhaseStats>& phases) {
  int32_t count = 0;
  for (const TVelPhaseStats& p : phases)
    count += p.Failed;
  return count;
}

std::string OutcomeResult(const TVelMigrateOutcome& outcome) {
  // Only Ran falls through to the checks below; every other stage maps straight to its text.
  switch (outcome.Stage) {
    case TVelMigrateStage::Running:
      return "running";
    case TVelMigrateStage::Usage:
      return "usage error";
    case TVelMigrateStage::TestFailed:
      return "connection test failed";
    case TVelMigrateStage::JournalFound:
      return "journal found";
    case TVelMigrateStage::JournalRefused:
      return "journal refused";
    case TVelMigrateStage::Interrupted:
      return "interrupted";
    case TVelMigrateStage::Ran:
      break;
  }
  // The order sets precedence: a stop outranks an error, and failed records outrank records in
  // doubt, so a stopped run with failed records reports "stopped".
  if (outcome.Stopped) return "stopped";
  if (!outcome.Error.empty()) return "failed";
  if (FailedCount(outcome.Phases) > 0) return "completed with record errors";
  if (InDoubtCount(outcome.Phases) > 0) return "completed with records in doubt";
  return "completed";
}

std::string PhaseEnd(const TVelMigrateOutcome& outcome, size_t index) {
  const TVelPhaseStats& phase = outcome.Phases[index];
  // The engine marks a row completed only when it handled every source record; only the last
  // row can have been cut short, a stop skips the rows after it.
  const bool last = index + 1 == outcome.Phases.size();
  // Interrupted outranks Completed for the last row, so a last row marked completed still reads
  // "interrupted" after a second Ctrl+C.
  if (last && outcome.Stage == TVelMigrateStage::Interrupted) return "interrupted";
  if (phase.Completed) return "finished";
  // A row that did not complete and is not the stopped last row, or that ended with an error,
  // reads "failed".
  if (last && outcome.Stopped && outcome.Error.empty()) return "stopped";
  return "failed";
}

namespace {

nlohmann::json Utf8List(const std::vector<std::string>& texts) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& text : texts)
    list.push_back(Cp1252ToUtf8(text));
  return list;
}

nlohmann::json ErrorList(const std::vector<TVelRecordError>& errors) {
  nlohmann::json list = nlohmann::json::array();
  for (const TVelRecordError& e : errors)
    list.push_back({{"record", Cp1252ToUtf8(e.Record)}, {"message", Cp1252ToUtf8(e.Message)}});
  return list;
}

nlohmann::json FindingsReport(const TVelDryRunFindings& f, int32_t parallel) {
  using nlohmann::json;
  json renamed = json::array();
  for (const TVelRenamedAttachment& r : f.Renamed)
    renamed.push_back({{"record", Cp1252ToUtf8(r.Record)},
                       {"stored", Cp1252ToUtf8(r.Stored)},
                       {"uploaded", Cp1252ToUtf8(r.Uploaded)}});
  json skipped = json::array();
  for (const TVelSkippedAttachment& s : f.Skipped)
    skipped.push_back(
        {{"record", Cp1252ToUtf8(s.Record)}, {"file", s.File}, {"reason", Cp1252ToUtf8(s.Reason)}});
  // Calls becomes a JSON object keyed by the converted method name, each holding its count.
  json calls = json::object();
  for (const auto& [method, count] : f.Calls)
    calls[Cp1252ToUtf8(method)] = count;
  return {{"writeCalls", f.WriteCalls},
          {"items", f.Items},
          {"attachments", f.Attachments},
          {"attachmentBytes", f.AttachmentBytes},
          {"calls", std::move(calls)},
          {"renamedAttachments", std::move(renamed)},
          {"skippedAttachments", std::move(skipped)},
          {"roundTripUs", f.RoundTrip.count()},
          {"localWorkMs", f.LocalWork.count()},
          {"parallel", parallel},
          {"estimateMs", f.Estimate(parallel).count()}};
}

}  // namespace

nlohmann::json MigrateReport(const TVelMigrateOutcome& outcome) {
  using nlohmann::json;
  // Empty strings become JSON null, so scripts test for null rather than "".
  const auto textOrNull = [](const std::string& text) {
    return text.empty() ? json(nullptr) : json(text);
  };
  json phases = json::array();
  for (size_t i = 0; i < outcome.Phases.size(); ++i) {
    const TVelPhaseStats& p = outcome.Phases[i];
    const std::string ended = PhaseEnd(outcome, i);
    // migrated is Succeeded minus Unfinished: 50 succeeded with 2 unfinished gives 48. total and
    // remaining are null while Total is negative, meaning unknown.
    phases.push_back({{"name", Cp1252ToUtf8(p.Name)},
                      {"total", p.Total < 0 ? json(nullptr) : json(p.Total)},
                      {"migrated", p.Succeeded - p.Unfinished},
                      {"skipped", p.Skipped},
                      {"failed", p.Failed},
                      {"inDoubt", p.InDoubt},
                      {"remaining", p.Total < 0 ? json(nullptr) : json(p.Remaining())},
                      {"handled", p.Handled},
                      {"succeeded", p.Succeeded},
                      {"unfinished", p.Unfinished},
                      {"ended", ended},
                      {"completed", ended == "finished"},
                      {"durationMs", p.Duration.count()},
                      {"errors", ErrorList(p.Errors)},
                      {"earlierErrors", ErrorList(p.EarlierErrors)},
                      {"inDoubtRecords", Utf8List(p.InDoubtRecords)}});
  }
  // A running process has no exit code yet, so it is reported as null.
  const bool running = outcome.Stage == TVelMigrateStage::Running;
  json report = {{"result", OutcomeResult(outcome)},
                 {"exitCode", running ? json(nullptr) : json(outcome.ExitCode)},
                 {"error", textOrNull(outcome.Error)},
                 {"stopped", outcome.Stopped},
                 {"dryRun", outcome.DryRun},
                 {"durationMs", outcome.Duration.count()},
                 {"logFile", textOrNull(outcome.LogFile)},
                 {"journal", textOrNull(outcome.Journal)},
                 {"journalSetAside", textOrNull(outcome.JournalSetAside)},
                 {"leftUndone", Utf8List(outcome.LeftUndone)},
                 {"phases", std::move(phases)}};
  // The dryRunFindings key is present only in dry-run reports.
  if (outcome.DryRun) report["dryRunFindings"] = FindingsReport(outcome.Findings, outcome.Parallel);
  return report;
}

std::string WriteMigrateReport(const std::string& fileName, const TVelMigrateOutcome& outcome) {
  // Two-space indentation with a trailing newline.
  const std::string text = MigrateReport(outcome).dump(2) + "\n";
  // The temporary file sits beside the target, so the final rename replaces the old report in one
  // step.
  const std::string temp = fileName + ".tmp";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) return std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // The first errno is kept: a write error wins over a later close error.
  int error = written ? 0 : errno;
  if (std::fclose(out) != 0 && error == 0) error = errno;
  // A short write that left errno at 0 still gets a reason, EIO.
  if (!written && error == 0) error = EIO;
  // The rename happens only after both the write and the close succeeded.
  if (error == 0 && std::rename(temp.c_str(), fileName.c_str()) != 0) error = errno;
  if (error == 0) return "";
  // On any failure the temporary file is removed and a previous report stays as it was.
  std::remove(temp.c_str());
  return std::strerror(error);
}

std::string TVelMigrateReportFile::Write(const TVelMigrateOutcome& outcome) {
  // The lock orders this write against Remember and Last, which the thread ending the program at
  // once also calls.
  std::lock_guard lock(lock_);
  // Once final, later writes return empty and change neither the file nor the last state.
  if (final_) return "";
  last_ = outcome;
  // final is set before the write, so even a failed write of the interrupted state keeps later
  // states from replacing it.
  final_ = outcome.Stage == TVelMigrateStage::Interrupted;
  // last_ is updated even without a file name, so Last still serves SayLastWords.
  if (fileName_.empty()) return "";
  const std::string reason = WriteMigrateReport(fileName_, outcome);
  if (reason.empty()) return "";
  return MigrateFormat("TVelMigrate.ReportNotWritten",
                       "Der Bericht \"%s\" kann nicht geschrieben werden: %s.",
                       {fileName_, reason});
}

void TVelMigrateReportFile::Remember(const TVelMigrateOutcome& outcome) {
  std::lock_guard lock(lock_);
  // After an interrupted state, remembered outcomes are ignored as well.
  if (!final_) last_ = outcome;
}

TVelMigrateOutcome TVelMigrateReportFile::Last() const {
  std::lock_guard lock(lock_);
  // Returns a copy taken under the lock, so the caller never shares last_ with a writer.
  return last_;
}
