// The two connection tests through the window, against the simulators: results, passed marks
// and how edits, page changes and options take them away again.
#include "wizard_servers.h"

#ifdef TICKORA_WIZARD_SERVERS

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "rpc/client/vel_rpcclientmanager.h"

namespace {

using ConnectionTest = ServerWizardTest;

TEST_F(ConnectionTest, SourceTestPassesOrShowsTheError) {
  struct Case {
    const char* Password;
    bool Passes;
  };
  ClickNext();
  for (const Case c : {Case{"wrong", false}, Case{kDbPassword, true}}) {
    FillSource(sqlSim_->Port(), c.Password);
    BoxAnswers boxes({0});
    QTest::mouseClick(Form().cxButtonZRKLoginCheckConnection, Qt::LeftButton);
    // Busy until the result is back: nothing to edit or click but Cancel, no closing.
    EXPECT_TRUE(Form().TestRunning());
    EXPECT_FALSE(Form().VelPageControl->tabBar()->isEnabled());
    EXPECT_FALSE(Form().cxTSZRKLogin->isEnabled());
    EXPECT_FALSE(Form().cxEditZRKLoginPassword->isEnabled());
    EXPECT_FALSE(Form().cxButtonNext->isEnabled());
    EXPECT_FALSE(Form().cxButtonBack->isEnabled());
    EXPECT_FALSE(Form().cxComboBoxLanguages->isEnabled());
    EXPECT_FALSE(Form().cxButtonZRKLoginCheckConnection->isEnabled());
    EXPECT_TRUE(Form().cxButtonCancel->isEnabled());
    Form().close();
    EXPECT_TRUE(Form().isVisible());

    ASSERT_TRUE(WaitUntil([&] { return boxes.Count() == 1 && !Form().TestRunning(); }));
    const ShownBox& box = boxes.Shown()[0];
    EXPECT_EQ(box.Buttons, std::vector<QString>{"&OK"});
    if (c.Passes) {
      EXPECT_EQ(box.Kind, dkInformation);
      EXPECT_EQ(box.Title, "Testen der Datenbankverbindung");
      EXPECT_EQ(box.Message,
                "Die Verbindung zum Datenbankserver wurde erfolgreich getestet. Das Tickora "
                "umfasst " +
                    std::to_string(kTickets) + " Tickets.");
    } else {
      EXPECT_EQ(box.Kind, dkError);
      EXPECT_EQ(box.Title, "Fehler beim Testen der Datenbankverbindung");
      EXPECT_FALSE(box.Message.empty());
    }
    EXPECT_EQ(Form().ZRKLoginChecked(), c.Passes);
    EXPECT_TRUE(Form().VelPageControl->tabBar()->isEnabled());
    EXPECT_TRUE(Form().cxEditZRKLoginPassword->isEnabled());
    EXPECT_TRUE(Form().cxButtonNext->isEnabled());
    EXPECT_TRUE(Form().cxButtonBack->isEnabled());
    EXPECT_TRUE(Form().cxButtonZRKLoginCheckConnection->isEnabled());
    // The focus is back on the button that started the test, not on Cancel.
    EXPECT_EQ(Form().focusWidget(), Form().cxButtonZRKLoginCheckConnection);
  }
  ClickNext();
  EXPECT_EQ(Active(), 2);
}

TEST_F(ConnectionTest, UnsupportedSourceVersionIsReportedNotPassed) {
  tickora::test::TempFolder folder("wizard_old_db");
  tickora::test::RunSampleDb(
      ZRK_SAMPLE_DB_PATH, {"--out", folder.File("old.db"), "--tickets", "1", "--version", "1.7"});
  tickora::test::ChildProcess oldSim({ZRK_SQLSERVER_SIM_PATH, "--db", folder.File("old.db"),
                                      "--port", "0", "--user", kDbUser, "--password", kDbPassword});
  ClickNext();
  FillSource(oldSim.Port(), kDbPassword);
  const ShownBox box = RunTest(Form().cxButtonZRKLoginCheckConnection);
  EXPECT_EQ(box.Kind, dkInformation);
  EXPECT_EQ(box.Title, "Fehler beim Testen der Datenbankverbindung");
  EXPECT_EQ(box.Message,
            "Die Datenbankversion ist nicht kompatibel. Bitte ZRK vor der Migration auf Version "
            "1.8, 1.9 oder 1.10 aktualisieren.");
  EXPECT_FALSE(Form().ZRKLoginChecked());
}

// "Jetzt testen" in the missing-test box runs the test; the page stays.
TEST_F(ConnectionTest, TestNowFromTheMissingTestBox) {
  ClickNext();
  FillSource(sqlSim_->Port(), kDbPassword);
  BoxAnswers boxes({1, 0});
  ClickNext();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(Active(), 1);
  ASSERT_TRUE(WaitUntil([&] { return boxes.Count() == 2 && !Form().TestRunning(); }));
  EXPECT_EQ(boxes.Shown()[1].Title, "Testen der Datenbankverbindung");
  EXPECT_TRUE(Form().ZRKLoginChecked());
  EXPECT_EQ(Active(), 1);
  ClickNext();
  EXPECT_EQ(Active(), 2);
}

// Enter presses the focused button; anywhere else it is Next. The missing-test box leaves the
// focus on the test button, so Enter then runs the test instead of showing the box again.
TEST_F(ConnectionTest, EnterPressesTheFocusedButtonElseNext) {
  // As the desktop does when a box closes, the window gets the keyboard back (the offscreen
  // platform leaves no window active).
  const auto activate = [&] {
    Form().activateWindow();
    return QTest::qWaitForWindowActive(&Form());
  };
  ClickNext();
  FillSource(sqlSim_->Port(), kDbPassword);
  {
    BoxAnswers boxes({0, 0});
    ClickNext();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Title, "Testen der MS-SQL Datenbankverbindung");
    ASSERT_TRUE(activate());
    ASSERT_TRUE(Form().cxButtonZRKLoginCheckConnection->hasFocus());
    QTest::keyClick(Form().cxButtonZRKLoginCheckConnection, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return boxes.Count() == 2 && !Form().TestRunning(); }));
    EXPECT_EQ(boxes.Shown()[1].Title, "Testen der Datenbankverbindung");
  }
  ASSERT_TRUE(Form().ZRKLoginChecked());
  EXPECT_EQ(Active(), 1);
  ASSERT_TRUE(activate());
  EXPECT_TRUE(Form().cxButtonZRKLoginCheckConnection->hasFocus());

  // In a text field Enter is Next; on the focused Back button it goes back.
  struct Case {
    QWidget* Focus;
    Qt::Key Key;
    int Page;
  };
  for (const Case c : {Case{Form().cxEditZRKLoginDatabase, Qt::Key_Return, 2},
                       Case{Form().cxButtonBack, Qt::Key_Enter, 1}}) {
    c.Focus->setFocus();
    ASSERT_TRUE(c.Focus->hasFocus()) << c.Focus->objectName().toStdString();
    QTest::keyClick(c.Focus, c.Key);
    EXPECT_EQ(Active(), c.Page) << c.Focus->objectName().toStdString();
  }
}

