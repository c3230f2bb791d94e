// The wizard installed as <prefix>/bin/tickora-converter: language files and skin come from
// <prefix>/share/tickora-converter/, the log goes to the user's data folder and the finished page
// says so. The build-folder layout is what every other wizard test runs on.
#include <filesystem>
#include <optional>

#include "localisation/vel_lang.h"
#include "support/scoped_env.h"
#include "text/vel_utils.h"
#include "ui/vel_vclutils.h"
#include "wizard_fixture.h"
#include "wizard_servers.h"

namespace {

constexpr const char* kShared = "usr/share/tickora-converter/";

// The layout of an installation inside the test's folder.
template <class Base>
class Installed : public Base {
 protected:
  // Runs from SetUp before the data module exists, so XDG_DATA_HOME is redirected and the bin and
  // share folders are in place before it looks for its data and log folders.
  void PrepareAppFolder() override {
    dataHome_.emplace("XDG_DATA_HOME", this->appFolder_.File("home-data"));
    std::filesystem::create_directories(this->appFolder_.File("usr/bin"));
    std::filesystem::create_directories(this->appFolder_.File(std::string(kShared) + "Languages"));
    std::filesystem::create_directories(this->appFolder_.File(std::string(kShared) + "Skins"));
    // The one caption this file sets lets the test tell from the Next button that the shared
    // folder's language file was loaded.
    this->appFolder_.Write(std::string(kShared) + "Languages/TickoraConverter_de.mnLang",
                           "[Global]\r\nVersion=1.0\r\nLanguage=Deutsch\r\nLocale=de_DE\r\n"
                           "[ClassProperties]\r\n"
                           "TVelConverter.cxButtonNext.Caption=W&eiter (installiert) >\r\n");
    // The skin names the colour #102030; the test expects it back as 0x302010, its bytes in
    // reverse order.
    this->appFolder_.Write(std::string(kShared) + "Skins/MERIDAN.qss",
                           "/* @color MainBackgroundColor #102030 */\n");
  }
  // The trailing slash matches what the data module reports as its program path.
  std::string ProgramPath() const override { return this->appFolder_.File("usr/bin") + "/"; }
  void TearDown() override {
    // Base::TearDown waits for any run and destroys the window and data module while XDG_DATA_HOME
    // still points into the test's folder.
    Base::TearDown();
    dataHome_.reset();
  }

  std::string UserLog() const {
    return this->appFolder_.File("home-data") + "/tickora-converter/LogFile.txt";
  }

  std::optional<TScopedEnv> dataHome_;
};

using InstalledTest = Installed<WizardTest>;

TEST_F(InstalledTest, DataComesFromTheSharedFolder) {
  EXPECT_EQ(data_->AppPath(), appFolder_.File("usr/bin") + "/");
  EXPECT_EQ(data_->DataPath(), appFolder_.File(kShared));
  EXPECT_EQ(VelLang()->FileName(),
            appFolder_.File(std::string(kShared) + "Languages/TickoraConverter_de.mnLang"));
  EXPECT_EQ(Form().cxButtonNext->text(), "W&eiter (installiert) >");
  // The shared folder holds a single language file, so the chooser offers one entry.
  EXPECT_EQ(Form().cxComboBoxLanguages->count(), 1);
  ASSERT_NE(ActiveSkin(), nullptr);
  EXPECT_EQ(GetSkinColor("MainBackgroundColor", clBtnFace), 0x302010u);
  EXPECT_EQ(data_->LogFile(), UserLog());
}

#ifdef TICKORA_WIZARD_SERVERS

using InstalledMigrationTest = Installed<ServerWizardTest>;

TEST_F(InstalledMigrationTest, LogGoesToTheUserDataFolderAndTheFinishedPageSaysSo) {
  TMeridanSimProcess& meridan = StartMeridan();
  ReachProgressPage(meridan);
  ClickNext();
  ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
  // The future becomes ready with the log's path once the run has written its log.
  auto written = Form().LogWritten();
  ASSERT_EQ(written.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(written.get(), UserLog());
  EXPECT_NE(ReadFileToString(UserLog()).find("Begin migration process"), std::string::npos);
  // Nothing is written beside the installed program.
  EXPECT_FALSE(std::filesystem::exists(appFolder_.File("usr/bin/LogFile.txt")));

  ASSERT_TRUE(WaitUntil([&] { return !Form().cxLabelLogFilePath->text().isEmpty(); }));
  EXPECT_EQ(Form().cxLabelLogFilePath->text().toStdString(), UserLog());
  // The fixture's OpenFile hook records the path in opened_ instead of opening the file.
  QTest::mouseClick(Form().cxLabelShowLogFile, Qt::LeftButton);
  EXPECT_EQ(opened_, std::vector<std::string>{UserLog()});
}

#endif

}  // namespace
