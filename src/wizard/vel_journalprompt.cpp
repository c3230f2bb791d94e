#include "wizard/vel_journalprompt.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <exception>
#include <vector>

#include "engine/vel_journalchoice.h"
#include "localisation/vel_formatsettings.h"
#include "localisation/vel_lang.h"
#include "text/vel_format.h"
#include "text/vel_utils.h"
#include "ui/vel_messagedlg.h"
#include "ui/vel_qtstrings.h"
#include "wizard/vel_phasetable.h"

namespace {

// A shown text: the language's text for key, else the German default (written here in UTF-8).
std::string Text(std::string_view key, std::string_view utf8Default) {
  return VelLangText(key, Utf8ToCp1252(utf8Default));
}

const std::string kParagraph = "\r\n\r\n";

// The journal's time (UTC, "yyyy-mm-dd hh:nn:ss") as local time in the language's short date
// and time formats; the text as it stands when it is no such time.
std::string LocalTime(const std::string& utc) {
  QDateTime time =
      QDateTime::fromString(QString::fromLatin1(utc), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!time.isValid()) return utc;
  time.setTimeZone(QTimeZone::utc());
  const TVelFormatSettings settings = VelFormatSettings();
  // The runtime's patterns in Qt's letters: months are "M", minutes "m".
  QString date =
      ToQString(settings.ShortDateFormat.empty() ? "dd.mm.yyyy" : settings.ShortDateFormat);
  date.replace(QLatin1Char('m'), QLatin1Char('M'));
  QString clock = ToQString(settings.ShortTimeFormat.empty() ? "hh:nn" : settings.ShortTimeFormat);
  clock.replace(QLatin1Char('n'), QLatin1Char('m'));
  return FromQString(time.toLocalTime().toString(date + QLatin1Char(' ') + clock));
}

// The last run that was meant to write (dry runs write nothing); none when there is none.
const TVelJournalRun* LastRealRun(const TVelJournalSummary& summary) {
  for (auto it = summary.Runs.rbegin(); it != summary.Runs.rend(); ++it)
    if (!it->DryRun) return &*it;
  return nullptr;
}

// "... begonnen am 06.05.2024 14:03, wurde nicht beendet (angehalten). So weit ist sie
// gekommen:" and a line per phase.
std::string EarlierRunText(const TVelJournalSummary& summary) {
  const TVelJournalRun& run = *LastRealRun(summary);
  std::string how;
  if (run.Outcome == "stopped") {
    how = Text("TVelConverter.JournalEndStopped", "auf Wunsch angehalten");
  } else if (run.Outcome == "failed") {
    how = Text("TVelConverter.JournalEndFailed", "durch einen Fehler beendet");
  } else {
    how = Text("TVelConverter.JournalEndInterrupted", "unterbrochen");
  }
  return VelFormat(Text("TVelConverter.JournalUnfinishedText",
                        "Eine frühere Migration von diesem ZRK Tickora in diesen MERIDAN, begonnen "
                        "am %s, wurde nicht beendet (%s). So weit ist sie gekommen:"),
                   {LocalTime(run.Started), how}) +
         "\r\n" + JournalProgressText(summary);
}

// "Journal: <file>", so that the operator can find it.
std::string FileLine(const std::string& fileName) {
  return kParagraph + VelFormat(Text("TVelConverter.JournalFile", "Journal: %s"), {fileName});
}

// One line per difference: "MERIDAN Installation: bisher "a", jetzt "b"".
std::string DifferenceLines(const std::vector<TVelIdentityDifference>& differences) {
  struct TWhat {
    const char* What;  // as the engine names it
    const char* Key;
    const char* Default;  // UTF-8
  };
  static const TWhat kWhat[] = {
      {"source server", "TVelConverter.JournalSourceServer", "ZRK Datenbankserver"},
      {"source database", "TVelConverter.JournalSourceDatabase", "ZRK Datenbank"},
      {"source schema version", "TVelConverter.JournalSourceVersion", "ZRK Datenbankversion"},
      {"target server", "TVelConverter.JournalTargetServer", "MERIDAN Server"},
      {"target installation", "TVelConverter.JournalTargetName", "MERIDAN Installation"},
      {"options", "TVelConverter.JournalOptions", "Einstellungen"},
      {"target certificate", "TVelConverter.JournalTargetCertificate",
       "Zertifikat des MERIDAN Servers"},
  };
  const std::string none = Text("TVelConverter.JournalNoValue", "(keiner)");
  const auto value = [&](const std::string& v) { return v.empty() ? none : v; };
  std::string lines;
  for (const TVelIdentityDifference& d : differences) {
    std::string what = d.What;
    for (const TWhat& w : kWhat)
      if (d.What == w.What) what = Text(w.Key, w.Default);
    lines += "\r\n" +
             VelFormat(Text("TVelConverter.JournalDifference", "%s: bisher \"%s\", jetzt \"%s\""),
                       {what, value(d.InJournal), value(d.Now)});
  }
  return lines;
}

std::string ContinueCaption() {
  return Text("TVelConverter.JournalContinue", "&Fortsetzen");
}
std::string StartAnewCaption() {
  return Text("TVelConverter.JournalStartAnew", "&Neu beginnen");
}
std::string CancelCaption() {
  return Text("TVelConverter.JournalCancel", "&Abbrechen");
}

enum class TDecision { Cancel, Continue, AcceptCertificate, StartAnew };

// The operator's word on an unfinished journal of these ends.
TDecision AskContinue(const TVelJournalFound& found) {
  const int answer = ShowMessageDlgCaptions(
      Text("TVelConverter.JournalUnfinishedTitle", "Frühere Migration fortsetzen?"),
      EarlierRunText(found.Summary) + kParagraph +
          Text("TVelConverter.JournalUnfinishedChoice",
               "Fortsetzen übernimmt nur, was noch fehlt. Neu beginnen legt alles noch einmal an, "
               "auch was schon im MERIDAN ist; das bisherige Journal wird dabei unter einem Namen "
               "mit Datum aufbewahrt.") +
          FileLine(found.FileName),
      dkConfirmation, {ContinueCaption(), StartAnewCaption(), CancelCaption()});
  if (answer == 100) return TDecision::Continue;
  if (answer == 101) return TDecision::StartAnew;
  return TDecision::Cancel;
}

// The operator's word on a journal whose ends differ from this run's. A renewed certificate is
// all that may be accepted; anything else is another migration, to start anew or to cancel.
TDecision AskMismatch(const TVelJournalFound& found,
                      const std::vector<TVelIdentityDifference>& differences) {
  const bool onlyCertificate =
      std::all_of(differences.begin(), differences.end(),
                  [](const TVelIdentityDifference& d) { return d.Confirmable; });
  if (onlyCertificate && LastRealRun(found.Summary)) {
    const int answer = ShowMessageDlgCaptions(
        Text("TVelConverter.JournalCertificateTitle", "Anderes Zertifikat des MERIDAN Servers"),
        EarlierRunText(found.Summary) + kParagraph +
            Text("TVelConverter.JournalCertificateChanged",
                 "Der MERIDAN Server zeigt aber ein anderes Zertifikat als damals:") +
            DifferenceLines(differences) + kParagraph +
            Text("TVelConverter.JournalCertificateChoice",
                 "Wenn der Server sein Zertifikat erneuert hat, nehmen Sie das neue an und setzen "
                 "die Migration fort. Sonst brechen Sie ab und prüfen, mit welchem Server Sie "
                 "verbunden sind.") +
            FileLine(found.FileName),
        dkWarning,
        {Text("TVelConverter.JournalAcceptCertificate", "Zertifikat &annehmen und fortsetzen"),
         CancelCaption()});
    return answer == 100 ? TDecision::AcceptCertificate : TDecision::Cancel;
  }
  const int answer = ShowMessageDlgCaptions(
      Text("TVelConverter.JournalMismatchTitle", "Journal einer anderen Migration"),
      Text("TVelConverter.JournalMismatchText",
           "Das Journal einer nicht beendeten Migration für diese Server passt nicht zu dieser "
           "Migration:") +
          DifferenceLines(differences) + kParagraph +
          Text("TVelConverter.JournalMismatchChoice",
               "Brechen Sie ab, um Ihre Angaben zu prüfen, oder beginnen Sie neu: Dann wird alles "
               "noch einmal angelegt; das bisherige Journal wird unter einem Namen mit Datum "
               "aufbewahrt.") +
          FileLine(found.FileName),
      dkWarning, {StartAnewCaption(), CancelCaption()});
  return answer == 100 ? TDecision::StartAnew : TDecision::Cancel;
}

// The operator's word on a file that cannot be read: start anew (the file is set aside as it
// is) or cancel.
TDecision AskUnreadable(const TVelJournalFound& found) {
  const int answer = ShowMessageDlgCaptions(
      Text("TVelConverter.JournalUnreadableTitle", "Journal nicht lesbar"),
      Text("TVelConverter.JournalUnreadableText",
           "Das Journal einer früheren Migration von diesem ZRK Tickora in diesen MERIDAN kann "
           "nicht gelesen werden:") +
          kParagraph + found.Error + kParagraph +
          Text("TVelConverter.JournalUnreadableChoice",
               "Neu beginnen legt alles noch einmal an, auch was eine frühere Migration schon in "
               "den MERIDAN übernommen hat; die Datei bleibt dabei unverändert unter einem Namen "
               "mit Datum erhalten."),
      dkWarning, {StartAnewCaption(), CancelCaption()});
  return answer == 100 ? TDecision::StartAnew : TDecision::Cancel;
}

// What to do with what lies at the journal's place; asks only where there is a choice.
TDecision Decide(const TVelJournalFound& found, const TVelJournalIdentity& identity) {
  if (!found.Exists) return TDecision::Continue;  // a new journal
  if (!found.Error.empty()) return AskUnreadable(found);
  // A finished migration is not continued; its journal is kept aside.
  if (found.Summary.Finished()) return TDecision::StartAnew;
  const std::vector<TVelIdentityDifference> differences =
      IdentityDifferences(found.Summary.Identity, identity);
  const TVelJournalRun* last = LastRealRun(found.Summary);
  // Nothing was migrated with it: taken as it is when it is this migration's, else set aside.
  if (!last) return differences.empty() ? TDecision::Continue : TDecision::StartAnew;
  // Another program runs this migration right now: opening the journal says so.
  if (last->Outcome == "running") return TDecision::Continue;
  return differences.empty() ? AskContinue(found) : AskMismatch(found, differences);
}

void ShowJournalError(const std::string& error) {
  ShowMessageDlg(Text("TVelConverter.JournalErrorTitle", "Journal der Migration"),
                 Text("TVelConverter.JournalErrorText",
                      "Das Journal der Migration kann nicht angelegt oder geöffnet werden; die "
                      "Migration wurde nicht gestartet.") +
                     kParagraph + error,
                 dkError, {mrOk});
}

}  // namespace