TEST_F(ConnectionTest, SourcePassLostOnEditsAndOnReturning) {
  PassSource();
  Form().cxEditZRKLoginPort->setValue(Form().cxEditZRKLoginPort->value());  // no change
  EXPECT_TRUE(Form().ZRKLoginChecked());
  Form().cxEditZRKLoginPort->setValue(1);
  EXPECT_FALSE(Form().ZRKLoginChecked());
  // The port and the database do not decide about the button.
  EXPECT_TRUE(Form().cxButtonZRKLoginCheckConnection->isEnabled());
  Form().cxEditZRKLoginPort->setValue(sqlSim_->Port());
  RunTest(Form().cxButtonZRKLoginCheckConnection);
  SetText(Form().cxEditZRKLoginDatabase, "zarkbase2");
  EXPECT_FALSE(Form().ZRKLoginChecked());
  SetText(Form().cxEditZRKLoginDatabase, "zarkbase");
  RunTest(Form().cxButtonZRKLoginCheckConnection);
  ASSERT_TRUE(Form().ZRKLoginChecked());

  // Forward to the target page and back: the source page must be tested again.
  ClickNext();
  ASSERT_EQ(Active(), 2);
  ClickBack();
  ASSERT_EQ(Active(), 1);
  EXPECT_FALSE(Form().ZRKLoginChecked());
  {
    BoxAnswers boxes({0});
    ClickNext();
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(Active(), 1);
  }
  // The target tab was reached before: selectable, but only through a passed test.
  {
    BoxAnswers boxes({0});
    ClickTab(2);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(Active(), 1);
  }
}

