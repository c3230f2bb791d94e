// Migrations through the window against the simulators: a whole run to the finished page, a
// stop with Cancel, and a run that fails.
#include "wizard_servers.h"

#ifdef TICKORA_WIZARD_SERVERS

#include <cstdlib>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>

#include "text/vel_utils.h"
#include "wizard/vel_phasetable.h"

namespace {

using MigrationTest = ServerWizardTest;

const std::string kFinishedText =
    "Der Migrationsprozess der Daten vom ZRK Tickora in das MERIDAN System ist abgeschlossen. Sie "
    "k\xC3\xB6nnen sich nun in den MERIDAN einloggen und dort mit der Konfiguration fortfahren. "
    "Weitere Details \xC3\xBC"
    "ber den Migrationsprozess finden Sie in in der Logdatei.";

// While the run goes on nothing moves the wizard but Cancel; the progress is drawn as active.
void ExpectLocked(MigrationTest& test, TVelConverter& form) {
  EXPECT_TRUE(form.MigrationRunning());
  EXPECT_FALSE(form.cxButtonNext->isEnabled());
  EXPECT_FALSE(form.cxButtonBack->isEnabled());
  EXPECT_FALSE(form.VelPageControl->tabBar()->isEnabled());
  for (QWidget* page :
       {static_cast<QWidget*>(form.cxTSWelcome), static_cast<QWidget*>(form.cxTSZRKLogin),
        static_cast<QWidget*>(form.cxTSMNLogin), static_cast<QWidget*>(form.cxTSOptions),
        static_cast<QWidget*>(form.cxTSFinished)}) {
    EXPECT_FALSE(page->isEnabled()) << page->objectName().toStdString();
  }
  EXPECT_TRUE(form.cxLabelProgressStatus->isEnabled());
  EXPECT_TRUE(form.cxProgressBar->isEnabled());
  EXPECT_TRUE(form.cxProgressBar->isVisible());
  EXPECT_FALSE(form.cxComboBoxLanguages->isEnabled());
  EXPECT_TRUE(form.cxButtonCancel->isEnabled());
  EXPECT_FALSE(form.VelPageControl->SelectPage(3));
  EXPECT_FALSE(form.VelPageControl->SelectPage(5));
  form.close();
  EXPECT_TRUE(form.isVisible());
  (void)test;
}

std::string LogOf(TVelConverter& form) {
  auto written = form.LogWritten();
  if (!written.valid() || written.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return {};
  return ReadFileToString(written.get());
}

TEST_F(MigrationTest, WholeRunReachesTheFinishedPage) {
  // Slow enough answers that the progress display shows the run at work.
  TMeridanSimProcess& meridan = StartMeridan({"--delay", "20"});
  ReachProgressPage(meridan);
  EXPECT_FALSE(Form().cxProgressBar->isVisible());
  ClickNext();
  // The wizard stays on the progress page while the run goes on.
  EXPECT_EQ(Active(), 4);
  EXPECT_TRUE(Form().cxProgressBar->isVisible());
  EXPECT_TRUE(Form().Progress->isActive());
  // Where the design puts it on the page, the status right above it.
  EXPECT_EQ(Form().cxProgressBar->parentWidget(), Form().cxTSProgress);
  EXPECT_EQ(Form().cxProgressBar->geometry().topLeft(), QPoint(32, 222));
  EXPECT_EQ(Form().cxProgressBar->width(), 480);
  EXPECT_LE(Form().cxLabelProgressStatus->geometry().bottom(), 222);
  EXPECT_GE(Form().cxLabelProgressStatus->geometry().top(),
            Form().cxLabelProgressText1->geometry().bottom());
  ExpectLocked(*this, Form());
  QString seenStatus;
  int seenProgress = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (Form().MigrationRunning()) {
          if (!Form().cxLabelProgressStatus->text().isEmpty())
            seenStatus = Form().cxLabelProgressStatus->text();
          seenProgress = std::max(seenProgress, Form().cxProgressBar->value());
        }
        return Active() == 5;
      },
      std::chrono::seconds(120)));
  EXPECT_TRUE(seenStatus.contains("konvertieren")) << seenStatus.toStdString();
  EXPECT_GT(seenProgress, 0);
  EXPECT_FALSE(Form().MigrationRunning());
  EXPECT_TRUE(Form().MigrationDone());

  // The finished page with its designed texts.
  EXPECT_EQ(Form().cxLabelFinishedTitle->text(), "Migration abgeschlossen");
  EXPECT_EQ(Form().cxLabelFinishedText->text().toStdString(), kFinishedText);
  EXPECT_TRUE(Form().ImageFinished->isVisible());
  EXPECT_FALSE(Form().cxButtonBack->isVisible());
  EXPECT_TRUE(Form().cxButtonNext->isEnabled());
  EXPECT_EQ(Form().cxButtonNext->text(), "&Beenden");
  EXPECT_TRUE(WaitUntil([&] { return !Form().Progress->isActive(); }));
  for (int tab = 0; tab < 5; ++tab) {
    ClickTab(tab);
    EXPECT_EQ(Active(), 5) << tab;
  }

  // The log is written when the thread is gone; the link opens it.
  const std::string log = LogOf(Form());
  EXPECT_NE(log.find("Begin migration process"), std::string::npos);
  EXPECT_EQ(log.find("Exception: "), std::string::npos);
  QTest::mouseClick(Form().cxLabelShowLogFile, Qt::LeftButton);
  EXPECT_EQ(opened_, std::vector<std::string>{appFolder_.Path() + "LogFile.txt"});
  // The page names the file under the link.
  EXPECT_TRUE(WaitUntil([&] { return !Form().cxLabelLogFilePath->text().isEmpty(); }));
  EXPECT_EQ(Form().cxLabelLogFilePath->text().toStdString(), appFolder_.Path() + "LogFile.txt");

  // What the run created arrived on the server.
  meridan.Stop();
  const auto dump = nlohmann::json::parse(ReadFileToString(DumpFile()));
  EXPECT_FALSE(dump["libraries"]["Users"].empty());
  EXPECT_FALSE(dump["libraries"]["Topics"].empty());

  // "Beenden" closes the program.
  ClickNext();
  EXPECT_FALSE(Form().isVisible());
}

