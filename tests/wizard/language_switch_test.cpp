// The shipped language files against the live wizard: every designed path of the German file
// names a real property that holds exactly the designed text, and choosing English in the
// chooser switches every designed text (and the library texts) and back again.
#include <QAbstractButton>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMetaProperty>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "localisation/temp_folder.h"
#include "localisation/vel_inifile.h"
#include "localisation/vel_lang.h"
#include "text/vel_utils.h"
#include "ui/ui_test_support.h"
#include "ui/vel_collection.h"
#include "ui/vel_dlgresstrings.h"
#include "ui/vel_messagedlg.h"
#include "ui/vel_qtstrings.h"
#include "wizard/vel_converter.h"
#include "wizard/vel_data.h"

namespace {

namespace fs = std::filesystem;

const fs::path kShippedDir = fs::path(TICKORA_SOURCE_DIR) / "Languages";
constexpr const char* kGerman = "TickoraConverter_de.mnLang";
constexpr const char* kEnglish = "TickoraConverter_en.mnLang";
constexpr const char* kFormClass = "TVelConverter.";

// The ClassProperties entries of a shipped file, paths without the form class.
std::map<std::string, std::string> DesignedTexts(const char* file) {
  TVelLangIniFile ini((kShippedDir / file).string());
  std::map<std::string, std::string> texts;
  if (TVelIniItemList* items = ini.FindSection("ClassProperties")) {
    for (const TVelIniItem& item : *items) {
      EXPECT_TRUE(item.Name.starts_with(kFormClass)) << item.Name;
      texts[item.Name.substr(std::string_view(kFormClass).size())] = item.Value;
    }
  }
  return texts;
}

// The text shown for a designed text property, read through the widget's own accessors rather
// than the translator, so that a path the translator cannot reach shows up as missing.
std::optional<QString> ShownText(QObject& object, const std::string& property) {
  const int index = object.metaObject()->indexOfProperty(property.c_str());
  if (index >= 0) {
    const QMetaProperty meta = object.metaObject()->property(index);
    if (meta.metaType().id() != QMetaType::QString) return std::nullopt;
    return meta.read(&object).toString();
  }
  if (property != "Caption") return std::nullopt;
  if (auto* page = qobject_cast<QWidget*>(&object)) {
    if (auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget())) {
      if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
        return tabs->tabText(tabs->indexOf(page));
      }
    }
  }
  if (auto* button = qobject_cast<QAbstractButton*>(&object)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(&object)) return label->text();
  if (auto* group = qobject_cast<QGroupBox*>(&object)) return group->title();
  if (auto* widget = qobject_cast<QWidget*>(&object); widget && widget->isWindow()) {
    return widget->windowTitle();
  }
  return std::nullopt;
}

// Follows a designed path ("cxRadioGroupLabels.Properties.Items[1].Caption", "Caption") from
// the form: a component by its objectName (exactly one), then object properties and collection
// items; nullopt when a step does not exist.
std::optional<QString> Resolve(QWidget& form, const std::string& path) {
  std::vector<std::string> steps;
  SplitString(path, ".", steps, true, false);
  QObject* object = &form;
  size_t first = 0;
  if (steps.size() > 1) {
    const auto found = form.findChildren<QObject*>(QString::fromStdString(steps[0]));
    if (found.size() != 1) return std::nullopt;
    object = found.front();
    first = 1;
  }
  for (size_t i = first; i + 1 < steps.size(); ++i) {
    std::string name = steps[i];
    int item = -1;
    if (const size_t bracket = name.find('['); bracket != std::string::npos) {
      item = std::stoi(name.substr(bracket + 1));
      name.resize(bracket);
    }
    const int index = object->metaObject()->indexOfProperty(name.c_str());
    if (index < 0) return std::nullopt;
    QObject* value = qvariant_cast<QObject*>(object->metaObject()->property(index).read(object));
    if (!value) return std::nullopt;
    if (item >= 0) {
      auto* collection = qobject_cast<TVelCollection*>(value);
      if (!collection || !collection->Item(item)) return std::nullopt;
      value = collection->Item(item);
    }
    object = value;
  }
  return ShownText(*object, steps.back());
}

// The wizard on a program folder of its own, which holds the shipped files when the case wants
// them.
class ShippedLanguageWizard : public ::testing::Test {
 protected:
  void Open(bool withLanguages) {
    if (withLanguages) {
      fs::create_directories(fs::path(folder_.Path()) / "Languages");
      for (const char* file : {kGerman, kEnglish}) {
        fs::copy_file(kShippedDir / file, fs::path(folder_.Path()) / "Languages" / file);
      }
    }
    data_ = std::make_unique<TVelData>(folder_.Path());
    form_ = std::make_unique<TVelConverter>(*data_);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    form_.reset();
    data_.reset();
  }

  // Every path of the file names a live property that shows the file's text.
  void ExpectShows(const std::map<std::string, std::string>& texts) {
    for (const auto& [path, text] : texts) {
      const std::optional<QString> shown = Resolve(*form_, path);
      ASSERT_TRUE(shown.has_value()) << "no live property for " << kFormClass << path;
      EXPECT_EQ(shown->toStdString(), ToQString(text).toStdString()) << path;
    }
  }

