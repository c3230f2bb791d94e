// The window as designed: its components under their designed names, texts, defaults, limits,
// keyboard and the size of window and tabs.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>

#include "text/vel_utils.h"
#include "wizard_fixture.h"

namespace {

using DesignTest = WizardTest;

// Three fixed sizes are checked here: the window, the title panel's height and the navigation
// panel's height.
TEST_F(DesignTest, WindowPagesAndTabsAsDesigned) {
  EXPECT_EQ(Form().windowTitle(), "ZRK Tickora Converter");
  // Size, minimum and maximum are all 760 by 531, so the window cannot be resized; a layout change
  // that lets it grow or shrink fails one of these three checks.
  EXPECT_EQ(Form().size(), QSize(760, 531));
  EXPECT_EQ(Form().minimumSize(), QSize(760, 531));
  EXPECT_EQ(Form().maximumSize(), QSize(760, 531));
  EXPECT_EQ(Form().VelPanelTitle->height(), 40);
  EXPECT_EQ(Form().VelPanelNavigation->height(), 43);

  // Listed in tab order: the page at index i must carry the i-th objectName and German tab text,
  // so moving or renaming a tab fails.
  const std::vector<std::pair<const char*, const char*>> pages{
      {"cxTSWelcome", "Willkommen"},           {"cxTSZRKLogin", "ZRK MS-SQL Zugangsdaten"},
      {"cxTSMNLogin", "MERIDAN Zugangsdaten"}, {"cxTSOptions", "Einstellungen"},
      {"cxTSProgress", "Migration"},           {"cxTSFinished", "Migration abgeschlossen"},
  };
  TVelPageControl& pageControl = *Form().VelPageControl;
  // ASSERT rather than EXPECT, so the loop below never indexes past the end of pages when the
  // control has more tabs than listed.
  ASSERT_EQ(pageControl.count(), static_cast<int>(pages.size()));
  EXPECT_EQ(pageControl.tabPosition(), QTabWidget::West);
  EXPECT_EQ(pageControl.focusPolicy(), Qt::NoFocus);
  for (int i = 0; i < pageControl.count(); ++i) {
    EXPECT_EQ(pageControl.widget(i)->objectName(), pages[static_cast<size_t>(i)].first);
    EXPECT_EQ(pageControl.tabText(i), QString::fromUtf8(pages[static_cast<size_t>(i)].second));
    // Every tab has the same 190 by 30 rectangle whatever its text, from the short "Migration" to
    // the long "Migration abgeschlossen".
    EXPECT_EQ(pageControl.tabBar()->tabRect(i).size(), QSize(190, 30)) << i;
  }
  // On the first page Back is hidden, and Next is both the default button and the focus holder, so
  // a plain Enter moves on.
  EXPECT_EQ(Active(), 0);
  EXPECT_FALSE(Form().cxButtonBack->isVisible());
  EXPECT_TRUE(Form().cxButtonNext->isDefault());
  EXPECT_TRUE(Form().cxButtonNext->hasFocus());
  // The label must hold exactly what FileVersionText(false) returns.
  EXPECT_EQ(Form().cxLabelVersion->text().toStdString(), FileVersionText(false));
}

// Every designed text under its component's name.
TEST_F(DesignTest, DesignedTextsUnderTheirNames) {
  // Stored as UTF-8 literals and converted with QString::fromUtf8 below, so the umlauts compare
  // correctly; the ampersands are mnemonic markers and belong to the text.
  const std::vector<std::pair<const char*, const char*>> texts{
      {"cxButtonCancel", "&Abbrechen"},
      {"cxButtonBack", "< &Zurück"},
      {"cxButtonNext", "&Weiter >"},
      {"cxLabelWelcomeTitle", "Willkommen im Team"},
      {"cxLabelWelcomeText1",
       "Vielen Dank für die Nutzung des ZRK Tickora Converters. Mit Hilfe dieses Programms können "
       "Sie Ihre Daten aus dem ZRK Tickora in Ihren MERIDAN übertragen."},
      {"cxLabelWelcomeText2",
       "Bevor Sie fortfahren, empfehlen wir Ihnen alle ausgeführten Anwendungen zu beenden."},
      {"cxLabelWelcomeText3",
       "Klicken Sie auf \"Weiter\", um mit der Mirgration zu beginnen oder wählen Sie "
       "\"Abbrechen\",  um das Programm zu beenden."},
      {"cxLabelZRKLoginTitle", "ZRK MS-SQL Zugangsdaten"},
      {"cxLabelZRKLoginText1",
       "Die ZRK Tickora-Daten werden direkt aus dem Microsoft SQL Server Ihrer ZRK "
       "Server-Maschine gelesen. Dafür muss der Datenbankserver über das TCP/IP Protokoll im "
       "Netzwerk erreichbar sein."},
      {"cxLabelLoginText2",
       "Eventuell muss das TCP/IP Protokoll erst durch Ihren Administrator aktiviert werden. Des "
       "weiteren muss der entsprechende Port in der Firewall des Servers für eingehende "
       "Verbindungen freigegeben sein."},
      {"cxLabelZRKLoginText3",
       "Die folgenden Logindaten beziehen sich NICHT auf das ZRK Benutzerlogin, sondern auf den "
       "Datenbankbenutzer!"},
      {"cxLabelZRKLoginHost", "&Hostname/IP:"},
      {"cxLabelZRKLoginPort", "TCP/IP &Port:"},
      {"cxLabelZRKLoginDatabase", "&Datenbank:"},
      {"cxLabelZRKLoginUsername", "&Benutzer:"},
      {"cxLabelZRKLoginPassword", "&Kennwort:"},
      {"cxButtonZRKLoginCheckConnection", "&Verbindung testen"},
      {"cxLabelMNLoginTitle", "MERIDAN Zugangsdaten"},
      {"cxLabelMNLoginText1",
       "Für die Migration wird ein MERIDAN Zielsystem mit einem laufendem MERIDAN Server "
       "benötigt. Dieser muss ebenfalls per Netzwerk für das TCP/IP Protokoll erreichbar sein. "
       "Auch hier muss der entsprechende Port in der Firewall des Servers für eingehende "
       "Verbindungen freigegeben sein."},
      {"cxLabelMNLoginText2",
       "Der angegebene MERIDAN Benutzer sollte über weitrechende Rechte im System verfügen, um "
       "u.a. Konten, Gruppen, Benutzer und Elemente anlegen zu können."},
      {"cxLabel5", "&Hostname/IP:"},
      {"cxLabel6", "RPCP &Port:"},
      {"cxLabel7", "&Benutzer:"},
      {"cxLabel8", "&Kennwort:"},
      {"cxCheckBoxMNLoginUseEncryption", "&Verschlüsselung verwenden"},
      {"cxButtonMNLoginCheckConnection", "&Verbindung testen"},
      {"cxLabelOptionsTitle", "Einstellungen"},
      {"cxLabelOptionsText1",
       "Im letzten Schritt können Sie festlegen, welche Daten aus dem ZRK Tickora in MERIDAN "
       "übernommen werden sollen und wie diese importiert werden."},
      {"cxCheckBoxOptionsUsers", "&Benutzer übernehmen"},
      {"cxCheckBoxOptionSignatures", "&Signaturen übernehmen"},
      {"cxCheckBoxOptionTextBlocks", "&Textbausteine übernehmen"},
      {"cxCheckBoxOptionAccounts", "&POP3/SMTP Konten übernehmen"},
      {"cxLabelProgressTitle", "Migration"},
      {"cxLabelProgressText1",
       "Alle notwendigen Vorbereitungen für die Mirgration sind abgeschlossen. Klicken Sie bitte "
       "auf \"Weiter\", um die Migration jetzt zu starten. Es werden keine Daten in Ihrer ZRK "
       "MS-SQL Datenbank verändert und das ZRK System steht auch nach dem Prozess weiterhin "
       "unverändert zur Verfügung."},
      {"cxLabelProgressStatus", ""},
      {"cxLabelFinishedTitle", "Migration abgeschlossen"},
      {"cxLabelFinishedText",
       "Der Migrationsprozess der Daten vom ZRK Tickora in das MERIDAN System ist abgeschlossen. "
       "Sie können sich nun in den MERIDAN einloggen und dort mit der Konfiguration fortfahren. "
       "Weitere Details über den Migrationsprozess finden Sie in in der Logdatei."},
      {"cxLabelShowLogFile", "Protokolldatei \"LogFile.txt\" öffnen"},
  };
  // Each name is looked up under the whole form, so a component sitting on a page that is not
  // shown is still found.
  for (const auto& [name, text] : texts) {
    QObject* component = Form().findChild<QObject*>(name);
    // ASSERT stops at the first missing name, so one misspelt objectName does not produce a
    // cascade of empty-text failures.
    ASSERT_NE(component, nullptr) << name;
    QString shown;
    // A component that is neither a QLabel nor a QAbstractButton leaves shown empty, so it can
    // only pass against an empty designed text.
    if (auto* label = qobject_cast<QLabel*>(component)) shown = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(component)) shown = button->text();
    EXPECT_EQ(shown, QString::fromUtf8(text)) << name;
  }
  TVelRadioGroup& labels = *Form().cxRadioGroupLabels;
  EXPECT_EQ(labels.title(), "Verwendung von Labels");
  // The count is asserted first, so Button(0) and Button(1) below exist.
  ASSERT_EQ(labels.Properties()->Items()->Count(), 2);
  // The texts are read from the radio buttons the operator sees, not from the collection items.
  EXPECT_EQ(labels.Button(0)->text(),
            QString::fromUtf8("Importiere alle Nachrichten in eine neue Gruppe \"ZRK Tickora "
                              "Import\" und weise das vormalige Label als Thema zu. (Empfohlene "
                              "Variante)"));
  EXPECT_EQ(labels.Button(1)->text(),
            QString::fromUtf8("Alle Nachrichten werden in Gruppen überführt, deren Benamung dem "
                              "vormaligen Label entspricht. Dabei wird versucht, die Hierachie zu "
                              "erhalten."));
  // These components have no designed text to compare; only their presence under the designed name
  // is checked.
  for (const char* name :
       {"VelPanelTitle", "ImageZrkLogo", "Image1", "ImageMeridan", "VelBevelTitle",
        "VelPanelNavigation", "VelBevelButtons", "cxComboBoxLanguages", "cxLabelVersion",
        "VelPanelMain", "VelPageControl", "cxRadioGroupLabels", "cxProgressBar", "ImageFinished",
        "Progress"}) {
    EXPECT_NE(Form().findChild<QObject*>(name), nullptr) << name;
  }
  // Progress starts inactive with an interval of 100.
  EXPECT_EQ(Form().Progress->interval(), 100);
  EXPECT_FALSE(Form().Progress->isActive());
}

