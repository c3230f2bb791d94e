// The simulators behind the window: a generated help desk served by zrk-sqlserver-sim (shared by
// a test suite) and a meridan-sim per test, with the steps that bring the window to them.
#pragma once

#if defined(MERIDAN_SIM_PATH) && defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)
#define TICKORA_WIZARD_SERVERS 1

#include <csignal>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/meridan_sim_process.h"
#include "support/source_fixture.h"
#include "wizard_fixture.h"

inline constexpr const char* kDbUser = "sa";
inline constexpr const char* kDbPassword = "zrk-secret";
inline constexpr const char* kMnUser = "admin";
inline constexpr const char* kMnPassword = "secret";
inline constexpr int kTickets = 3;

class ServerWizardTest : public WizardTest {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<tickora::test::TempFolder>("wizard_servers");
    tickora::test::RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", folder_->File("zrk.db"), "--tickets",
                                                    std::to_string(kTickets)});
    sqlSim_ = std::make_unique<tickora::test::ChildProcess>(
        std::vector<std::string>{ZRK_SQLSERVER_SIM_PATH, "--db", folder_->File("zrk.db"), "--port",
                                 "0", "--user", kDbUser, "--password", kDbPassword});
  }
  static void TearDownTestSuite() {
    sqlSim_.reset();
    folder_.reset();
  }

  // A MERIDAN server of the test's own; its snapshot goes to DumpFile() when it stops.
  TMeridanSimProcess& StartMeridan(std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--user", kMnUser, "--password", kMnPassword, "--dump", DumpFile()});
    meridan_ = std::make_unique<TMeridanSimProcess>(MERIDAN_SIM_PATH, args);
    return *meridan_;
  }
  std::string DumpFile() const { return appFolder_.File("dump.json"); }
  // What the test's MERIDAN server holds now (its snapshot, written on SIGUSR1 and renamed into
  // place whole).
  nlohmann::json Snapshot() {
    std::filesystem::remove(DumpFile());
    meridan_->Signal(SIGUSR1);
    if (!WaitUntil([&] { return std::filesystem::exists(DumpFile()); })) {
      ADD_FAILURE() << "no snapshot";
      return {};
    }
    return nlohmann::json::parse(tickora::test::ReadFile(DumpFile()));
  }

  void FillSource(int port, const char* password) {
    SetText(Form().cxEditZRKLoginHost, "127.0.0.1");
    Form().cxEditZRKLoginPort->setValue(port);
    SetText(Form().cxEditZRKLoginDatabase, "zarkbase");
    SetText(Form().cxEditZRKLoginUsername, kDbUser);
    SetText(Form().cxEditZRKLoginPassword, password);
  }
  void FillTarget(int port, const char* password) {
    SetText(Form().cxEditMNLoginHost, "127.0.0.1");
    Form().cxEditMNLoginPort->setValue(port);
    SetText(Form().cxEditMNLoginUsername, kMnUser);
    SetText(Form().cxEditMNLoginPassword, password);
  }

  // Clicks the page's test button and answers the box that reports the result.
  ShownBox RunTest(QPushButton* button) {
    BoxAnswers boxes({0});
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return boxes.Count() == 1 && !Form().TestRunning(); }));
    return boxes.Count() == 1 ? boxes.Shown()[0] : ShownBox{};
  }

  // From the welcome page to the source page with a passed test.
  void PassSource() {
    ClickNext();
    ASSERT_EQ(Active(), 1);
    FillSource(sqlSim_->Port(), kDbPassword);
    RunTest(Form().cxButtonZRKLoginCheckConnection);
    ASSERT_TRUE(Form().ZRKLoginChecked());
  }
  // On to the target page with a passed test against meridan.
  void PassTarget(const TMeridanSimProcess& meridan) {
    ClickNext();
    ASSERT_EQ(Active(), 2);
    FillTarget(meridan.Port(), kMnPassword);
    RunTest(Form().cxButtonMNLoginCheckConnection);
    ASSERT_TRUE(Form().MNLoginChecked());
  }
  // Both tests passed, on the progress page before the start.
  void ReachProgressPage(const TMeridanSimProcess& meridan) {
    PassSource();
    PassTarget(meridan);
    ClickNext();
    ASSERT_EQ(Active(), 3);
    ClickNext();
    ASSERT_EQ(Active(), 4);
  }

  static inline std::unique_ptr<tickora::test::TempFolder> folder_;
  static inline std::unique_ptr<tickora::test::ChildProcess> sqlSim_;
  std::unique_ptr<TMeridanSimProcess> meridan_;
};

#endif
