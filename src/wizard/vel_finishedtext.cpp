/*
 * Turns how a run ended and its per-phase statistics into the finished page's title and text.
 * FinishedText sums the failed and in-doubt records over the phases and picks a title and opening
 * text for the end. It then appends one sentence for failed records, one for records in doubt and,
 * for stopped or failed runs, a note that the run can be continued. Every text is the current
 * language's, with a German default converted from UTF-8 to Windows-1252.
 */
#include "wizard/vel_finishedtext.h"

#include <cstdint>

#include "localisation/vel_lang.h"
#include "text/vel_format.h"
#include "text/vel_utils.h"
#include "wizard/vel_phasetable.h"

namespace {

// A shown text: the language's text for key, else the German default (written here in UTF-8).
std::string Text(std::string_view key, std::string_view utf8Default) {
  return VelLangText(key, Utf8ToCp1252(utf8Default));
}

// One sentence for one record, another with the count for several; nothing for none.
std::string CountSentence(int64_t count, const std::string& one, const std::string& several,
                          const std::string& gap) {
  // Example: count 0 gives "", 1 gives gap followed by one, and 5 gives gap followed by several
  // with its number filled in as 5.
  if (count == 0) return {};
  return gap + (count == 1 ? one : VelFormat(several, {count}));
}

}  // namespace

TVelFinishedText FinishedText(TVelRunEnd end, const std::vector<TVelPhaseStats>& phases,
                              const std::string& error) {
  // Both totals are taken before the switch; only a completed run and the appended sentences use
  // them.
  const int64_t failed = FailedRecords(phases);
  const int64_t inDoubt = InDoubtRecords(phases);
  TVelFinishedText shown;
  bool continuable = false;
  switch (end) {
    case TVelRunEnd::None:
      // None: everything stays empty and both flags false.
      return shown;
    case TVelRunEnd::Completed:
      // A clean completion sets only the flags and leaves Title and Text empty, so the page keeps
      // its designed words.
      if (failed == 0 && inDoubt == 0) {
        shown.Designed = shown.Tick = true;
        return shown;
      }
      // Failed records outweigh in-doubt ones in the title; both cases share one text.
      shown.Title = failed > 0 ? Text("TVelConverter.CompletedWithErrorsTitle",
                                      "Migration mit Fehlern abgeschlossen")
                               : Text("TVelConverter.CompletedInDoubtTitle",
                                      "Migration abgeschlossen, bitte prüfen");
      shown.Text = Text("TVelConverter.CompletedWithErrorsText",
                        "Die Migration ist bis zum Ende gelaufen. Sie können sich nun in den "
                        "MERIDAN einloggen und dort mit der Konfiguration fortfahren.");
      break;
    case TVelRunEnd::Stopped:
      shown.Title = Text("TVelConverter.StoppedTitle", "Migration abgebrochen");
      shown.Text = Text("TVelConverter.StoppedText",
                        "Die Migration wurde auf Ihren Wunsch angehalten, bevor alle Daten "
                        "übernommen waren. Die Tabelle zeigt, wie weit sie in jedem Bereich "
                        "gekommen ist; Bereiche, die fehlen, wurden nicht mehr begonnen. Was "
                        "bereits übernommen wurde, bleibt im MERIDAN erhalten.");
      // Only stopped and failed runs get the continue note; a completed run with failed records
      // does not.
      continuable = true;
      break;
    case TVelRunEnd::Failed:
      shown.Title = Text("TVelConverter.ExceptionTitle", "Fehler bei der Migration");
      shown.Text = VelFormat(
          Text("TVelConverter.Exception", "Die Migration ist fehlgeschlagen: %s"), {error});
      continuable = true;
      break;
  }
  // An error message is the server's or the system's text, which need not end a sentence: what
  // follows it starts on a line of its own.
  const std::string gap = end == TVelRunEnd::Failed ? "\r\n" : " ";
  // Example: a failed run with 3 failed records reads "...: <error>", a line break, then the
  // sentence for 3 records; every other end joins its sentences with a space.
  shown.Text += CountSentence(
      failed,
      Text("TVelConverter.RecordFailed",
           "Ein Datensatz konnte nicht übernommen werden; die Protokolldatei nennt ihn mit "
           "seinem Fehler."),
      Text("TVelConverter.RecordsFailed",
           "%d Datensätze konnten nicht übernommen werden; die Protokolldatei nennt jeden mit "
           "seinem Fehler."),
      gap);
  // Appended after the failed sentence, and only when at least one record is in doubt.
  shown.Text += CountSentence(
      inDoubt,
      Text("TVelConverter.RecordInDoubt",
           "Ein Eintrag wurde noch einmal angelegt, weil eine frühere Migration vor der Antwort "
           "des Servers endete; er ist im MERIDAN möglicherweise doppelt vorhanden."),
      Text("TVelConverter.RecordsInDoubt",
           "%d Einträge wurden noch einmal angelegt, weil eine frühere Migration vor der Antwort "
           "des Servers endete; sie sind im MERIDAN möglicherweise doppelt vorhanden."),
      gap);
  // The journal keeps how far the run came.
  if (continuable)
    shown.Text += gap + Text("TVelConverter.ContinueLater",
                             "Der Stand ist gespeichert: Wenn Sie den Converter erneut mit "
                             "denselben Servern starten, setzt er die Migration fort und "
                             "übernimmt nur, was noch fehlt.");
  // Apart from Designed and Tick on a clean completion, both flags always stay false.
  return shown;
}
