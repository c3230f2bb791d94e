// Every run of the wizard keeps a journal of its source and target, so that a stopped migration
// can be continued by starting the wizard again: the prompt that shows how far the earlier run
// came and its three answers, a finished journal that is set aside without asking, journals
// that do not fit (unreadable, of another migration, a renewed certificate, no place for one),
// and the finished page's reconciliation columns after a continued run.
#include "wizard_servers.h"

#ifdef TICKORA_WIZARD_SERVERS

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "engine/vel_journal.h"
#include "support/dump_canon.h"
#include "text/vel_utils.h"
#include "wizard/vel_phasetable.h"

namespace {

namespace fs = std::filesystem;

// Columns of the phase table.
constexpr int kSourceColumn = 1;
constexpr int kNowColumn = 2;
constexpr int kEarlierColumn = 3;
constexpr int kFailedColumn = 4;
constexpr int kInDoubtColumn = 5;

const std::string kContinueLater =
    "Der Stand ist gespeichert: Wenn Sie den Converter erneut mit denselben Servern starten, "
    "setzt er die Migration fort und \xFC"
    "bernimmt nur, was noch fehlt.";

class JournalTest : public ServerWizardTest {
 protected:
  // Files of the journal's folder, its own and those set aside.
  std::vector<std::string> JournalFiles() const {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(journal_).parent_path(), error))
      files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
  }
  // The journals set aside: "<file>.yyyymmdd-hhmmss".
  std::vector<std::string> SetAside() const {
    std::vector<std::string> aside;
    const std::regex dated(
        std::regex_replace(journal_, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
        R"(\.\d{8}-\d{6}(-\d+)?)");
    for (const std::string& file : JournalFiles())
      if (std::regex_match(file, dated)) aside.push_back(file);
    return aside;
  }

  QString Cell(int row, int column) {
    const QTableWidgetItem* item = Form().VelPhaseTable->item(row, column);
    return item ? item->text() : QString();
  }
  // The row of a phase in the finished page's table; -1 when it has none.
  int Row(const std::string& phase) {
    const auto& phases = Form().VelPhaseTable->Phases();
    for (size_t i = 0; i < phases.size(); ++i)
      if (phases[i].Name == phase) return static_cast<int>(i);
    return -1;
  }

  // The log the last window's run wrote, once its thread has gone (and with it the journal).
  std::string WaitForLog() {
    auto written = Form().LogWritten();
    if (!written.valid() || written.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
      return {};
    return ReadFileToString(written.get());
  }

  // Both tests passed against meridan, on the progress page; the journal's place is known.
  void Prepare(TMeridanSimProcess& meridan) {
    ReachProgressPage(meridan);
    journal_ = Form().JournalFile();
  }

  // The first migration, stopped with Cancel right after it started: it ends after the first
  // user account. Returns the user phase's figures.
  TVelPhaseStats StopFirstRun(TMeridanSimProcess& meridan) {
    Prepare(meridan);
    BoxAnswers none({0});
    ClickNext();
    EXPECT_TRUE(Form().MigrationRunning());
    QTest::mouseClick(Form().cxButtonCancel, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(60)));
    EXPECT_EQ(none.Count(), 0u) << "no journal yet, so no question";
    EXPECT_EQ(Form().RunEnd(), TVelRunEnd::Stopped);
    // The stopped page offers to continue later.
    EXPECT_NE(FromQString(Form().cxLabelFinishedText->text()).find(kContinueLater),
              std::string::npos);
    EXPECT_FALSE(WaitForLog().empty());
    const TVelJournalSummary summary = TVelJournal::Inspect(journal_);
    EXPECT_EQ(summary.Runs.size(), 1u);
    EXPECT_EQ(summary.Runs.at(0).Outcome, "stopped");
    const int users = Row("user account");
    return users < 0 ? TVelPhaseStats{} : Form().VelPhaseTable->Phases()[users];
  }

  // An uninterrupted run of the same source into a server of its own, through a window of its
  // own: what the server should hold.
  nlohmann::json ReferenceDump() {
    const std::string dump = appFolder_.File("reference.json");
    TMeridanSimProcess reference(MERIDAN_SIM_PATH,
                                 {"--user", kMnUser, "--password", kMnPassword, "--dump", dump});
    OpenWindow();
    ReachProgressPage(reference);
    BoxAnswers none({0});
    ClickNext();
    EXPECT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(Form().RunEnd(), TVelRunEnd::Completed);
    WaitForLog();
    reference.Stop();
    return nlohmann::json::parse(ReadFileToString(dump));
  }

  std::string journal_;
};