TEST_F(ConnectionTest, TargetTestConfiguresTheClientManager) {
  TMeridanSimProcess& meridan = StartMeridan();
  PassSource();
  ClickNext();
  ASSERT_EQ(Active(), 2);
  ASSERT_TRUE(Form().cxCheckBoxMNLoginUseEncryption->isChecked());
  EXPECT_FALSE(Form().cxButtonMNLoginCheckConnection->isEnabled());

  FillTarget(meridan.Port(), "wrong");
  ShownBox box = RunTest(Form().cxButtonMNLoginCheckConnection);
  EXPECT_EQ(box.Kind, dkError);
  EXPECT_EQ(box.Title, "Fehler beim Testen der Serververbindung");
  EXPECT_FALSE(box.Message.empty());
  EXPECT_FALSE(Form().MNLoginChecked());
  // A failed test leaves the failing settings in the manager.
  EXPECT_EQ(RpcClientManager.Password, "wrong");
  const std::string failedName = RpcClientManager.Username;
  {
    BoxAnswers boxes({0});
    ClickNext();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Title, "Testen der MERIDAN Serververbindung");
    EXPECT_EQ(boxes.Shown()[0].Message,
              "Sie m\xFCssen die MERIDAN Serververbindung testen, um die Migration fortsetzen zu "
              "k\xF6nnen.");
    EXPECT_EQ(boxes.Shown()[0].Buttons, (std::vector<QString>{"OK", "Jetzt testen"}));
    EXPECT_EQ(Active(), 2);
  }

  SetText(Form().cxEditMNLoginPassword, kMnPassword);
  box = RunTest(Form().cxButtonMNLoginCheckConnection);
  EXPECT_EQ(box.Kind, dkInformation);
  EXPECT_EQ(box.Title, "Testen der Serververbindung");
  // The certificate follows the result (see TargetTestShowsTheCertificateAndTakesThePin).
  EXPECT_EQ(box.Message.rfind("Die Verbindung zum Server wurde erfolgreich getestet.\r\n\r\n"
                              "Zertifikat: CN=localhost",
                              0),
            0u)
      << box.Message;
  EXPECT_TRUE(Form().MNLoginChecked());
  EXPECT_EQ(RpcClientManager.Protocol(), TVelRpcClientManager::protRpcp);
  EXPECT_EQ(RpcClientManager.Host, "127.0.0.1");
  EXPECT_EQ(RpcClientManager.Port, meridan.Port());
  EXPECT_TRUE(RpcClientManager.RpcpUseTls);
  EXPECT_TRUE(RpcClientManager.Authenticate);
  EXPECT_TRUE(std::regex_match(RpcClientManager.Username, std::regex("[0-9A-F]{32}-admin")))
      << RpcClientManager.Username;
  EXPECT_NE(RpcClientManager.Username, failedName);
  EXPECT_EQ(RpcClientManager.Password, kMnPassword);
  EXPECT_EQ(RpcClientManager.ConnectTimeout, 10000);
  EXPECT_EQ(RpcClientManager.ReadTimeout, 30000);
  EXPECT_EQ(RpcClientManager.MaxClients, 4);
  EXPECT_FALSE(RpcClientManager.Compression);
  EXPECT_EQ(RpcClientManager.DataDirectory, data_->TempPath());
  EXPECT_EQ(RpcClientManager.ActiveCount(), 0);
  ClickNext();
  EXPECT_EQ(Active(), 3);
}

