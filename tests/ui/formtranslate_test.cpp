/*
 * Checks that a designed TVelForm takes its texts from the ClassProperties entries of the global
 * language, keyed by form class, object name and property path, and that the entries reach the
 * window title, buttons inside named and unnamed containers, hints, radio-group items, tab pages,
 * image combo items and an indexed string-list property. Each GlobalLanguage is built before the
 * form, so the entries are loaded when the form's constructor runs; without one, the designed
 * German texts stay. One test installs the form translator, so that Load followed by Apply
 * retranslates a form that is already open.
 */
#include "ui/vel_formtranslate.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/vel_form.h"
#include "ui/vel_imagecombobox.h"
#include "ui/vel_radiogroup.h"
#include "ui_test_support.h"

// A small designed form: a base class, a nested panel, an unnamed container, a radio group with
// a collection of items, a page control and a string list of the form itself.
class TVelTestBase : public TVelForm {
  Q_OBJECT

 public:
  using TVelForm::TVelForm;
};

// Derives from TVelTestBase so that an entry under the base class name can serve this form's
// objects, as the back button shows.
class TVelTestForm : public TVelTestBase {
  Q_OBJECT
  Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)

 public:
  TVelTestForm() {
    setWindowTitle("Entwurf");
    auto* panel = new QWidget(this);
    panel->setObjectName("cxPanelNavigation");
    // The entry for this button names only the form class and the button, not the panel, yet the
    // tests expect it to apply.
    next = new QPushButton("&Weiter >", panel);
    next->setObjectName("cxButtonNext");
    // This container has no object name; the back button inside it is still expected to be
    // translated.
    auto* unnamed = new QWidget(this);
    back = new QPushButton(
        "< &Zur\xC3\xBC"
        "ck",
        unnamed);
    back->setObjectName("cxButtonBack");
    title = new QLabel("Willkommen", this);
    title->setObjectName("cxLabelTitle");
    labels = new TVelRadioGroup(this);
    labels->setObjectName("cxRadioGroupLabels");
    labels->setTitle("Labels");
    labels->AddItem("Als Themen");
    labels->AddItem("Als Gruppen");
    labels->AddItem("Nicht migrieren");
    tabs = new QTabWidget(this);
    auto* options = new QWidget;
    // The tab text of this page is expected to follow its Caption entry, while the first page has
    // no object name and keeps its designed text.
    options->setObjectName("cxTSOptions");
    tabs->addTab(new QWidget, "Start");
    tabs->addTab(options, "Optionen");
    languages = new TVelImageComboBox(this);
    languages->setObjectName("cxComboBoxLanguages");
    languages->AddItem("Deutsch", "de");
    languages->AddItem("Englisch", "en");
    // Three lines, but the languages give entries only for indices 0 and 2, to show where the walk
    // over an indexed property stops.
    lines_ = {"eins", "zwei", "drei"};
    // Runs last, so every child and the Lines value exist when it is called; the tests read
    // translated texts as soon as the constructor returns.
    DesignLoaded();
  }

  // Lines is exposed through Q_PROPERTY, which is how the "Lines[n]" entries are expected to reach
  // lines_.
  QStringList Lines() const { return lines_; }
  void SetLines(const QStringList& lines) { lines_ = lines; }

  QPushButton* next;
  QPushButton* back;
  QLabel* title;
  TVelRadioGroup* labels;
  QTabWidget* tabs;
  TVelImageComboBox* languages;

 private:
  QStringList lines_;
};