// The operator's answer to the continue prompt, and what must follow.
struct PromptCase {
  const char* Name;
  int Answer;  // the button's index; -1: Esc
};

void PrintTo(const PromptCase& c, std::ostream* out) {
  *out << c.Name;
}

class ContinuePromptTest : public JournalTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(ContinuePromptTest, AfterAStoppedRun) {
  const PromptCase& c = GetParam();
  TMeridanSimProcess& meridan = StartMeridan({"--delay", "20"});
  const TVelPhaseStats first = StopFirstRun(meridan);
  ASSERT_GT(first.Succeeded, 0);
  ASSERT_GT(first.Total, first.Succeeded);
  const std::string firstLog = ReadFileToString(appFolder_.File("LogFile.txt"));

  // The operator starts the wizard again with the same servers.
  OpenWindow();
  Prepare(meridan);
  const int64_t requests = Snapshot()["requests"].get<int64_t>();
  BoxAnswers boxes({c.Answer});
  ClickNext();
  ASSERT_EQ(boxes.Count(), 1u);
  const ShownBox& box = boxes.Shown()[0];
  EXPECT_EQ(box.Kind, dkConfirmation);
  EXPECT_EQ(box.Title, "Fr\xFChere Migration fortsetzen?");
  EXPECT_EQ(box.Buttons, (std::vector<QString>{"&Fortsetzen", "&Neu beginnen", "&Abbrechen"}));
  EXPECT_EQ(box.DefaultButton, 0);
  // When the earlier run began, how it ended and how far it came, phase by phase; the file.
  EXPECT_TRUE(std::regex_search(
      box.Message, std::regex("^Eine fr\xFChere Migration von diesem ZRK Tickora in diesen "
                              "MERIDAN, begonnen am \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d, "
                              "wurde nicht beendet \\(auf Wunsch angehalten\\)\\. So weit ist "
                              "sie gekommen:\r\nBenutzerkonten: ")))
      << box.Message;
  EXPECT_NE(box.Message.find("\r\nBenutzerkonten: " + std::to_string(first.Succeeded) + " von " +
                             std::to_string(first.Total) +
                             " \xFC"
                             "bernommen"),
            std::string::npos)
      << box.Message;
  // The stop came before the later phases.
  EXPECT_EQ(box.Message.find("Tickets:"), std::string::npos) << box.Message;
  EXPECT_NE(box.Message.find("\r\n\r\nJournal: " + journal_), std::string::npos) << box.Message;

