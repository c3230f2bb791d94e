// The whole wizard in each shipped language, page by page, against the simulators: the operator
// picks the language, enters both credentials, tests them, keeps the options and runs the
// migration to the finished page. Every page must show the chosen language's texts, and the
// migration's status texts must follow it too. A run stopped with Cancel and a run that fails end
// on their own finished pages. With TICKORA_SCREENSHOT_DIR set, each page is saved there as
// <locale>-<n>-<page>.png (scripts/screenshots runs it under Xvfb).
#if defined(MERIDAN_SIM_PATH) && defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

#include <QDir>
#include <QPixmap>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "localisation/vel_inifile.h"
#include "localisation/vel_lang.h"
#include "support/child_process.h"
#include "support/meridan_sim_process.h"
#include "support/source_fixture.h"
#include "wizard/vel_phasetable.h"
#include "wizard/wizard_fixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kShippedDir = fs::path(TICKORA_SOURCE_DIR) / "Languages";
const char* const kDbUser = "sa";
const char* const kDbPassword = "zrk-secret";
const char* const kMnUser = "admin";
const char* const kMnPassword = "secret";

struct Tour {
  const char* Locale;
  const char* File;
};

const Tour kTours[] = {
    {"de_DE", "TickoraConverter_de.mnLang"},
    {"en_GB", "TickoraConverter_en.mnLang"},
};

class WizardTour : public ::testing::TestWithParam<Tour> {
 protected:
  void SetUp() override {
    tickora::test::RunSampleDb(ZRK_SAMPLE_DB_PATH,
                               {"--out", work_.File("zrk.db"), "--tickets", "4"});
    sqlSim_ = std::make_unique<tickora::test::ChildProcess>(
        std::vector<std::string>{ZRK_SQLSERVER_SIM_PATH, "--db", work_.File("zrk.db"), "--port",
                                 "0", "--user", kDbUser, "--password", kDbPassword});
    mnSim_ = std::make_unique<TMeridanSimProcess>(
        MERIDAN_SIM_PATH,
        std::vector<std::string>{"--user", kMnUser, "--password", kMnPassword, "--delay", "40"});

    fs::create_directories(fs::path(app_.Path()) / "Languages");
    for (const Tour& tour : kTours) {
      fs::copy_file(kShippedDir / tour.File, fs::path(app_.Path()) / "Languages" / tour.File);
    }
    data_ = std::make_unique<TVelData>(app_.Path());
    form_ = std::make_unique<TVelConverter>(*data_);
    form_->OpenFile = [](const std::string&) { return true; };
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    WaitUntil([this] { return !form_->TestRunning() && !form_->MigrationRunning(); });
    form_.reset();
    data_.reset();
  }

  // The file's text for a key of a section.
  std::string FileText(const char* section, const std::string& key) {
    TVelLangIniFile ini((kShippedDir / GetParam().File).string());
    return ini.ReadString(section, key, "");
  }
  QString Designed(const std::string& path) {
    return ToQString(FileText("ClassProperties", "TVelConverter." + path));
  }

