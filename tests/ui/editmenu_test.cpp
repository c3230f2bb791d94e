// The context menus of text fields: Qt's standard entries in the language of Qt's translations,
// with shortcut names from the program's key-name texts, on a right click as the operator makes
// it.
#include "ui/vel_editmenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "ui/vel_qtstrings.h"
#include "ui/vel_qttranslations.h"
#include "ui_test_support.h"

namespace {

TEST(ShortCutOf, VirtualKeysAndModifierFlags) {
  const struct {
    QKeyCombination Key;
    uint16_t ShortCut;
  } cases[] = {
      {Qt::CTRL | Qt::Key_Z, 0x4000 | 'Z'},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, 0x6000 | 'Z'},
      {Qt::ALT | Qt::Key_Delete, 0x8000 | 46},
      {QKeyCombination(Qt::Key_F5), 116},
      {QKeyCombination(Qt::Key_F24), 135},
      {Qt::CTRL | Qt::Key_7, 0x4000 | '7'},
      {QKeyCombination(Qt::Key_Return), 13},
      {QKeyCombination(Qt::Key_Enter), 13},
      {Qt::SHIFT | Qt::Key_Backtab, 0x2000 | 9},
      {QKeyCombination(Qt::Key_PageDown), 34},
      {Qt::CTRL | Qt::Key_Plus, 0x4000 | 187},
      {QKeyCombination(Qt::Key_Comma), 188},
      // No virtual-key code here: no shortcut, whatever the modifiers.
      {Qt::CTRL | Qt::Key_Eacute, 0},
      {QKeyCombination(Qt::Key_VolumeUp), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortCutOf(c.Key), c.ShortCut) << QKeySequence(c.Key).toString().toStdString();
  }
}

TEST(ShortCutText, KeyNamesOfTheLanguage) {
  // No language: the compiled German names.
  EXPECT_EQ(ShortCutText(QKeySequence(Qt::CTRL | Qt::Key_Z)), "Strg+Z");
  EXPECT_EQ(ShortCutText(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)), "Umsch+Strg+Z");
  EXPECT_EQ(ShortCutText(QKeySequence(Qt::Key_Delete)), "Entf");
  // Only the first combination of a sequence.
  EXPECT_EQ(ShortCutText(QKeySequence(Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_D)), "Strg+K");
  EXPECT_EQ(ShortCutText(QKeySequence()), "");
  // A key without a name of ours keeps Qt's text rather than vanishing.
  EXPECT_EQ(ShortCutText(QKeySequence(Qt::Key_VolumeUp)),
            QKeySequence(Qt::Key_VolumeUp).toString(QKeySequence::NativeText));
  {
    GlobalLanguage english("TVelData.SmkcCtrl=Ctrl\r\nTVelData.SmkcDel=Del\r\n", "");
    EXPECT_EQ(ShortCutText(QKeySequence(Qt::CTRL | Qt::Key_Z)), "Ctrl+Z");
    EXPECT_EQ(ShortCutText(QKeySequence(Qt::ALT | Qt::Key_Delete)), "Alt+Del");
  }
}

TEST(NameShortCuts, TabbedTextsAndOwnShortcutsAreRenamed) {
  QMenu menu;
  QAction* undo = menu.addAction(QStringLiteral("&Undo\tCtrl+Z"));
  QAction* own = menu.addAction(QStringLiteral("Select All"));
  own->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  own->setShortcutVisibleInContextMenu(true);
  QAction* hidden = menu.addAction(QStringLiteral("Hidden"));
  hidden->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  hidden->setShortcutVisibleInContextMenu(false);
  QAction* plain = menu.addAction(QStringLiteral("Delete"));
  menu.addSeparator();
  NameShortCuts(menu);
  EXPECT_EQ(undo->text(), "&Undo\tStrg+Z");
  EXPECT_EQ(own->text(), "Select All\tStrg+A");
  EXPECT_EQ(hidden->text(), "Hidden");
  EXPECT_EQ(plain->text(), "Delete");
  // Naming again changes nothing.
  NameShortCuts(menu);
  EXPECT_EQ(undo->text(), "&Undo\tStrg+Z");
}

// The texts of the menu that a right click on widget shows.
QStringList ShownMenu(QWidget& widget) {
  const std::optional<QStringList> texts = ContextMenuTexts(widget);
  EXPECT_TRUE(texts.has_value()) << "no menu";
  return texts.value_or(QStringList());
}

class EditMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(300, 100);
    edit_ = new QLineEdit(QStringLiteral("Text"), &window_);
    edit_->setGeometry(10, 10, 150, 24);
    spin_ = new QSpinBox(&window_);
    spin_->setRange(1, 65535);
    spin_->setGeometry(10, 40, 80, 24);
    password_ = new QLineEdit(&window_);
    password_->setEchoMode(QLineEdit::Password);
    password_->setContextMenuPolicy(Qt::NoContextMenu);
    password_->setGeometry(10, 70, 150, 24);
    UseEditMenus(window_);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override { UnloadQtTranslations(); }

  QWidget window_;
  QLineEdit* edit_ = nullptr;
  QSpinBox* spin_ = nullptr;
  QLineEdit* password_ = nullptr;
};

TEST_F(EditMenuTest, GermanEntriesWithGermanKeyNames) {
  ASSERT_TRUE(LoadQtTranslations("de_DE")) << "Qt's German translation is not installed";
  edit_->selectAll();
  const QStringList texts = ShownMenu(*edit_);
  ASSERT_FALSE(texts.isEmpty());
  const QString undo = QCoreApplication::translate("QLineEdit", "&Undo");
  EXPECT_NE(undo, "&Undo") << "not translated";
  EXPECT_TRUE(texts.contains(undo + "\tStrg+Z")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains(QCoreApplication::translate("QLineEdit", "&Copy") + "\tStrg+C"))
      << texts.join('|').toStdString();
  for (const QString& text : texts) {
    EXPECT_FALSE(text.contains("Ctrl")) << text.toStdString();
  }

  // The spin box: its text's entries, then the steps, in German too.
  spin_->setValue(65535);
  const QStringList spinTexts = ShownMenu(*spin_);
  EXPECT_TRUE(spinTexts.contains(undo + "\tStrg+Z")) << spinTexts.join('|').toStdString();
  const QString up = QCoreApplication::translate("QAbstractSpinBox", "&Step up");
  EXPECT_NE(up, "&Step up") << "not translated";
  EXPECT_TRUE(spinTexts.contains(up)) << spinTexts.join('|').toStdString();
}

TEST_F(EditMenuTest, EnglishAfterTheLanguageChanges) {
  GlobalLanguage english("TVelData.SmkcCtrl=Ctrl\r\n", "");
  ASSERT_TRUE(LoadQtTranslations("de_DE"));
  ASSERT_TRUE(LoadQtTranslations("en_GB"));
  const QStringList texts = ShownMenu(*edit_);
  EXPECT_TRUE(texts.contains("&Undo\tCtrl+Z")) << texts.join('|').toStdString();
  // No translation for a locale: Qt's own English.
  EXPECT_FALSE(LoadQtTranslations("xx_XX"));
  EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), "&Undo");
}

// The key names are the language's, not Qt's: a language may name Ctrl as it likes.
TEST_F(EditMenuTest, KeyNamesComeFromTheLanguage) {
  GlobalLanguage language("TVelData.SmkcCtrl=Control\r\nTVelData.SmkcShift=Shift\r\n", "");
  ASSERT_TRUE(LoadQtTranslations("de_DE"));
  const QString undo = QCoreApplication::translate("QLineEdit", "&Undo");
  for (QWidget* field : {static_cast<QWidget*>(edit_), static_cast<QWidget*>(spin_)}) {
    const QStringList texts = ShownMenu(*field);
    EXPECT_TRUE(texts.contains(undo + "\tControl+Z")) << texts.join('|').toStdString();
    for (const QString& text : texts) {
      EXPECT_FALSE(text.contains("Strg")) << text.toStdString();
    }
  }
}

TEST_F(EditMenuTest, StepsFollowTheLimitsAndWork) {
  spin_->setValue(65535);
  std::unique_ptr<QMenu> menu(CreateEditMenu(*spin_));
  const QList<QAction*> actions = menu->actions();
  ASSERT_GE(actions.size(), 2);
  QAction* up = actions[actions.size() - 2];
  QAction* down = actions[actions.size() - 1];
  EXPECT_FALSE(up->isEnabled());
  EXPECT_TRUE(down->isEnabled());
  down->trigger();
  EXPECT_EQ(spin_->value(), 65534);
  spin_->setValue(1);
  menu.reset(CreateEditMenu(*spin_));
  EXPECT_TRUE(menu->actions()[menu->actions().size() - 2]->isEnabled());
  EXPECT_FALSE(menu->actions().back()->isEnabled());
}

// A password field designed without a menu stays without one: nothing to copy it out with.
TEST_F(EditMenuTest, PasswordFieldKeepsNoMenu) {
  password_->setText(QStringLiteral("geheim"));
  EXPECT_FALSE(ContextMenuTexts(*password_).has_value());
}

}  // namespace