  if (c.Answer == 0) {
    // Continued: only what was missing is migrated.
    ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
    EXPECT_EQ(Form().RunEnd(), TVelRunEnd::Completed);
    const int users = Row("user account");
    ASSERT_GE(users, 0);
    EXPECT_EQ(Cell(users, kSourceColumn), QString::number(first.Total));
    EXPECT_EQ(Cell(users, kEarlierColumn), QString::number(first.Succeeded));
    EXPECT_EQ(Cell(users, kNowColumn), QString::number(first.Total - first.Succeeded));
    EXPECT_EQ(Cell(users, kFailedColumn), "0");
    EXPECT_EQ(Cell(users, kInDoubtColumn), "0");
    // The later phases had not begun: all of theirs is migrated now.
    const int tickets = Row("ticket");
    ASSERT_GE(tickets, 0);
    EXPECT_EQ(Cell(tickets, kSourceColumn), QString::number(kTickets));
    EXPECT_EQ(Cell(tickets, kNowColumn), QString::number(kTickets));
    EXPECT_EQ(Cell(tickets, kEarlierColumn), "0");
    const int total = Form().VelPhaseTable->rowCount() - 1;
    EXPECT_EQ(Cell(total, kEarlierColumn), QString::number(first.Succeeded));
    WaitForLog();
    const TVelJournalSummary summary = TVelJournal::Inspect(journal_);
    ASSERT_EQ(summary.Runs.size(), 2u);
    EXPECT_EQ(summary.Runs[1].Outcome, "completed");
    EXPECT_TRUE(SetAside().empty());
    // Every record once: the server holds what one uninterrupted run makes.
    const nlohmann::json continued = Snapshot();
    const auto differences = tickora::test::DumpDifferences(
        tickora::test::CanonicalDump(ReferenceDump()), tickora::test::CanonicalDump(continued));
    EXPECT_TRUE(differences.empty())
        << differences.size() << " differences, the first: " << differences[0];
  } else if (c.Answer == 1) {
    // Anew: the earlier journal is kept under a dated name, untouched, and the run starts from
    // nothing (stopped again at once, which is enough to see it).
    ASSERT_TRUE(Form().MigrationRunning());
    QTest::mouseClick(Form().cxButtonCancel, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(60)));
    const int users = Row("user account");
    ASSERT_GE(users, 0);
    EXPECT_EQ(Cell(users, kEarlierColumn), "0");
    EXPECT_GT(Form().VelPhaseTable->Phases()[users].Succeeded, 0);
    WaitForLog();
    const std::vector<std::string> aside = SetAside();
    ASSERT_EQ(aside.size(), 1u) << JournalFiles().size();
    const TVelJournalSummary old = TVelJournal::Inspect(aside[0]);
    ASSERT_EQ(old.Runs.size(), 1u);
    EXPECT_EQ(old.Runs[0].Outcome, "stopped");
    const TVelJournalSummary now = TVelJournal::Inspect(journal_);
    ASSERT_EQ(now.Runs.size(), 1u);
    EXPECT_EQ(now.Runs[0].Outcome, "stopped");
  } else {
    // Cancelled: nothing started, nothing reached the server, nothing changed on disk, and the
    // earlier run's log is still there.
    EXPECT_EQ(Active(), 4);
    EXPECT_FALSE(Form().MigrationRunning());
    EXPECT_FALSE(Form().MigrationDone());
    EXPECT_TRUE(Form().cxButtonNext->isEnabled());
    EXPECT_FALSE(Form().cxProgressBar->isVisible());
    EXPECT_EQ(Snapshot()["requests"].get<int64_t>(), requests);
    EXPECT_TRUE(SetAside().empty());
    EXPECT_EQ(TVelJournal::Inspect(journal_).Runs.size(), 1u);
    EXPECT_EQ(ReadFileToString(appFolder_.File("LogFile.txt")), firstLog);
    // The question comes again with the next try.
    BoxAnswers again({2});
    ClickNext();
    EXPECT_EQ(again.Count(), 1u);
    EXPECT_EQ(Active(), 4);
  }
}

const PromptCase kPromptCases[] = {
    {"Continue", 0},
    {"StartAnew", 1},
    {"Cancel", 2},
    {"Escape", -1},
};

