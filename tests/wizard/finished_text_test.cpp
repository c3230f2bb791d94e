// The finished page's words for every way a run can end, from the figures of its phases: the
// tick only for a run that took over everything, a plain word for records that failed and for
// records that may exist twice (after a continued run that an earlier one left in doubt), and
// the offer to continue only where the journal can continue. The texts are the compiled German
// ones (no language is loaded here).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wizard/vel_finishedtext.h"

namespace {

TVelPhaseStats Phase(const char* name, int32_t succeeded, int32_t failed,
                     std::vector<std::string> inDoubt = {}) {
  TVelPhaseStats phase;
  phase.Name = name;
  phase.Total = succeeded + failed;
  phase.Handled = succeeded + failed;
  phase.Succeeded = succeeded;
  phase.Failed = failed;
  phase.InDoubt = static_cast<int32_t>(inDoubt.size());
  phase.InDoubtRecords = std::move(inDoubt);
  phase.Completed = true;
  return phase;
}

const std::string kCompleted =
    "Die Migration ist bis zum Ende gelaufen. Sie k\xF6nnen sich nun in den MERIDAN einloggen und "
    "dort mit der Konfiguration fortfahren.";
const std::string kStopped =
    "Die Migration wurde auf Ihren Wunsch angehalten, bevor alle Daten \xFC"
    "bernommen waren. Die Tabelle zeigt, wie weit sie in jedem Bereich gekommen ist; Bereiche, die "
    "fehlen, wurden nicht mehr begonnen. Was bereits \xFC"
    "bernommen wurde, bleibt im MERIDAN erhalten.";
const std::string kOneFailed =
    "Ein Datensatz konnte nicht \xFC"
    "bernommen werden; die Protokolldatei nennt ihn mit seinem Fehler.";
const std::string kThreeFailed =
    "3 Datens\xE4tze konnten nicht \xFC"
    "bernommen werden; die Protokolldatei nennt jeden mit seinem Fehler.";
const std::string kOneInDoubt =
    "Ein Eintrag wurde noch einmal angelegt, weil eine fr\xFChere Migration vor der Antwort des "
    "Servers endete; er ist im MERIDAN m\xF6glicherweise doppelt vorhanden.";
const std::string kTwoInDoubt =
    "2 Eintr\xE4ge wurden noch einmal angelegt, weil eine fr\xFChere Migration vor der Antwort des "
    "Servers endete; sie sind im MERIDAN m\xF6glicherweise doppelt vorhanden.";
const std::string kContinue =
    "Der Stand ist gespeichert: Wenn Sie den Converter erneut mit denselben Servern starten, "
    "setzt er die Migration fort und \xFC"
    "bernimmt nur, was noch fehlt.";

struct Case {
  const char* Name;
  TVelRunEnd End;
  std::vector<TVelPhaseStats> Phases;
  std::string Error;
  bool Designed;
  bool Tick;
  std::string Title;
  std::string Text;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.Name;
}

const Case kCases[] = {
    {"CompletedClean",
     TVelRunEnd::Completed,
     {Phase("user account", 5, 0), Phase("ticket", 4, 0)},
     "",
     true,
     true,
     "",
     ""},
    {"CompletedOneFailed",
     TVelRunEnd::Completed,
     {Phase("user account", 5, 0), Phase("ticket", 3, 1)},
     "",
     false,
     false,
     "Migration mit Fehlern abgeschlossen",
     kCompleted + " " + kOneFailed},
    // Nothing failed, but the server may hold two of something: no tick, and the title says to
    // look.
    {"CompletedInDoubt",
     TVelRunEnd::Completed,
     {Phase("user account", 5, 0), Phase("ticket", 4, 0, {"ticket 7", "ticket 9"})},
     "",
     false,
     false,
     "Migration abgeschlossen, bitte pr\xFC"
     "fen",
     kCompleted + " " + kTwoInDoubt},
    // A shared object sent again (the import group) counts like a record.
    {"CompletedFailedAndInDoubt",
     TVelRunEnd::Completed,
     {Phase("label", 6, 2, {"the import group"}), Phase("ticket", 3, 1)},
     "",
     false,
     false,
     "Migration mit Fehlern abgeschlossen",
     kCompleted + " " + kThreeFailed + " " + kOneInDoubt},
    {"Stopped",
     TVelRunEnd::Stopped,
     {Phase("user account", 1, 0)},
     "",
     false,
     false,
     "Migration abgebrochen",
     kStopped + " " + kContinue},
    {"StoppedWithAFailure",
     TVelRunEnd::Stopped,
     {Phase("user account", 1, 1)},
     "",
     false,
     false,
     "Migration abgebrochen",
     kStopped + " " + kOneFailed + " " + kContinue},
    // The error need not end a sentence: what follows starts a line.
    {"Failed",
     TVelRunEnd::Failed,
     {Phase("user account", 2, 3)},
     "No groups",
     false,
     false,
     "Fehler bei der Migration",
     "Die Migration ist fehlgeschlagen: No groups\r\n" + kThreeFailed + "\r\n" + kContinue},
    {"NotEnded", TVelRunEnd::None, {}, "", false, false, "", ""},
};

class FinishedTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(FinishedTextTest, SaysHowTheRunEnded) {
  const Case& c = GetParam();
  const TVelFinishedText shown = FinishedText(c.End, c.Phases, c.Error);
  EXPECT_EQ(shown.Designed, c.Designed);
  EXPECT_EQ(shown.Tick, c.Tick);
  EXPECT_EQ(shown.Title, c.Title);
  EXPECT_EQ(shown.Text, c.Text);
}

INSTANTIATE_TEST_SUITE_P(Ends, FinishedTextTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