// The result shows what the server presented and how to pin it in the settings file; once
// pinned, the test confirms it, and a pin that does not match fails the test before the server
// saw a request.
TEST_F(ConnectionTest, TargetTestShowsTheCertificateAndTakesThePin) {
  TMeridanSimProcess& meridan = StartMeridan();
  tickora::test::TempFolder config("wizard_trust");
  const std::string settings = config.File("tickora-converter/trust.conf");
  std::filesystem::create_directories(config.File("tickora-converter"));
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string old = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  PassSource();
  ClickNext();
  FillTarget(meridan.Port(), kMnPassword);

  ShownBox box = RunTest(Form().cxButtonMNLoginCheckConnection);
  EXPECT_EQ(box.Kind, dkInformation);
  std::smatch found;
  ASSERT_TRUE(std::regex_search(box.Message, found,
                                std::regex("\r\nSHA-256-Fingerabdruck: ((?:[0-9A-F]{2}:){31}"
                                           "[0-9A-F]{2})\r\n\r\n")))
      << box.Message;
  const std::string print = found[1];
  EXPECT_NE(box.Message.find("Achtung: Das Zertifikat wurde nicht gepr\xFC"
                             "ft. Um den Server "
                             "festzulegen, die Zeile \"fingerprint=" +
                             print + "\" in die Datei \"" + settings + "\" eintragen."),
            std::string::npos)
      << box.Message;
  EXPECT_TRUE(Form().MNLoginChecked());

  std::ofstream(settings) << "fingerprint=" << print << "\n";
  box = RunTest(Form().cxButtonMNLoginCheckConnection);
  EXPECT_EQ(box.Kind, dkInformation);
  EXPECT_NE(box.Message.find("\r\nDas Zertifikat entspricht dem festgelegten Fingerabdruck."),
            std::string::npos)
      << box.Message;
  EXPECT_EQ(box.Message.find("Achtung"), std::string::npos);
  EXPECT_EQ(RpcClientManager.Trust, TVelTlsTrust::Pinned(print));
  EXPECT_TRUE(Form().MNLoginChecked());

  const std::string other(64, 'A');
  std::ofstream(settings) << "fingerprint=" << other << "\n";
  box = RunTest(Form().cxButtonMNLoginCheckConnection);
  EXPECT_EQ(box.Kind, dkError);
  EXPECT_NE(box.Message.find("presented SHA-256 " + print), std::string::npos) << box.Message;
  EXPECT_NE(box.Message.find("expected SHA-256 " + TVelTlsTrust::Pinned(other).Fingerprint),
            std::string::npos)
      << box.Message;
  EXPECT_FALSE(Form().MNLoginChecked());
  if (saved)
    ::setenv("XDG_CONFIG_HOME", old.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  // Only the two passed tests reached the server.
  meridan.Stop();
  EXPECT_EQ(nlohmann::json::parse(tickora::test::ReadFile(DumpFile()))["requests"], 2);
}

// Every target field, the encryption box and the four options take the target pass away.
TEST_F(ConnectionTest, TargetPassLostOnEditsAndOptions) {
  TMeridanSimProcess& meridan = StartMeridan();
  PassSource();
  PassTarget(meridan);
  const std::vector<std::function<void()>> edits{
      [&] { Form().cxCheckBoxMNLoginUseEncryption->toggle(); },
      [&] { Form().cxEditMNLoginPort->setValue(Form().cxEditMNLoginPort->value() + 1); },
      [&] { SetText(Form().cxEditMNLoginUsername, "other"); },
      [&] { SetText(Form().cxEditMNLoginHost, "localhost"); },
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    FillTarget(meridan.Port(), kMnPassword);
    RunTest(Form().cxButtonMNLoginCheckConnection);
    ASSERT_TRUE(Form().MNLoginChecked()) << i;
    edits[i]();
    EXPECT_FALSE(Form().MNLoginChecked()) << i;
  }
  Form().cxCheckBoxMNLoginUseEncryption->setChecked(true);
  FillTarget(meridan.Port(), kMnPassword);
  RunTest(Form().cxButtonMNLoginCheckConnection);
  ClickNext();
  ASSERT_EQ(Active(), 3);
  for (QCheckBox* option : {Form().cxCheckBoxOptionsUsers, Form().cxCheckBoxOptionSignatures,
                            Form().cxCheckBoxOptionTextBlocks, Form().cxCheckBoxOptionAccounts}) {
    ClickBack();
    ASSERT_EQ(Active(), 2);
    RunTest(Form().cxButtonMNLoginCheckConnection);
    ClickNext();
    ASSERT_EQ(Active(), 3);
    ASSERT_TRUE(Form().MNLoginChecked());
    option->toggle();
    EXPECT_FALSE(Form().MNLoginChecked()) << option->objectName().toStdString();
  }
  // The radio group has no say.
  ClickBack();
  RunTest(Form().cxButtonMNLoginCheckConnection);
  ClickNext();
  Form().cxRadioGroupLabels->SetItemIndex(1);
  EXPECT_TRUE(Form().MNLoginChecked());
  // Back on the target page and forward again: the test is demanded again.
  ClickBack();
  ASSERT_EQ(Active(), 2);
  BoxAnswers boxes({0});
  ClickNext();
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(Active(), 2);
}

}  // namespace

#endif