TEST_F(DesignTest, InputDefaultsAndLimits) {
  // The source page comes prefilled and only its password is empty; the target page starts with
  // empty host, user and password but a port of 9000.
  EXPECT_EQ(Form().cxEditZRKLoginHost->text(), "127.0.0.1");
  EXPECT_EQ(Form().cxEditZRKLoginPort->value(), 50033);
  EXPECT_EQ(Form().cxEditZRKLoginDatabase->text(), "zarkbase");
  EXPECT_EQ(Form().cxEditZRKLoginUsername->text(), "sa");
  EXPECT_EQ(Form().cxEditZRKLoginPassword->text(), "");
  EXPECT_EQ(Form().cxEditMNLoginHost->text(), "");
  EXPECT_EQ(Form().cxEditMNLoginPort->value(), 9000);
  EXPECT_EQ(Form().cxEditMNLoginUsername->text(), "");
  EXPECT_EQ(Form().cxEditMNLoginPassword->text(), "");
  EXPECT_TRUE(Form().cxCheckBoxMNLoginUseEncryption->isChecked());
  EXPECT_EQ(Form().cxRadioGroupLabels->ItemIndex(), 0);
  for (QCheckBox* box : {Form().cxCheckBoxOptionsUsers, Form().cxCheckBoxOptionSignatures,
                         Form().cxCheckBoxOptionTextBlocks, Form().cxCheckBoxOptionAccounts}) {
    EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
  }
  // isVisibleTo relative to its own page shows the bar is hidden by design, not merely because the
  // progress page is not current.
  EXPECT_FALSE(Form().cxProgressBar->isVisibleTo(Form().cxTSProgress));
  EXPECT_EQ(Form().cxProgressBar->minimum(), 0);
  EXPECT_EQ(Form().cxProgressBar->maximum(), 100);

  // Passwords never show their text: one bullet (U+2022) per character.
  for (QLineEdit* password : {Form().cxEditZRKLoginPassword, Form().cxEditMNLoginPassword}) {
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // "geheim" has six characters, so six bullets are expected.
    password->setText("geheim");
    EXPECT_EQ(password->displayText(), QString(6, QChar(0x2022)));
  }

  // Ports stay within 1 to 65535, set by code or typed.
  for (QSpinBox* port : {Form().cxEditZRKLoginPort, Form().cxEditMNLoginPort}) {
    EXPECT_EQ(port->minimum(), 1);
    EXPECT_EQ(port->maximum(), 65535);
    port->setValue(0);
    EXPECT_EQ(port->value(), 1);
    port->setValue(70000);
    EXPECT_EQ(port->value(), 65535);
  }
  // The spin box can take focus and typing only once its page is current, so the wizard first
  // moves to the source page.
  ClickNext();
  ASSERT_EQ(Active(), 1);
  QSpinBox* port = Form().cxEditZRKLoginPort;
  port->setValue(1433);
  port->setFocus();
  // selectAll makes the typed digits replace 1433 instead of being appended to it.
  port->selectAll();
  QTest::keyClicks(port, "99999");
  // interpretText commits the typed text at once, without waiting for the field to lose focus.
  port->interpretText();
  // Only the range is asserted, not a particular value, because the validator decides which of the
  // typed digits it accepts.
  EXPECT_LE(port->value(), 65535);
  EXPECT_GE(port->value(), 1);
}