  TempFolder folder_;
  std::unique_ptr<TVelData> data_;
  std::unique_ptr<TVelConverter> form_;
};

// Without any language file the window shows its design, which the German file repeats path for
// path: a misspelt path, a missing objectName or a design text that drifted from the file fail.
TEST_F(ShippedLanguageWizard, GermanFileRepeatsTheDesign) {
  Open(false);
  ASSERT_EQ(VelLang()->FileName(), "");
  const auto german = DesignedTexts(kGerman);
  ASSERT_FALSE(german.empty());
  ExpectShows(german);
}

TEST_F(ShippedLanguageWizard, ChooserSwitchesEveryDesignedTextToEnglishAndBack) {
  Open(true);
  const std::string germanFile = folder_.Path() + "Languages/" + kGerman;
  const std::string englishFile = folder_.Path() + "Languages/" + kEnglish;
  ASSERT_EQ(VelLang()->FileName(), germanFile);  // chosen at start-up by its locale

  TVelImageComboBox& chooser = *form_->cxComboBoxLanguages;
  ASSERT_EQ(chooser.count(), 2);
  EXPECT_EQ(chooser.itemText(0).toStdString(), "Deutsch");
  EXPECT_EQ(chooser.itemText(1).toStdString(), "English");
  for (int i = 0; i < chooser.count(); ++i) {
    EXPECT_FALSE(chooser.itemIcon(i).isNull()) << "no flag for item " << i;
  }
  EXPECT_EQ(chooser.Value().toStdString(), germanFile);

  // The operator picks English with the keyboard.
  chooser.setFocus();
  QTest::keyClick(&chooser, Qt::Key_Down);
  ASSERT_EQ(chooser.Value().toStdString(), englishFile);
  EXPECT_EQ(VelLang()->FileName(), englishFile);
  EXPECT_EQ(VelLang()->Global().Locale, "en_GB");

  const auto english = DesignedTexts(kEnglish);
  ExpectShows(english);
  // The radio item by its path, on the button the operator reads.
  EXPECT_EQ(form_->cxRadioGroupLabels->Button(1)->text(),
            ToQString(english.at("cxRadioGroupLabels.Properties.Items[1].Caption")));
  EXPECT_EQ(form_->VelPageControl->tabText(form_->VelPageControl->indexOf(form_->cxTSOptions)),
            QStringLiteral("Settings"));
  // The library texts follow: the message dialog's buttons and kind texts.
  EXPECT_EQ(MessageDlgButtonCaption(mrYes), "&Yes");
  EXPECT_EQ(MessageDlgButtonCaption(mrCancel), "&Cancel");
  EXPECT_EQ(LibraryText(TVelLibraryTextTarget::MessageDlgTitle, "Fehler"), "Error");

  QTest::keyClick(&chooser, Qt::Key_Up);
  ASSERT_EQ(VelLang()->FileName(), germanFile);
  ExpectShows(DesignedTexts(kGerman));
  EXPECT_EQ(MessageDlgButtonCaption(mrYes), "&Ja");
}

// The context menus of the text fields speak the interface's language, Qt's own entries included,
// and name shortcuts with the language's key names: "Strg+Z" in German, "Ctrl+Z" in English.
TEST_F(ShippedLanguageWizard, TextFieldMenusFollowTheLanguage) {
  Open(true);
  QTest::mouseClick(form_->cxButtonNext, Qt::LeftButton);
  ASSERT_EQ(form_->VelPageControl->currentWidget(), form_->cxTSZRKLogin);
  const auto menuOf = [](QWidget* field) {
    const std::optional<QStringList> texts = ContextMenuTexts(*field);
    EXPECT_TRUE(texts.has_value()) << field->objectName().toStdString();
    return texts.value_or(QStringList());
  };

  const QString undo = QCoreApplication::translate("QLineEdit", "&Undo");
  ASSERT_NE(undo, "&Undo") << "Qt's German texts are not loaded";
  for (QWidget* field : {static_cast<QWidget*>(form_->cxEditZRKLoginHost),
                         static_cast<QWidget*>(form_->cxEditZRKLoginPort)}) {
    const QStringList menu = menuOf(field);
    const std::string shown = menu.join(u'|').toStdString();
    EXPECT_TRUE(menu.contains(undo + "\tStrg+Z")) << shown;
    EXPECT_FALSE(shown.find("Ctrl") != std::string::npos) << shown;
  }
  // The passwords have no menu at all.
  EXPECT_FALSE(ContextMenuTexts(*form_->cxEditZRKLoginPassword).has_value());

  TVelImageComboBox& chooser = *form_->cxComboBoxLanguages;
  chooser.setFocus();
  QTest::keyClick(&chooser, Qt::Key_Down);
  ASSERT_EQ(VelLang()->Global().Locale, "en_GB");
  const QStringList english = menuOf(form_->cxEditZRKLoginHost);
  EXPECT_TRUE(english.contains("&Undo\tCtrl+Z")) << english.join(u'|').toStdString();
}

}  // namespace