namespace {

// Entries are separated by CR LF. The form's own back-button entry is empty, radio item 2 has no
// entry, and Lines[1] is missing, so each of these cases is tested against the designed texts.
const char* const kEnglish =
    "TVelTestForm.Caption=Design\r\n"
    "TVelTestForm.cxButtonNext.Caption=&Next >\r\n"
    "TVelTestForm.cxButtonNext.Hint=Go on\r\n"
    "TVelTestForm.cxButtonBack.Caption=\r\n"
    "TVelTestBase.cxButtonBack.Caption=< &Back\r\n"
    "TVelTestForm.cxLabelTitle.Caption=Welcome\r\n"
    "TVelTestForm.cxRadioGroupLabels.Caption=Labels as\r\n"
    "TVelTestForm.cxRadioGroupLabels.Properties.Items[0].Caption=As topics\r\n"
    "TVelTestForm.cxRadioGroupLabels.Properties.Items[1].Caption=As groups\r\n"
    "TVelTestForm.cxTSOptions.Caption=Options\r\n"
    "TVelTestForm.cxComboBoxLanguages.Properties.Items[0].Description=German\r\n"
    "TVelTestForm.cxComboBoxLanguages.Properties.Items[1].Description=English\r\n"
    "TVelTestForm.Lines[0]=one\r\n"
    "TVelTestForm.Lines[2]=three\r\n";

TEST(FormTranslation, DesignedPathsReachEveryKindOfProperty) {
  // Must exist before the form is constructed, because the translation is already checked right
  // after construction.
  GlobalLanguage language("", kEnglish);
  TVelTestForm form;
  EXPECT_TRUE(form.Translated());
  EXPECT_EQ(form.windowTitle(), "Design");
  EXPECT_EQ(form.next->text(), "&Next >");
  EXPECT_EQ(form.next->toolTip(), "Go on");
  // An empty entry of the form's class gives way to the ancestor's entry.
  EXPECT_EQ(form.back->text(), "< &Back");
  EXPECT_EQ(form.title->text(), "Welcome");
  EXPECT_EQ(form.labels->title(), "Labels as");
  EXPECT_EQ(form.labels->Button(0)->text(), "As topics");
  EXPECT_EQ(form.labels->Button(1)->text(), "As groups");
  // Item 2 has no entry, so it keeps its designed caption.
  EXPECT_EQ(form.labels->Button(2)->text(), "Nicht migrieren");
  EXPECT_EQ(form.tabs->tabText(1), "Options");
  EXPECT_EQ(form.tabs->tabText(0), "Start");
  EXPECT_EQ(form.languages->itemText(0), "German");
  EXPECT_EQ(form.languages->itemText(1), "English");
  // Only the Description of each item is replaced; the item's data keeps its designed value.
  EXPECT_EQ(form.languages->itemData(1).toString(), "en");
  // Line 1 has no entry: the walk stops there, line 2 keeps its design.
  EXPECT_EQ(form.Lines(), (QStringList{"one", "zwei", "drei"}));
}

TEST(FormTranslation, CollectionWalkStopsAtTheFirstItemWithoutEntries) {
  // Items[0] has no entry, so the walk over the items ends before Items[1] is reached, while the
  // button entry on the next line still applies.
  GlobalLanguage language(
      "",
      "TVelTestForm.cxRadioGroupLabels.Properties.Items[1].Caption=As groups\r\n"
      "TVelTestForm.cxButtonNext.Caption=&Next >\r\n");
  TVelTestForm form;
  EXPECT_EQ(form.labels->Button(1)->text(), "Als Gruppen");
  EXPECT_EQ(form.next->text(), "&Next >");
}

// Without a GlobalLanguage, no entries exist and every designed text stays.
TEST(FormTranslation, NoLanguageKeepsTheDesign) {
  TVelTestForm form;
  EXPECT_EQ(form.next->text(), "&Weiter >");
  EXPECT_EQ(form.labels->Button(1)->text(), "Als Gruppen");
  EXPECT_EQ(form.windowTitle(), "Entwurf");
}

TEST(FormTranslation, ApplyRetranslatesOpenForms) {
  GlobalLanguage language("", kEnglish);
  TVelLang& lang = *VelLang();
  // Registers the form translator with the language, so that Apply can reach forms that are
  // already open.
  InstallFormTranslator(lang);
  TVelTestForm form;
  ASSERT_EQ(form.next->text(), "&Next >");

  TempFolder folder;
  const std::string french =
      folder.Write("TickoraConverter_fr.mnLang",
                   "[Global]\r\nVersion=1.0\r\nLocale=fr_FR\r\n[ClassProperties]\r\n"
                   "TVelTestForm.cxButtonNext.Caption=&Suivant >\r\n"
                   "TVelTestForm.cxRadioGroupLabels.Properties.Items[0].Caption=En sujets\r\n"
                   "TVelTestForm.cxRadioGroupLabels.Properties.Items[1].Caption=En groupes\r\n");
  // Loading the French file replaces the English entries; the visible texts change only once Apply
  // runs.
  lang.Load(french);
  lang.Apply();
  EXPECT_EQ(form.next->text(), "&Suivant >");
  // Items[0] has an entry in this file, so the walk reaches Items[1].
  EXPECT_EQ(form.labels->Button(1)->text(), "En groupes");
  // Texts without an entry in the new language stay as they are.
  EXPECT_EQ(form.title->text(), "Welcome");
  // Clears the translator installed at the start of the test before the locals are destroyed.
  lang.SetFormTranslator(nullptr);
}

TEST(FormTranslation, WindowsOneTwoFiveTwoTextsArriveAsUnicode) {
  GlobalLanguage language("",
                          "TVelTestForm.cxButtonNext.Caption=&Pr\xFC"
                          "fen\r\n");
  TVelTestForm form;
  EXPECT_EQ(form.next->text(), QString::fromUtf8("&Prüfen"));
}

}  // namespace

#include "formtranslate_test.moc"
