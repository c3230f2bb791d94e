// The language chooser: the languages found beside the program with their flags, the start-up
// language, and the operator's choice applied to the open window and the library texts.
#include <QBuffer>
#include <QImage>
#include <filesystem>

#include "localisation/vel_lang.h"
#include "text/vel_utils.h"
#include "wizard_fixture.h"

namespace {

std::string FlagPng() {
  QImage flag(16, 11, QImage::Format_RGB32);
  flag.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  flag.save(&buffer, "PNG");
  return png.toBase64().toStdString();
}

class LanguageTest : public WizardTest {
 protected:
  void PrepareAppFolder() override {
    std::filesystem::create_directories(appFolder_.File("Languages"));
    appFolder_.Write("Languages/TickoraConverter_de.mnLang",
                     "[Global]\r\nVersion=1.0\r\nLanguage=Deutsch\r\nLocale=de_DE\r\n"
                     "[Icon]\r\nPng=" +
                         FlagPng() +
                         "\r\n[ClassProperties]\r\n"
                         "TVelConverter.cxButtonNext.Caption=W&eiter >\r\n");
    appFolder_.Write("Languages/TickoraConverter_en.mnLang",
                     "[Global]\r\nVersion=1.0\r\nLanguage=English\r\nLocale=en_GB\r\n"
                     "[Strings]\r\nTVelData.strSVelMessageDlgOK=&Okay\r\n"
                     "[ClassProperties]\r\n"
                     "TVelConverter.cxButtonNext.Caption=&Next >\r\n"
                     "TVelConverter.cxTSOptions.Caption=Options\r\n"
                     "TVelConverter.cxRadioGroupLabels.Properties.Items[0].Caption=As topics\r\n"
                     "TVelConverter.cxRadioGroupLabels.Properties.Items[1].Caption=As groups\r\n");
    appFolder_.Write("Languages/TickoraConverter_zz.mnLang",
                     "[Global]\r\nVersion=2.0\r\nLanguage=Zukunft\r\n");
  }

  // The operator picks the item below the current one.
  void ChooseNext() {
    Form().cxComboBoxLanguages->setFocus();
    QTest::keyClick(Form().cxComboBoxLanguages, Qt::Key_Down);
  }
  std::string Loaded() const { return VelLang()->FileName(); }
};

TEST_F(LanguageTest, ChooserListsTheFilesAndAppliesTheChoice) {
  TVelImageComboBox& chooser = *Form().cxComboBoxLanguages;
  ASSERT_EQ(chooser.count(), 3);
  EXPECT_EQ(chooser.itemText(0), "Deutsch");
  EXPECT_EQ(chooser.itemText(1), "English");
  // A file that does not load is listed without a name.
  EXPECT_EQ(chooser.itemText(2), "");
  EXPECT_FALSE(chooser.itemIcon(0).isNull());
  EXPECT_TRUE(chooser.itemIcon(1).isNull());
  // The German file was chosen at start-up and applied to the window.
  EXPECT_EQ(Loaded(), appFolder_.File("Languages/TickoraConverter_de.mnLang"));
  EXPECT_EQ(chooser.currentIndex(), 0);
  EXPECT_EQ(Form().cxButtonNext->text(), "W&eiter >");

  ChooseNext();
  EXPECT_EQ(Loaded(), appFolder_.File("Languages/TickoraConverter_en.mnLang"));
  EXPECT_EQ(Form().cxButtonNext->text(), "&Next >");
  EXPECT_EQ(Form().VelPageControl->tabText(3), "Options");
  EXPECT_EQ(Form().cxRadioGroupLabels->Button(1)->text(), "As groups");
  {
    BoxAnswers boxes({0});
    ShowMessageDlg("t", "m", dkInformation, {mrOk});
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Buttons, std::vector<QString>{"&Okay"});
  }

  // A file that fails to load: the error is shown, the language and the chooser stay.
  {
    BoxAnswers boxes({0});
    ChooseNext();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Kind, dkError);
    EXPECT_EQ(boxes.Shown()[0].Message, "Unknown file version.");
  }
  EXPECT_EQ(Loaded(), appFolder_.File("Languages/TickoraConverter_en.mnLang"));
  EXPECT_EQ(chooser.currentIndex(), 1);
  EXPECT_EQ(Form().cxButtonNext->text(), "&Next >");

  // A change made by code is no choice.
  chooser.setCurrentIndex(0);
  EXPECT_EQ(Loaded(), appFolder_.File("Languages/TickoraConverter_en.mnLang"));
}

using NoLanguageTest = WizardTest;

// No language files: the compiled texts, and nothing selected in the chooser.
TEST_F(NoLanguageTest, CompiledTextsAndNoSelection) {
  EXPECT_EQ(Form().cxComboBoxLanguages->count(), 0);
  EXPECT_EQ(Form().cxComboBoxLanguages->currentIndex(), -1);
  EXPECT_EQ(VelLang()->FileName(), "");
  EXPECT_EQ(Form().cxButtonNext->text(), "&Weiter >");
}

}  // namespace
