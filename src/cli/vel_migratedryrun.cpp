/*
 * Prints a dry run's findings to out in a fixed order: the totals, then the failing records taken
 * from each phase's error list, the attachments whose names change, the attachments passed over,
 * and an estimate of the real run's duration. Labels go through MigrateFormat with a key and a
 * German default, while record names and reasons go through EngineText. The failures, renamed and
 * skipped sections are printed only when they have entries. The totals and the estimate are always
 * printed.
 */
#include "cli/vel_migratedryrun.h"

#include <chrono>

#include "cli/vel_migrateprogress.h"
#include "cli/vel_migratereport.h"
#include "cli/vel_migratetext.h"

namespace {

// "3.2 ms" for a round trip, "0.04 ms" on loopback.
std::string RoundTripText(std::chrono::microseconds roundTrip) {
  // Microseconds divided by 1000 give milliseconds: 3200 µs gives 3.2 and 40 µs gives 0.04.
  const double ms = static_cast<double>(roundTrip.count()) / 1000.0;
  char text[32];
  // Two decimals below 1 ms keep small loopback times from rounding to "0.0 ms"; 32 bytes hold any
  // value this can print.
  std::snprintf(text, sizeof text, ms < 1 ? "%.2f ms" : "%.1f ms", ms);
  return text;
}

}  // namespace

void PrintDryRunFindings(std::FILE* out, const TVelMigrateOutcome& outcome) {
  const TVelDryRunFindings& f = outcome.Findings;
  std::fprintf(out, "%s\n",
               MigrateFormat("TVelMigrate.DryRunTotals",
                             "Der Lauf würde %d Einträge mit %d Anhängen (%s) anlegen, in %d "
                             "schreibenden Aufrufen.",
                             {f.Items, f.Attachments, FormatBytes(f.AttachmentBytes), f.WriteCalls})
                   .c_str());
  // The header's count comes from FailedCount, while the lines below come from walking every
  // phase's Errors list.
  const int32_t failing = FailedCount(outcome.Phases);
  if (failing > 0) {
    std::fprintf(out, "%s\n",
                 MigrateFormat("TVelMigrate.DryRunWouldFail", "Würde fehlschlagen (%d):", {failing})
                     .c_str());
    // Every one, as the log has it.
    for (const TVelPhaseStats& p : outcome.Phases)
      for (const TVelRecordError& e : p.Errors)
        std::fprintf(out, "  %swith errors: %s\n", EngineText(e.Record).c_str(),
                     EngineText(e.Message).c_str());
  }
  if (!f.Renamed.empty()) {
    std::fprintf(out, "%s\n",
                 MigrateFormat("TVelMigrate.DryRunRenamed",
                               "Anhänge, deren Namen die Namensregeln ändern (%d):",
                               {static_cast<int64_t>(f.Renamed.size())})
                     .c_str());
    // Each line shows the record, the name as stored in the source and the name it is uploaded
    // under.
    for (const TVelRenamedAttachment& r : f.Renamed)
      std::fprintf(out, "  %s: \"%s\" -> \"%s\"\n", EngineText(r.Record).c_str(),
                   EngineText(r.Stored).c_str(), EngineText(r.Uploaded).c_str());
  }
  if (!f.Skipped.empty()) {
    std::fprintf(out, "%s\n",
                 MigrateFormat("TVelMigrate.DryRunSkipped", "Anhänge, die übergangen würden (%d):",
                               {static_cast<int64_t>(f.Skipped.size())})
                     .c_str());
    // The file's number within the record is printed through %d alongside the reason.
    for (const TVelSkippedAttachment& s : f.Skipped)
      std::fprintf(out, "  %s\n",
                   MigrateFormat("TVelMigrate.DryRunSkippedFile", "%s: Datei %d: %s",
                                 {EngineText(s.Record), s.File, EngineText(s.Reason)})
                       .c_str());
  }
  // The estimate depends on the number of parallel connections; a round trip of zero means it was
  // not measured, and the estimate is then given as a lower bound for local work only.
  const std::string estimate = FormatDuration(f.Estimate(outcome.Parallel));
  if (f.RoundTrip.count() > 0)
    std::fprintf(out, "%s\n",
                 MigrateFormat("TVelMigrate.DryRunEstimate",
                               "Geschätzte Dauer der Migration mit %d Verbindungen: %s (gemessene "
                               "Antwortzeit des Servers %s, lokale Arbeit %s).",
                               {outcome.Parallel, estimate, RoundTripText(f.RoundTrip),
                                FormatDuration(f.LocalWork)})
                     .c_str());
  else
    std::fprintf(out, "%s\n",
                 MigrateFormat("TVelMigrate.DryRunEstimateLocal",
                               "Geschätzte Dauer der Migration: mindestens %s für die lokale "
                               "Arbeit; die Antwortzeit des Servers konnte nicht gemessen "
                               "werden.",
                               {estimate})
                     .c_str());
}
