/*
 * Reads a migration journal and words it for the operator. PrintJournalStatus prints the journal's
 * full description and returns an exit code. CheckJournalBeforeRun decides, before any password or
 * connection, whether an existing journal must stop the run until the operator chooses.
 * OpenMigrateJournal opens the journal for the run and turns an identity mismatch or read failure
 * into a TVelJournalStop. The engine's words for run outcomes and differences are mapped through
 * tables to translated texts. Times the journal keeps in UTC are shown in local time.
 */
#include "cli/vel_migratejournal.h"

#include <algorithm>
#include <ctime>

#include "cli/vel_migrateoptions.h"
#include "cli/vel_migrateprogress.h"
#include "cli/vel_migratetext.h"
#include "engine/vel_journalchoice.h"
#include "text/vel_utils.h"

namespace {

// Name must equal the engine's word exactly; Key and Default are handed to MigrateText.
struct TNamedText {
  const char* Name;
  const char* Key;
  const char* Default;
};

// How a run of the journal ended, in the journal's words.
constexpr TNamedText kRunOutcomes[] = {
    {"running", "TVelMigrate.JournalRunRunning", "läuft"},
    {"completed", "TVelMigrate.JournalRunCompleted", "abgeschlossen"},
    {"completed with record errors", "TVelMigrate.JournalRunRecordErrors",
     "abgeschlossen, mit fehlgeschlagenen Datensätzen"},
    {"stopped", "TVelMigrate.JournalRunStopped", "vom Bediener angehalten"},
    {"failed", "TVelMigrate.JournalRunFailed", "mit einem Fehler beendet"},
    {"cut short", "TVelMigrate.JournalRunCutShort", "sofort beendet (zweites Strg+C)"},
    {"interrupted", "TVelMigrate.JournalRunInterrupted",
     "unterbrochen (der Prozess endete ohne Abschluss)"},
};

// What differs between a journal and the ends of a run, in the engine's words.
constexpr TNamedText kDifferences[] = {
    {"source server", "TVelMigrate.JournalDiffSourceServer", "Quellserver"},
    {"source database", "TVelMigrate.JournalDiffSourceDatabase", "Quelldatenbank"},
    {"source schema version", "TVelMigrate.JournalDiffSourceVersion", "Schemaversion der Quelle"},
    {"target server", "TVelMigrate.JournalDiffTargetServer", "MERIDAN Server"},
    {"target installation", "TVelMigrate.JournalDiffTargetName", "MERIDAN Installation"},
    {"options", "TVelMigrate.JournalDiffOptions", "Optionen"},
    {"target certificate", "TVelMigrate.JournalDiffCertificate", "Zertifikat des Servers"},
};

// A linear search where the first match wins; a word in no table row is still shown, passed
// through EngineText untranslated.
template <size_t N>
std::string Named(const TNamedText (&table)[N], const std::string& name) {
  for (const TNamedText& t : table)
    if (name == t.Name) return MigrateText(t.Key, t.Default);
  return EngineText(name);
}

// "yyyy-mm-dd hh:nn:ss" in UTC, as the journal keeps times, in local time; as it is when it is
// no such time.
std::string LocalTime(const std::string& utc) {
  // All six numbers must be read; anything less returns the text unchanged.
  std::tm parts{};
  if (std::sscanf(utc.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                  &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 6)
    return utc;
  // std::tm counts years from 1900 and months from 0, and timegm reads the parts as UTC, whereas
  // mktime would read them as local time.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  const std::time_t time = ::timegm(&parts);
  std::tm local{};
  // When the conversion fails, the journal's own text is shown instead.
  if (time == -1 || !::localtime_r(&time, &local)) return utc;
  char text[32];
  // The formatted time is 19 characters, well within 32 bytes.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// A dry run's outcome is wrapped in the "(Probelauf)" form.
std::string RunOutcome(const TVelJournalRun& run) {
  const std::string outcome = Named(kRunOutcomes, run.Outcome);
  return run.DryRun ? MigrateFormat("TVelMigrate.JournalRunDry", "%s (Probelauf)", {outcome})
                    : outcome;
}

// Only the last run is described; an empty Ended means it has no end time, and it is shown with
// whatever outcome the journal recorded.
std::string LastRunLine(const TVelJournalSummary& summary) {
  if (summary.Runs.empty())
    return MigrateText("TVelMigrate.JournalNoRun", "Noch kein Lauf verzeichnet.");
  const TVelJournalRun& run = summary.Runs.back();
  if (run.Ended.empty())
    return MigrateFormat("TVelMigrate.JournalLastRunOpen",
                         "Letzter Lauf: begonnen %s, nicht beendet: %s.",
                         {LocalTime(run.Started), RunOutcome(run)});
  return MigrateFormat("TVelMigrate.JournalLastRun", "Letzter Lauf: begonnen %s, beendet %s: %s.",
                       {LocalTime(run.Started), LocalTime(run.Ended), RunOutcome(run)});
}

// Per phase in run order: records in the source, migrated, failed, in doubt, remaining.
std::vector<std::string> PhaseTable(const TVelJournalSummary& summary) {
  // The summary is copied so that the caller's order stays as it is; stable_sort keeps journal
  // order among phases of equal rank.
  std::vector<TVelJournalPhase> phases = summary.Phases;
  std::stable_sort(phases.begin(), phases.end(),
                   [](const TVelJournalPhase& a, const TVelJournalPhase& b) {
                     return PhaseRank(a.Name) < PhaseRank(b.Name);
                   });
  // A negative Total means the source count is unknown, shown as "-" both there and under
  // remaining; remaining is clipped at zero, so Total 10 with Done 12 shows 0.
  const auto known = [](bool isKnown, int32_t value) {
    return isKnown ? std::to_string(value) : std::string("-");
  };
  std::vector<std::vector<std::string>> rows;
  for (const TVelJournalPhase& p : phases)
    rows.push_back({PhaseTitle(p.Name), known(p.Total >= 0, p.Total), std::to_string(p.Done),
                    std::to_string(p.Failed), std::to_string(p.InDoubt),
                    known(p.Total >= 0, std::max(0, p.Total - p.Done))});
  const std::string table = FormatTable({MigrateText("TVelMigrate.SummaryPhase", "Phase"),
                                         MigrateText("TVelMigrate.SummarySource", "Quelle"),
                                         MigrateText("TVelMigrate.SummaryMigrated", "Migriert"),
                                         MigrateText("TVelMigrate.SummaryFailed", "Fehlgeschlagen"),
                                         MigrateText("TVelMigrate.SummaryInDoubt", "Ungewiss"),
                                         MigrateText("TVelMigrate.SummaryRemaining", "Offen")},
                                        rows, false);
  std::vector<std::string> lines;
  // Each line of the table that ends in '\n' becomes one entry, without its newline.
  for (size_t start = 0, end; (end = table.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(table.substr(start, end - start));
  return lines;
}

// Each line is preceded by a newline and two spaces, so the result can be appended straight after
// a heading line.
std::string Indented(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += "\n  " + line;
  return text;
}

// Every journal refusal from this file carries the JournalRefused stage.
TVelJournalStop Refused(std::string message) {
  return {TVelMigrateStage::JournalRefused, std::move(message)};
}

std::string NothingSent() {
  return MigrateText("TVelMigrate.JournalNothingSent",
                     "Es wurde nichts an den Server gesendet; die Datei ist unverändert.");
}

// A change of certificate alone gets its own message with both SHA-256 values, taken from the
// first difference, and the --accept-new-certificate hint; any other mismatch lists every
// difference under the file's name.
TVelJournalStop Mismatch(const EVelJournalMismatch& e, const std::string& fileName) {
  if (e.OnlyCertificate()) {
    const TVelIdentityDifference& d = e.Differences().front();
    return Refused(
        MigrateFormat("TVelMigrate.JournalCertificateChanged",
                      "Der MERIDAN Server legt ein anderes Zertifikat vor als beim Lauf des "
                      "Journals \"%s\": dort SHA-256 %s, jetzt SHA-256 %s.",
                      {fileName, EngineText(d.InJournal), EngineText(d.Now)}) +
        "\n  " +
        MigrateText("TVelMigrate.JournalCertificateHint",
                    "Wurde das Zertifikat des Servers erneuert, mit --accept-new-certificate "
                    "fortsetzen; sonst prüfen, ob dies der richtige Server ist.") +
        "\n  " + NothingSent());
  }
  std::vector<std::string> lines;
  for (const TVelIdentityDifference& d : e.Differences())
    lines.push_back(
        MigrateFormat("TVelMigrate.JournalDifference", "%s: im Journal \"%s\", jetzt \"%s\"",
                      {Named(kDifferences, d.What), EngineText(d.InJournal), EngineText(d.Now)}));
  // Both hints follow the differences, so the operator learns that the file is untouched before
  // the choices are listed.
  lines.push_back(NothingSent());
  lines.push_back(MigrateText("TVelMigrate.JournalOtherHint",
                              "Mit --journal DATEI ein anderes Journal wählen, oder mit --fresh "
                              "dieses unter einem Namen mit Datum aufbewahren und neu beginnen."));
  return Refused(
      MigrateFormat("TVelMigrate.JournalOtherEnds",
                    "Das Journal \"%s\" gehört zu einer anderen Migration:", {fileName}) +
      Indented(lines));
}

// A journal that cannot be read is refused with the engine's error, the note that nothing was
// sent, and the two ways out.
TVelJournalStop Unreadable(const std::string& error) {
  return Refused(
      MigrateFormat("TVelMigrate.JournalUnusable", "Das Journal kann nicht verwendet werden: %s",
                    {EngineText(error)}) +
      Indented({NothingSent(), MigrateText("TVelMigrate.JournalUnusableHint",
                                           "Mit --fresh wird es unter einem Namen mit Datum "
                                           "aufbewahrt und neu begonnen, mit --journal DATEI ein "
                                           "anderes gewählt.")}));
}

}  // namespace

// An explicit --journal file wins; otherwise the name is derived from the source host, port and
// database and the target host and port, converted to CP1252 for the engine.
std::string MigrateJournalFile(const TVelMigrateOptions& o) {
  if (!o.JournalFile.empty()) return o.JournalFile;
  return DefaultJournalFile(Utf8ToCp1252(o.SourceHost), o.SourcePort,
                            Utf8ToCp1252(o.SourceDatabase), Utf8ToCp1252(o.TargetHost),
                            o.TargetPort);
}

// The full form lists the identity and every run as a table, the short form only the last run;
// both end with the phase table.
std::vector<std::string> DescribeJournal(const TVelJournalSummary& summary, bool full) {
  std::vector<std::string> lines;
  if (full) {
    const TVelJournalIdentity& id = summary.Identity;
    lines.push_back(MigrateFormat("TVelMigrate.JournalSource",
                                  "Quelle: %s:%d, Datenbank \"%s\", Schemaversion %s",
                                  {EngineText(id.SourceHost), id.SourcePort,
                                   EngineText(id.SourceDatabase), EngineText(id.SourceVersion)}));
    lines.push_back(MigrateFormat(
        "TVelMigrate.JournalTarget", "Ziel: %s:%d, Installation \"%s\", Zertifikat %s",
        {EngineText(id.TargetHost), id.TargetPort, EngineText(id.TargetName),
         id.TargetFingerprint.empty()
             ? MigrateText("TVelMigrate.JournalNoCertificate", "keines (ohne TLS)")
             : "SHA-256 " + EngineText(id.TargetFingerprint)}));
    lines.push_back(
        MigrateFormat("TVelMigrate.JournalOptions", "Optionen: %s", {EngineText(id.Options)}));
    if (summary.Runs.empty()) {
      lines.push_back(MigrateText("TVelMigrate.JournalNoRun", "Noch kein Lauf verzeichnet."));
    } else {
      std::vector<std::vector<std::string>> runs;
      for (const TVelJournalRun& run : summary.Runs)
        runs.push_back({std::to_string(run.ID), LocalTime(run.Started),
                        run.Ended.empty() ? "-" : LocalTime(run.Ended), RunOutcome(run)});
      const std::string table =
          FormatTable({MigrateText("TVelMigrate.JournalRunNumber", "Lauf"),
                       MigrateText("TVelMigrate.JournalRunStarted", "Begonnen"),
                       MigrateText("TVelMigrate.JournalRunEnded", "Beendet"),
                       MigrateText("TVelMigrate.JournalRunOutcome", "Ausgang")},
                      runs, false);
      for (size_t start = 0, end; (end = table.find('\n', start)) != std::string::npos;
           start = end + 1)
        lines.push_back(table.substr(start, end - start));
    }
  } else {
    lines.push_back(LastRunLine(summary));
  }
  for (std::string& line : PhaseTable(summary))
    lines.push_back(std::move(line));
  return lines;
}

// A missing or unreadable journal is reported on err with meUsageOrTest; a readable one is printed
// to out and returns meAllMigrated.
int PrintJournalStatus(const std::string& fileName, std::FILE* out, std::FILE* err) {
  const TVelJournalFound found = FindJournal(fileName);
  if (!found.Exists) {
    std::fprintf(
        err, "tickora-migrate: %s\n",
        MigrateFormat("TVelMigrate.JournalNone", "Kein Journal in \"%s\".", {fileName}).c_str());
    return meUsageOrTest;
  }
  if (!found.Error.empty()) {
    std::fprintf(err, "tickora-migrate: %s\n", EngineText(found.Error).c_str());
    return meUsageOrTest;
  }
  std::fprintf(out, "%s\n",
               MigrateFormat("TVelMigrate.JournalAt", "Journal: %s", {fileName}).c_str());
  for (const std::string& line : DescribeJournal(found.Summary, true))
    std::fprintf(out, "  %s\n", line.c_str());
  // The closing line depends on Finished(): for a finished journal --resume retries only the
  // failed records, for an unfinished one it continues the run.
  std::fprintf(out, "%s\n",
               (found.Summary.Finished()
                    ? MigrateText("TVelMigrate.JournalStateFinished",
                                  "Stand: abgeschlossen; --resume versucht nur die "
                                  "fehlgeschlagenen Datensätze noch einmal, --fresh beginnt neu.")
                    : MigrateText("TVelMigrate.JournalStateUnfinished",
                                  "Stand: nicht abgeschlossen; --resume setzt den Lauf fort, "
                                  "--fresh beginnt neu."))
                   .c_str());
  return meAllMigrated;
}

std::optional<TVelJournalStop> CheckJournalBeforeRun(const TVelMigrateOptions& o,
                                                     const std::string& fileName) {
  // Without a journal, in a rehearsal or with --fresh, the file is not consulted here.
  if (o.NoJournal || o.DryRun || o.Fresh) return std::nullopt;
  const TVelJournalFound found = FindJournal(fileName);
  if (!found.Exists) return std::nullopt;
  // An unreadable journal stops the run even with --resume, because resuming needs its contents.
  if (!found.Error.empty()) return Unreadable(found.Error);
  // With --resume, a readable journal lets the run go ahead; without it, any existing journal
  // stops the run with the three choices.
  if (o.Resume) return std::nullopt;
  std::vector<std::string> lines = DescribeJournal(found.Summary, false);
  lines.push_back(MigrateText("TVelMigrate.JournalResumeHint",
                              "--resume setzt fort: was das Journal als migriert zeigt, wird "
                              "übersprungen, der Rest migriert."));
  lines.push_back(MigrateText("TVelMigrate.JournalFreshHint",
                              "--fresh bewahrt das Journal unter einem Namen mit Datum auf und "
                              "beginnt neu: alles wird noch einmal angelegt."));
  lines.push_back(MigrateText("TVelMigrate.JournalNoJournalHint",
                              "--no-journal migriert ohne Journal: alles wird noch einmal "
                              "angelegt."));
  const std::string head =
      found.Summary.Finished()
          ? MigrateFormat("TVelMigrate.JournalFoundFinished",
                          "Für diese Quelle und dieses Ziel liegt das Journal einer "
                          "abgeschlossenen Migration vor: \"%s\".",
                          {fileName})
          : MigrateFormat("TVelMigrate.JournalFoundUnfinished",
                          "Für diese Quelle und dieses Ziel liegt das Journal einer nicht "
                          "abgeschlossenen Migration vor: \"%s\".",
                          {fileName});
  // The JournalFound stage tells the caller that the operator must choose, not that something
  // failed.
  return TVelJournalStop{TVelMigrateStage::JournalFound, head + Indented(lines)};
}

TVelRunJournal OpenMigrateJournal(const TVelMigrateOptions& o, const std::string& fileName,
                                  const TVelJournalIdentity& identity) {
  TVelRunJournal result;
  try {
    // Existence is checked before opening so that the note can tell a continued journal from a new
    // one.
    const bool existed = FindJournal(fileName).Exists;
    result.Journal =
        OpenJournalForRun(fileName, o.Fresh ? TVelJournalMode::Fresh : TVelJournalMode::Continue,
                          identity, o.AcceptNewCertificate, &result.SetAside);
    // A non-empty SetAside means the earlier journal was kept under another name, which takes
    // priority over the other two notes.
    if (!result.SetAside.empty())
      result.Note = MigrateFormat("TVelMigrate.JournalSetAside",
                                  "Das frühere Journal bleibt als \"%s\" erhalten; das neue ist "
                                  "\"%s\".",
                                  {result.SetAside, fileName});
    else if (existed && !o.Fresh)
      result.Note = MigrateFormat("TVelMigrate.JournalContinued", "Journal: %s (wird fortgesetzt)",
                                  {fileName});
    else
      result.Note = MigrateFormat("TVelMigrate.JournalNew", "Journal: %s (neu)", {fileName});
  } catch (const EVelJournalMismatch& e) {
    // The mismatch is caught before the general handler so that it gets its own message; any other
    // std::exception is reported as an unusable journal.
    result.Stop = Mismatch(e, fileName);
  } catch (const std::exception& e) {
    result.Stop = Unreadable(e.what());
  }
  return result;
}