  // Saves the window as it is now when screenshots are wanted; the grab itself must work.
  void Shot(int number, const char* name) {
    QCoreApplication::processEvents();
    const QPixmap shot = form_->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), form_->size());
    const QString folder = qEnvironmentVariable("TICKORA_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    const QString file = QStringLiteral("%1/%2-%3-%4.png")
                             .arg(folder, QString::fromLatin1(GetParam().Locale))
                             .arg(number)
                             .arg(QString::fromLatin1(name));
    EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();
  }

  QWidget* Page() const { return form_->VelPageControl->currentWidget(); }
  void ClickNext() { QTest::mouseClick(form_->cxButtonNext, Qt::LeftButton); }

  // The operator picks the tour's language in the chooser.
  void ChooseLanguage() {
    TVelImageComboBox& chooser = *form_->cxComboBoxLanguages;
    const QString file = QString::fromLocal8Bit(app_.Path() + "Languages/" + GetParam().File);
    if (chooser.Value() != file) {
      chooser.setFocus();
      QTest::keyClick(&chooser, Qt::Key_Down);
    }
    ASSERT_EQ(chooser.Value(), file);
    ASSERT_EQ(VelLang()->Global().Locale, GetParam().Locale);
  }
  void FillSource() {
    form_->cxEditZRKLoginHost->setText(QStringLiteral("127.0.0.1"));
    form_->cxEditZRKLoginPort->setValue(sqlSim_->Port());
    form_->cxEditZRKLoginUsername->setText(QString::fromLatin1(kDbUser));
    form_->cxEditZRKLoginPassword->setText(QString::fromLatin1(kDbPassword));
  }
  void FillTarget() {
    form_->cxEditMNLoginHost->setText(QStringLiteral("127.0.0.1"));
    form_->cxEditMNLoginPort->setValue(mnSim_->Port());
    form_->cxEditMNLoginUsername->setText(QString::fromLatin1(kMnUser));
    form_->cxEditMNLoginPassword->setText(QString::fromLatin1(kMnPassword));
  }
  // Clicks the page's test button; returns the box that reports the result.
  ShownBox RunTest(QPushButton* button) {
    BoxAnswers answers({0});
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return answers.AllAnswered() && !form_->TestRunning(); }));
    EXPECT_EQ(answers.Count(), 1u);
    return answers.Count() == 1 ? answers.Shown()[0] : ShownBox{};
  }
  // From the welcome page through both tests to the progress page, without pictures.
  void ReachProgressPage() {
    ChooseLanguage();
    ClickNext();
    FillSource();
    RunTest(form_->cxButtonZRKLoginCheckConnection);
    ClickNext();
    FillTarget();
    RunTest(form_->cxButtonMNLoginCheckConnection);
    ClickNext();
    ClickNext();
    ASSERT_EQ(Page(), form_->cxTSProgress);
  }
  // Waits until the run shows a status beyond its first one (false if it ended before).
  bool RunShowsAPhase() {
    const QString initializing = ToQString(FileText("Strings", "TVelConverter.Initializing"));
    EXPECT_TRUE(WaitUntil([&] {
      const QString shown = form_->cxLabelProgressStatus->text();
      return (!shown.isEmpty() && shown != initializing) || Page() != form_->cxTSProgress;
    }));
    return Page() == form_->cxTSProgress;
  }

  tickora::test::TempFolder work_{"wizard_tour"};
  TempFolder app_;
  std::unique_ptr<tickora::test::ChildProcess> sqlSim_;
  std::unique_ptr<TMeridanSimProcess> mnSim_;
  std::unique_ptr<TVelData> data_;
  std::unique_ptr<TVelConverter> form_;
};