TEST_F(MigrationTest, CancelStopsTheRunAndTheFinishedPageSaysSo) {
  TMeridanSimProcess& meridan = StartMeridan({"--delay", "150"});
  ReachProgressPage(meridan);
  ClickNext();
  ASSERT_TRUE(Form().MigrationRunning());
  ASSERT_TRUE(
      WaitUntil([&] { return Form().cxLabelProgressStatus->text().contains("Benutzer \""); },
                std::chrono::seconds(60)));
  ExpectLocked(*this, Form());
  QTest::mouseClick(Form().cxButtonCancel, Qt::LeftButton);
  EXPECT_TRUE(Form().isVisible());
  ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(60)));
  EXPECT_EQ(Form().cxLabelFinishedTitle->text(), "Migration abgebrochen");
  EXPECT_TRUE(Form().cxLabelFinishedText->text().startsWith(
      QString::fromUtf8("Die Migration wurde auf Ihren Wunsch angehalten")));
  EXPECT_FALSE(Form().ImageFinished->isVisible());
  // How far it came: the user phase and nothing after it.
  ASSERT_EQ(Form().VelPhaseTable->Phases().size(), 1u);
  EXPECT_EQ(Form().VelPhaseTable->Phases()[0].Name, "user account");
  EXPECT_GT(Form().VelPhaseTable->Phases()[0].Succeeded, 0);
  const std::string log = LogOf(Form());
  EXPECT_NE(log.find("End user account migration process"), std::string::npos);
  EXPECT_EQ(log.find("Begin label migration process"), std::string::npos);
  EXPECT_EQ(log.find("Exception: "), std::string::npos);
}

// The options page decides what the run does.
TEST_F(MigrationTest, OptionsReachTheRun) {
  TMeridanSimProcess& meridan = StartMeridan();
  PassSource();
  PassTarget(meridan);
  ClickNext();
  ASSERT_EQ(Active(), 3);
  Form().cxRadioGroupLabels->SetItemIndex(1);
  Form().cxCheckBoxOptionSignatures->setChecked(false);
  Form().cxCheckBoxOptionTextBlocks->setChecked(false);
  Form().cxCheckBoxOptionAccounts->setChecked(false);
  // The options took the target pass away: test again.
  ClickBack();
  RunTest(Form().cxButtonMNLoginCheckConnection);
  ClickNext();
  ClickNext();
  ASSERT_EQ(Active(), 4);
  ClickNext();
  ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
  ASSERT_FALSE(LogOf(Form()).empty());
  meridan.Stop();
  const auto libraries = nlohmann::json::parse(ReadFileToString(DumpFile()))["libraries"];
  const auto count = [&](const char* library) {
    return libraries.contains(library) ? libraries[library].size() : 0u;
  };
  EXPECT_GT(count("Users"), 0u);
  EXPECT_GT(count("Groups"), 1u);
  EXPECT_EQ(count("Topics"), 0u);
  EXPECT_EQ(count("Signatures"), 0u);
  EXPECT_EQ(count("TextBlocks"), 0u);
  EXPECT_EQ(count("Pop3Accounts"), 0u);
  EXPECT_EQ(count("SmtpAccounts"), 0u);
}