INSTANTIATE_TEST_SUITE_P(Answers, ContinuePromptTest, ::testing::ValuesIn(kPromptCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A migration that ran to its end is not continued: the next one starts anew without a question
// and keeps the finished journal aside.
TEST_F(JournalTest, AFinishedJournalStartsAnewWithoutAQuestion) {
  TMeridanSimProcess& meridan = StartMeridan();
  Prepare(meridan);
  {
    BoxAnswers none({0});
    ClickNext();
    ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
    EXPECT_EQ(none.Count(), 0u);
  }
  ASSERT_EQ(Form().RunEnd(), TVelRunEnd::Completed);
  // A completed run has nothing to continue: its page does not offer it.
  EXPECT_EQ(FromQString(Form().cxLabelFinishedText->text()).find(kContinueLater),
            std::string::npos);
  WaitForLog();
  ASSERT_TRUE(TVelJournal::Inspect(journal_).Finished());

  OpenWindow();
  Prepare(meridan);
  BoxAnswers none({0});
  ClickNext();
  ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_EQ(Form().RunEnd(), TVelRunEnd::Completed);
  const int total = Form().VelPhaseTable->rowCount() - 1;
  EXPECT_EQ(Cell(total, kEarlierColumn), "0");
  WaitForLog();
  const std::vector<std::string> aside = SetAside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(TVelJournal::Inspect(aside[0]).Finished());
  EXPECT_EQ(TVelJournal::Inspect(journal_).Runs.size(), 1u);
}

// A record whose write an earlier run sent without learning the answer (the process died): the
// prompt counts it, the continued run sends it again, and the finished page says that it may
// exist twice.
TEST_F(JournalTest, ARecordInDoubtIsSentAgainAndNamed) {
  TMeridanSimProcess& meridan = StartMeridan({"--delay", "20"});
  const TVelPhaseStats first = StopFirstRun(meridan);
  ASSERT_EQ(first.Succeeded, 1);
  // The second user account, as the user phase reads them.
  const auto keys = tickora::test::SqliteFile(folder_->File("zrk.db"))
                        .Rows("SELECT kBenutzer FROM tBenutzer WHERE nType=0 ORDER BY kBenutzer");
  ASSERT_GE(keys.size(), 2u);
  TVelJournal::Open(journal_)->BeginStep("user account", std::stoll(keys[1][0].Bytes), "new");

  OpenWindow();
  Prepare(meridan);
  BoxAnswers boxes({0});
  ClickNext();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_NE(
      boxes.Shown()[0].Message.find("\r\nBenutzerkonten: 1 von " + std::to_string(first.Total) +
                                    " \xFC"
                                    "bernommen, 1 ohne Antwort des Servers\r\n"),
      std::string::npos)
      << boxes.Shown()[0].Message;
  ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
  EXPECT_EQ(Form().RunEnd(), TVelRunEnd::Completed);
  const int users = Row("user account");
  ASSERT_GE(users, 0);
  EXPECT_EQ(Cell(users, kInDoubtColumn), "1");
  EXPECT_EQ(Cell(Form().VelPhaseTable->rowCount() - 1, kInDoubtColumn), "1");
  EXPECT_EQ(Form().cxLabelFinishedTitle->text().toStdString(),
            "Migration abgeschlossen, bitte pr\xC3\xBC"
            "fen");
  EXPECT_NE(FromQString(Form().cxLabelFinishedText->text())
                .find("Ein Eintrag wurde noch einmal angelegt, weil eine fr\xFChere Migration vor "
                      "der Antwort des Servers endete; er ist im MERIDAN m\xF6glicherweise doppelt "
                      "vorhanden."),
            std::string::npos);
  EXPECT_FALSE(Form().ImageFinished->isVisible());
  // The log names it.
  EXPECT_NE(WaitForLog().find("(may be duplicated: a run ended before the server's "
                              "answer)"),
            std::string::npos);
}

// What lies at the journal's place and does not fit this migration: the box says what, the
// answer decides, and until the operator has answered nothing is sent.
struct MisfitCase {
  const char* Name;
  // Puts the misfit in place; identity: the ends and options of the run about to start.
  std::function<void(const std::string& file, const TVelJournalIdentity& identity)> Prepare;
  std::string Title;
  TVelMessageDlgKind Kind;
  std::vector<QString> Buttons;
  // Texts the message holds (a regular expression each).
  std::vector<std::string> Says;
  int Answer;
  bool Starts;
  // What holds once the answer has had its effect (after the run when one started); aside: the
  // journals set aside.
  std::function<void(const std::string& file, const TVelJournalIdentity& identity,
                     const std::vector<std::string>& aside)>
      Then;
};

void PrintTo(const MisfitCase& c, std::ostream* out) {
  *out << c.Name;
}

// An unfinished journal of identity: one run, stopped.
void StoppedJournal(const std::string& file, const TVelJournalIdentity& identity) {
  auto journal = TVelJournal::Create(file, identity);
  journal->BeginRun(false);
  journal->SetPhaseTotal("user account", 5);
  journal->EndRun("stopped");
}

const std::string kGarbage = "not a journal at all\n";

// A journal another run holds open while it goes on.
std::unique_ptr<TVelJournal> heldByAnotherRun;

const MisfitCase kMisfits[] = {
    {"UnreadableStartAnew",
     [](const std::string& file, const TVelJournalIdentity&) {
       fs::create_directories(fs::path(file).parent_path());
       std::ofstream(file, std::ios::binary) << kGarbage;
     },
     "Journal nicht lesbar",
     dkWarning,
     {"&Neu beginnen", "&Abbrechen"},
     {"^Das Journal einer fr\xFChere"
      "n Migration von diesem ZRK Tickora in diesen MERIDAN kann nicht gelesen werden:\r\n\r\n.+",
      "die Datei bleibt dabei unver\xE4ndert unter einem Namen mit Datum erhalten\\.$"},
     0,
     true,
     [](const std::string& file, const TVelJournalIdentity&,
        const std::vector<std::string>& aside) {
       // The file is set aside exactly as it was; a new journal took its place.
       ASSERT_EQ(aside.size(), 1u);
       EXPECT_EQ(ReadFileToString(aside[0]), kGarbage);
       EXPECT_EQ(TVelJournal::Inspect(file).Runs.size(), 1u);
     }},
    {"UnreadableCancel",
     [](const std::string& file, const TVelJournalIdentity&) {
       fs::create_directories(fs::path(file).parent_path());
       std::ofstream(file, std::ios::binary) << kGarbage;
     },
     "Journal nicht lesbar",
     dkWarning,
     {"&Neu beginnen", "&Abbrechen"},
     {},
     1,
     false,
     [](const std::string& file, const TVelJournalIdentity&,
        const std::vector<std::string>& aside) {
       EXPECT_TRUE(aside.empty());
       EXPECT_EQ(ReadFileToString(file), kGarbage);
     }},
    {"OtherOptions",
     [](const std::string& file, const TVelJournalIdentity& identity) {
       TVelJournalIdentity other = identity;
       other.Options = JournalOptions(false, true, true, true, true);
       StoppedJournal(file, other);
     },
     "Journal einer anderen Migration",
     dkWarning,
     {"&Neu beginnen", "&Abbrechen"},
     {"^Das Journal einer nicht beendeten Migration f\xFCr diese Server passt nicht zu dieser "
      "Migration:\r\nEinstellungen: bisher \"labels=groups users=1 accounts=1 textblocks=1 "
      "signatures=1\", jetzt \"labels=topics users=1 accounts=1 textblocks=1 signatures=1\""
      "\r\n\r\nBrechen Sie ab"},
     1,
     false,
     [](const std::string& file, const TVelJournalIdentity&,
        const std::vector<std::string>& aside) {
       EXPECT_TRUE(aside.empty());
       EXPECT_EQ(TVelJournal::Inspect(file).Runs.size(), 1u);
     }},
    {"RenewedCertificate",
     [](const std::string& file, const TVelJournalIdentity& identity) {
       TVelJournalIdentity earlier = identity;
       earlier.TargetFingerprint = std::string(95, 'A');
       StoppedJournal(file, earlier);
     },
     "Anderes Zertifikat des MERIDAN Servers",
     dkWarning,
     {"Zertifikat &annehmen und fortsetzen", "&Abbrechen"},
     {"wurde nicht beendet \\(auf Wunsch angehalten\\)\\. So weit ist sie "
      "gekommen:\r\nBenutzerkonten: 0 von 5 \xFC"
      "bernommen\r\n\r\nDer MERIDAN Server zeigt aber ein anderes Zertifikat als "
      "damals:\r\nZertifikat des MERIDAN Servers: bisher \"A{95}\", jetzt \"([0-9A-F]{2}:){31}"
      "[0-9A-F]{2}\"\r\n\r\nWenn der Server"},
     0,
     true,
     [](const std::string& file, const TVelJournalIdentity& identity,
        const std::vector<std::string>& aside) {
       // Continued, and the new certificate is the one recorded from now on.
       EXPECT_TRUE(aside.empty());
       const TVelJournalSummary summary = TVelJournal::Inspect(file);
       EXPECT_EQ(summary.Identity.TargetFingerprint, identity.TargetFingerprint);
       EXPECT_EQ(summary.Runs.size(), 2u);
     }},
    // Nothing to decide while another program runs this migration: the box says so.
    {"InUseByAnotherRun",
     [](const std::string& file, const TVelJournalIdentity& identity) {
       heldByAnotherRun = TVelJournal::Create(file, identity);
       heldByAnotherRun->BeginRun(false);
     },
     "Journal der Migration",
     dkError,
     {"&OK"},
     {"^Das Journal der Migration kann nicht angelegt oder ge\xF6"
      "ffnet werden; die Migration wurde nicht gestartet\\.\r\n\r\nThe journal \".+\" is in use "
      "by another migration run\\.$"},
     0,
     false,
     [](const std::string& file, const TVelJournalIdentity&,
        const std::vector<std::string>& aside) {
       EXPECT_TRUE(aside.empty());
       heldByAnotherRun.reset();
       const TVelJournalSummary summary = TVelJournal::Inspect(file);
       ASSERT_EQ(summary.Runs.size(), 1u);
       EXPECT_EQ(summary.Runs[0].Outcome, "running");
     }},
    {"NoPlaceForAJournal",
     [](const std::string& file, const TVelJournalIdentity&) {
       // A file where its folder should be.
       const fs::path folder = fs::path(file).parent_path();
       fs::create_directories(folder.parent_path());
       std::ofstream(folder.string()) << "in the way\n";
     },
     "Journal der Migration",
     dkError,
     {"&OK"},
     {"^Das Journal der Migration kann nicht angelegt oder ge\xF6"
      "ffnet werden; die Migration wurde nicht gestartet\\.\r\n\r\nCannot create the folder "},
     0,
     false,
     [](const std::string& file, const TVelJournalIdentity&, const std::vector<std::string>&) {
       EXPECT_TRUE(fs::is_regular_file(fs::path(file).parent_path()));
     }},
};

class MisfitTest : public JournalTest, public ::testing::WithParamInterface<MisfitCase> {};

TEST_P(MisfitTest, TheBoxSaysWhatAndTheAnswerDecides) {
  const MisfitCase& c = GetParam();
  TMeridanSimProcess& meridan = StartMeridan();
  Prepare(meridan);
  const TVelJournalIdentity identity = Form().JournalIdentity();
  c.Prepare(journal_, identity);
  const int64_t requests = Snapshot()["requests"].get<int64_t>();
  // The server sees nothing while the box is open.
  int64_t duringBox = -1;
  BoxAnswers boxes({c.Answer}, [&] { duringBox = Snapshot()["requests"].get<int64_t>(); });
  ClickNext();
  ASSERT_EQ(boxes.Count(), 1u);
  const ShownBox& box = boxes.Shown()[0];
  EXPECT_EQ(box.Title, c.Title);
  EXPECT_EQ(box.Kind, c.Kind);
  EXPECT_EQ(box.Buttons, c.Buttons);
  for (const std::string& says : c.Says)
    EXPECT_TRUE(std::regex_search(box.Message, std::regex(says))) << says << "\n" << box.Message;
  EXPECT_EQ(duringBox, requests);
  if (c.Starts) {
    ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
    EXPECT_EQ(Form().RunEnd(), TVelRunEnd::Completed);
    WaitForLog();
  } else {
    EXPECT_EQ(Active(), 4);
    EXPECT_FALSE(Form().MigrationRunning());
    EXPECT_FALSE(Form().MigrationDone());
    EXPECT_EQ(Snapshot()["requests"].get<int64_t>(), requests);
  }
  c.Then(journal_, identity, SetAside());
}

INSTANTIATE_TEST_SUITE_P(Journals, MisfitTest, ::testing::ValuesIn(kMisfits),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

#endif