TEST_P(WizardTour, EveryPageInTheChosenLanguage) {
  const Tour& tour = GetParam();
  ChooseLanguage();

  ASSERT_EQ(Page(), form_->cxTSWelcome);
  EXPECT_EQ(form_->cxLabelWelcomeTitle->text(), Designed("cxLabelWelcomeTitle.Caption"));
  Shot(1, "welcome");

  ClickNext();
  ASSERT_EQ(Page(), form_->cxTSZRKLogin);
  FillSource();
  EXPECT_EQ(form_->cxLabelZRKLoginHost->text(), Designed("cxLabelZRKLoginHost.Caption"));
  Shot(2, "source-credentials");
  EXPECT_EQ(RunTest(form_->cxButtonZRKLoginCheckConnection).Title,
            FileText("Strings", "TVelConverter.ZRKLoginOkTitle"));
  ASSERT_TRUE(form_->ZRKLoginChecked());

  ClickNext();
  ASSERT_EQ(Page(), form_->cxTSMNLogin);
  FillTarget();
  EXPECT_EQ(form_->cxCheckBoxMNLoginUseEncryption->text(),
            Designed("cxCheckBoxMNLoginUseEncryption.Caption"));
  Shot(3, "target-credentials");
  // The result, then the certificate.
  EXPECT_EQ(RunTest(form_->cxButtonMNLoginCheckConnection)
                .Message.rfind(FileText("Strings", "TVelConverter.MNLoginOkText") + "\r\n\r\n", 0),
            0u);
  ASSERT_TRUE(form_->MNLoginChecked());

  ClickNext();
  ASSERT_EQ(Page(), form_->cxTSOptions);
  EXPECT_EQ(form_->cxRadioGroupLabels->Button(0)->text(),
            Designed("cxRadioGroupLabels.Properties.Items[0].Caption"));
  Shot(4, "options");

  ClickNext();
  ASSERT_EQ(Page(), form_->cxTSProgress);
  Shot(5, "migration");

  ClickNext();  // starts the run; the window moves on by itself when it ends
  // Every answer of the server is slowed down, so the run shows its progress for a while.
  const bool running = RunShowsAPhase();
  const std::string status = FromQString(form_->cxLabelProgressStatus->text());
  if (running) Shot(6, "migration-running");
  ASSERT_TRUE(WaitUntil([&] { return Page() == form_->cxTSFinished; }, std::chrono::minutes(2)));
  EXPECT_EQ(form_->cxLabelFinishedTitle->text(), Designed("cxLabelFinishedTitle.Caption"));
  EXPECT_EQ(form_->cxButtonNext->text(), ToQString(FileText("Strings", "TVelConverter.Close")));
  // The run's status is one of the chosen language's texts (filled in where it has a
  // placeholder).
  TVelLangIniFile ini((kShippedDir / tour.File).string());
  bool fromLanguage = false;
  for (const TVelIniItem& item : *ini.FindSection("Strings")) {
    const std::string fixed = item.Value.substr(0, item.Value.find('%'));
    fromLanguage |= status == item.Value || (fixed.size() > 3 && fixed.size() < item.Value.size() &&
                                             status.starts_with(fixed));
  }
  EXPECT_TRUE(fromLanguage) << status;
  Shot(7, "finished");
}

// Cancel during the run: the finished page says that the run was stopped and how far it came.
TEST_P(WizardTour, StoppedRun) {
  ReachProgressPage();
  ClickNext();
  ASSERT_TRUE(RunShowsAPhase()) << "the run ended before it could be stopped";
  QTest::mouseClick(form_->cxButtonCancel, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return Page() == form_->cxTSFinished; }, std::chrono::minutes(2)));
  EXPECT_EQ(form_->cxLabelFinishedTitle->text(),
            ToQString(FileText("Strings", "TVelConverter.StoppedTitle")));
  EXPECT_TRUE(form_->VelPhaseTable->isVisible());
  Shot(8, "stopped");
}

// A run that the server ends with an error: the box, then the finished page with the error.
TEST_P(WizardTour, FailedRun) {
  mnSim_ = std::make_unique<TMeridanSimProcess>(
      MERIDAN_SIM_PATH,
      std::vector<std::string>{"--user", kMnUser, "--password", kMnPassword, "--fail-method",
                               "^RpcGroups\\.New$", "--fail-message",
                               "Access denied: the user may not create groups"});
  ReachProgressPage();
  BoxAnswers answers({0});
  ClickNext();
  ASSERT_TRUE(WaitUntil([&] { return Page() == form_->cxTSFinished; }, std::chrono::minutes(2)));
  ASSERT_EQ(answers.Count(), 1u);
  EXPECT_EQ(answers.Shown()[0].Title, FileText("Strings", "TVelConverter.ExceptionTitle"));
  EXPECT_EQ(form_->cxLabelFinishedTitle->text(),
            ToQString(FileText("Strings", "TVelConverter.ExceptionTitle")));
  EXPECT_FALSE(form_->ImageFinished->isVisible());
  Shot(9, "failed");
}

INSTANTIATE_TEST_SUITE_P(Languages, WizardTour, ::testing::ValuesIn(kTours),
                         [](const auto& info) { return std::string(info.param.Locale); });

}  // namespace

#endif
