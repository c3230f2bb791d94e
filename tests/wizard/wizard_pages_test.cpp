// The page rules that need no server: which tab may be selected, the missing-test box, the test
// buttons' enabling, closing.
#include "wizard_fixture.h"

namespace {

using PagesTest = WizardTest;

TEST_F(PagesTest, TabsOnlyOneStepAheadOrAlreadyReached) {
  ClickTab(3);  // options: no step mark, two steps ahead
  EXPECT_EQ(Active(), 0);
  ClickTab(2);
  EXPECT_EQ(Active(), 0);
  EXPECT_EQ(Form().cxTSOptions->ImageIndex(), TVelConverter::smNone);
  ClickTab(1);
  ASSERT_EQ(Active(), 1);
  EXPECT_EQ(Form().cxTSWelcome->ImageIndex(), TVelConverter::smLeft);
  EXPECT_EQ(Form().cxTSZRKLogin->ImageIndex(), TVelConverter::smReached);
  EXPECT_TRUE(Form().cxButtonBack->isVisible());
  // Backward is always allowed, and a reached page may be selected again by its tab.
  ClickBack();
  EXPECT_EQ(Active(), 0);
  EXPECT_FALSE(Form().cxButtonBack->isVisible());
  ClickTab(1);
  EXPECT_EQ(Active(), 1);
  ClickTab(0);
  EXPECT_EQ(Active(), 0);
  // Code goes through the same rule.
  EXPECT_FALSE(Form().VelPageControl->SelectPage(4));
  EXPECT_EQ(Active(), 0);
}

// The source page without a passed test: the box offers the test only while it can run.
TEST_F(PagesTest, MissingTestBoxOffersTheTestOnlyWhenItCanRun) {
  ClickNext();
  ASSERT_EQ(Active(), 1);
  ASSERT_EQ(Form().cxEditZRKLoginHost->text(), "127.0.0.1");
  ASSERT_EQ(Form().cxEditZRKLoginUsername->text(), "sa");
  EXPECT_FALSE(Form().cxButtonZRKLoginCheckConnection->isEnabled());
  {
    BoxAnswers boxes({0});
    ClickNext();
    ASSERT_EQ(boxes.Count(), 1u);
    const ShownBox& box = boxes.Shown()[0];
    EXPECT_EQ(box.Title, "Testen der MS-SQL Datenbankverbindung");
    EXPECT_EQ(box.Message,
              "Sie m\xFCssen die MS-SQL Datenbankverbindung testen, um die Migration fortsetzen "
              "zu k\xF6nnen.");
    EXPECT_EQ(box.Kind, dkInformation);
    EXPECT_EQ(box.Buttons, std::vector<QString>{"OK"});
    EXPECT_EQ(box.DefaultButton, 0);
    EXPECT_EQ(Active(), 1);
    // The disabled test button cannot take the focus, so it stays where the click put it.
    ASSERT_NE(Form().focusWidget(), nullptr);
    EXPECT_EQ(Form().focusWidget()->objectName(), "cxButtonNext");
  }
  SetText(Form().cxEditZRKLoginPassword, "x");
  EXPECT_TRUE(Form().cxButtonZRKLoginCheckConnection->isEnabled());
  {
    BoxAnswers boxes({-1});  // Esc: neither button
    ClickNext();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Buttons, (std::vector<QString>{"OK", "Jetzt testen"}));
    EXPECT_EQ(boxes.Shown()[0].DefaultButton, 0);
    EXPECT_EQ(Active(), 1);
    EXPECT_FALSE(Form().TestRunning());
    EXPECT_EQ(Form().focusWidget(), Form().cxButtonZRKLoginCheckConnection);
  }
}

// Enter on an input is the Next button.
TEST_F(PagesTest, EnterIsTheNextButton) {
  QTest::keyClick(&Form(), Qt::Key_Return);
  ASSERT_EQ(Active(), 1);
  BoxAnswers boxes({0});
  QTest::keyClick(Form().cxEditZRKLoginHost, Qt::Key_Return);
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(Active(), 1);
}

// The test buttons follow host, user name and password; port, database and options do not
// count.
TEST_F(PagesTest, TestButtonsNeedHostUserAndPassword) {
  struct Case {
    const char* Host;
    const char* User;
    const char* Password;
    bool Enabled;
  };
  const std::vector<Case> cases{
      {"h", "u", "p", true}, {"", "u", "p", false}, {"h", "", "p", false},
      {"h", "u", "", false}, {"", "", "", false},   {" ", " ", " ", true},
  };
  ClickNext();
  for (const Case& c : cases) {
    SetText(Form().cxEditZRKLoginHost, c.Host);
    SetText(Form().cxEditZRKLoginUsername, c.User);
    SetText(Form().cxEditZRKLoginPassword, c.Password);
    EXPECT_EQ(Form().cxButtonZRKLoginCheckConnection->isEnabled(), c.Enabled)
        << c.Host << "/" << c.User << "/" << c.Password;
    SetText(Form().cxEditMNLoginHost, c.Host);
    SetText(Form().cxEditMNLoginUsername, c.User);
    SetText(Form().cxEditMNLoginPassword, c.Password);
    EXPECT_EQ(Form().cxButtonMNLoginCheckConnection->isEnabled(), c.Enabled)
        << c.Host << "/" << c.User << "/" << c.Password;
  }
  SetText(Form().cxEditZRKLoginHost, "h");
  SetText(Form().cxEditZRKLoginUsername, "u");
  SetText(Form().cxEditZRKLoginPassword, "");
  Form().cxEditZRKLoginPort->setValue(1);
  SetText(Form().cxEditZRKLoginDatabase, "other");
  EXPECT_FALSE(Form().cxButtonZRKLoginCheckConnection->isEnabled());
}

TEST_F(PagesTest, CancelAndTheCloseBoxCloseTheIdleWindow) {
  Form().close();
  EXPECT_FALSE(Form().isVisible());
  Form().show();
  QTest::mouseClick(Form().cxButtonCancel, Qt::LeftButton);
  EXPECT_FALSE(Form().isVisible());
  Form().show();
  // Esc is not a way out of the wizard.
  QTest::keyClick(&Form(), Qt::Key_Escape);
  EXPECT_TRUE(Form().isVisible());
}

}  // namespace