std::string JournalProgressText(const TVelJournalSummary& summary) {
  std::vector<TVelJournalPhase> phases = summary.Phases;
  std::stable_sort(phases.begin(), phases.end(),
                   [](const TVelJournalPhase& a, const TVelJournalPhase& b) {
                     return PhaseOrder(a.Name) < PhaseOrder(b.Name);
                   });
  std::string text;
  for (const TVelJournalPhase& phase : phases) {
    if (!text.empty()) text += "\r\n";
    // A phase that began without its count stands with what it did.
    const int32_t total = std::max(phase.Total, phase.Done + phase.Failed);
    text += VelFormat(Text("TVelConverter.JournalPhase", "%s: %d von %d übernommen"),
                      {PhaseCaption(phase.Name), phase.Done, total});
    if (phase.Failed > 0)
      text += VelFormat(Text("TVelConverter.JournalPhaseFailed", ", %d fehlgeschlagen"),
                        {phase.Failed});
    if (phase.InDoubt > 0)
      text += VelFormat(Text("TVelConverter.JournalPhaseInDoubt", ", %d ohne Antwort des Servers"),
                        {phase.InDoubt});
  }
  return text;
}

std::unique_ptr<TVelJournal> ChooseJournal(const std::string& fileName,
                                           const TVelJournalIdentity& identity) {
  TVelJournalFound found = FindJournal(fileName);
  TDecision decision = Decide(found, identity);
  // Twice at most: the file may change between the look and the opening (another run), and is
  // then looked at once more.
  for (int attempt = 1;; ++attempt) {
    if (decision == TDecision::Cancel) return nullptr;
    try {
      return OpenJournalForRun(
          fileName,
          decision == TDecision::StartAnew ? TVelJournalMode::Fresh : TVelJournalMode::Continue,
          identity, decision == TDecision::AcceptCertificate);
    } catch (const EVelJournalMismatch& e) {
      if (attempt > 1) {
        ShowJournalError(e.what());
        return nullptr;
      }
      found = FindJournal(fileName);
      decision = found.Error.empty() ? AskMismatch(found, e.Differences()) : AskUnreadable(found);
    } catch (const std::exception& e) {
      ShowJournalError(e.what());
      return nullptr;
    }
  }
}