TEST_F(MigrationTest, FailedRunShowsTheErrorAndTheFinishedPageSaysSo) {
  TMeridanSimProcess& meridan =
      StartMeridan({"--fail-method", "^RpcGroups\\.New$", "--fail-message", "No groups"});
  ReachProgressPage(meridan);
  BoxAnswers boxes({0});
  ClickNext();
  ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
  ASSERT_EQ(boxes.Count(), 1u);
  const ShownBox& box = boxes.Shown()[0];
  EXPECT_EQ(box.Kind, dkError);
  EXPECT_EQ(box.Title, "Fehler bei der Migration");
  EXPECT_EQ(box.Message,
            "Die Migration von ZRK Tickora zu MERIDAN ist fehlgeschlagen. Wenden Sie sich bitte an "
            "Ihren Administrator oder den Support um weitere Unterst\xFCtzung zu erhalten.");
  EXPECT_EQ(box.DetailsCaption, "Original Fehlermeldung");
  EXPECT_EQ(box.Details, "No groups");
  EXPECT_EQ(box.Buttons, std::vector<QString>{"&OK"});
  EXPECT_EQ(box.DefaultButton, -1);

  EXPECT_EQ(Form().cxLabelFinishedTitle->text(), "Fehler bei der Migration");
  // What came before the error is kept in the journal: starting again continues.
  EXPECT_EQ(
      Form().cxLabelFinishedText->text().toStdString(),
      "Die Migration ist fehlgeschlagen: No groups\r\nDer Stand ist gespeichert: Wenn Sie den "
      "Converter erneut mit denselben Servern starten, setzt er die Migration fort und "
      "\xC3\xBC"
      "bernimmt nur, was noch fehlt.");
  EXPECT_FALSE(Form().ImageFinished->isVisible());
  EXPECT_FALSE(Form().cxButtonBack->isVisible());
  EXPECT_EQ(Form().cxButtonNext->text(), "&Beenden");
  EXPECT_NE(LogOf(Form()).find("Exception: No groups"), std::string::npos);
  // The program stays usable for the log.
  QTest::mouseClick(Form().cxLabelShowLogFile, Qt::LeftButton);
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(MigrationTest, NoLogFileNoOpening) {
  TMeridanSimProcess& meridan = StartMeridan();
  ReachProgressPage(meridan);
  ClickNext();
  ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
  ASSERT_FALSE(LogOf(Form()).empty());
  std::filesystem::remove(appFolder_.File("LogFile.txt"));
  QTest::mouseClick(Form().cxLabelShowLogFile, Qt::LeftButton);
  EXPECT_TRUE(opened_.empty());
}

// A program folder that cannot take the log: the link opens the copy in the user's data folder.
TEST_F(MigrationTest, LinkOpensTheLogWhereItWasWritten) {
  TempFolder data;
  std::optional<TScopedEnv> dataHome(std::in_place, "XDG_DATA_HOME", data.Path().c_str());
  // A folder in the log file's place makes writing it fail.
  std::filesystem::create_directory(appFolder_.File("LogFile.txt"));
  TMeridanSimProcess& meridan = StartMeridan();
  ReachProgressPage(meridan);
  ClickNext();
  ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
  const std::string log = LogOf(Form());
  dataHome.reset();
  EXPECT_NE(log.find("Begin migration process"), std::string::npos);
  const std::string fallback = data.Path() + "tickora-converter/LogFile.txt";
  QTest::mouseClick(Form().cxLabelShowLogFile, Qt::LeftButton);
  EXPECT_EQ(opened_, std::vector<std::string>{fallback});
  EXPECT_TRUE(WaitUntil([&] { return !Form().cxLabelLogFilePath->text().isEmpty(); }));
  EXPECT_EQ(Form().cxLabelLogFilePath->text().toStdString(), fallback);
}

}  // namespace

#endif