// The caption labels' accelerators move the focus to their inputs on the page shown.
TEST_F(DesignTest, AcceleratorsMoveTheFocus) {
  ClickNext();
  ASSERT_EQ(Active(), 1);
  // After Next the host field holds the focus, which is why H comes last in the list: each key has
  // to move the focus away from where the one before left it.
  EXPECT_TRUE(Form().cxEditZRKLoginHost->hasFocus());
  const std::vector<std::pair<Qt::Key, QWidget*>> source{
      {Qt::Key_P, Form().cxEditZRKLoginPort},     {Qt::Key_K, Form().cxEditZRKLoginPassword},
      {Qt::Key_D, Form().cxEditZRKLoginDatabase}, {Qt::Key_B, Form().cxEditZRKLoginUsername},
      {Qt::Key_H, Form().cxEditZRKLoginHost},
  };
  // Alt plus each label's underlined letter is sent to the form, for example Alt+K for
  // "&Kennwort:" lands on the password field.
  for (const auto& [key, input] : source) {
    QTest::keyClick(&Form(), key, Qt::AltModifier);
    EXPECT_TRUE(input->hasFocus()) << input->objectName().toStdString();
  }
}

}  // namespace

namespace {

// The long radio items wrap inside the group, are shown whole, and a click on any of their
// lines chooses them.
TEST_F(DesignTest, LongRadioItemsWrapAndTakeClicksOnEveryLine) {
  // The options page is selected by index directly, bypassing Next and the connection tests it
  // demands; processEvents lets the layout settle so the geometries read below are final.
  Form().VelPageControl->setCurrentIndex(3);
  QCoreApplication::processEvents();
  TVelRadioGroup& group = *Form().cxRadioGroupLabels;
  for (int i = 0; i < 2; ++i) {
    QRadioButton* item = group.Button(i);
    ASSERT_TRUE(item->isVisible());
    // The item is at least as tall as its wrapped text needs at its current width, so no line is
    // cut off.
    EXPECT_GE(item->height(), item->heightForWidth(item->width())) << i;
    // At least two font lines high proves that the long text really wraps.
    EXPECT_GE(item->height(), 2 * item->fontMetrics().height()) << i;
    // Both edges stay within the group's contents, so the wrapped items do not spill over its
    // frame.
    EXPECT_LE(item->geometry().right(), group.contentsRect().right()) << i;
    EXPECT_LE(item->geometry().bottom(), group.contentsRect().bottom()) << i;
  }
  QRadioButton* second = group.Button(1);
  // The click lands 3 pixels above the bottom edge in the middle, on the item's last text line,
  // far from the indicator on the first line.
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(second->width() / 2, second->height() - 3));
  EXPECT_EQ(group.ItemIndex(), 1);
}

}  // namespace
