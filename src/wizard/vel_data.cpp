/*
 * Builds the process-wide data module, one instance at a time and reachable through Instance. It
 * holds the per-process temporary folder, the program and data folders, the language object with
 * its form and Qt translations, the optional skin, and a timer that ticks the RPC client manager.
 * The constructor sets up the language before the skin and the timer and publishes the instance
 * last. The destructor unpublishes it first and ends by destroying the language object.
 */
#include "wizard/vel_data.h"

#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTimer>
#include <stdexcept>

#include "engine/vel_convertcontext.h"
#include "localisation/vel_lang.h"
#include "rpc/client/vel_rpcclientmanager.h"
#include "text/vel_utils.h"
#include "ui/vel_dlgresstrings.h"
#include "ui/vel_formtranslate.h"
#include "ui/vel_imagecombobox.h"
#include "ui/vel_qtstrings.h"
#include "ui/vel_qttranslations.h"
#include "ui/vel_vclutils.h"

namespace {

// Set as the constructor's last step and cleared as the destructor's first.
TVelData* instance = nullptr;

// Qt's own texts follow the language; without a language file the program speaks its compiled
// German.
void LoadQtTextsOf(TVelLang& lang) {
  // Called directly once when no language file is selected, and through ChangedEvents on every
  // later language change.
  LoadQtTranslations(lang.Global().Locale.empty() ? "de_DE" : lang.Global().Locale);
}

}  // namespace

TVelData::TVelData(std::string appPath) {
  // Checked before any side effect, so a second attempt leaves the first module untouched.
  if (instance) throw std::logic_error("TVelData exists already");
  TVelLang& lang = CreateVelLang();
  InstallFormTranslator(lang);

  try {
    // If the folder cannot be made, tempPath_ is still derived from the default root and the
    // process ID, so TempPath is never empty; tempFolder_ then stays null and the destructor has
    // no folder to delete.
    tempFolder_ = std::make_unique<TVelProcessTempFolder>();
    tempPath_ = tempFolder_->Path();
  } catch (const std::exception&) {
    // Without the folder the work files fail later with their own messages.
    tempPath_ = TVelProcessTempFolder::FolderOf(TVelProcessTempFolder::DefaultRoot(), ::getpid());
  }

  // Only the derived folder becomes the current folder, so relative paths resolve there; a folder
  // given by the caller leaves the current folder as it is.
  if (appPath.empty()) {
    folders_ = ProgramFolders(RunningProgramFolder());
    QDir::setCurrent(QString::fromLocal8Bit(folders_.Program));
  } else {
    folders_ = ProgramFolders(appPath);
  }

  // Registered before the selection, so a language applied from here on also reloads Qt's texts.
  lang.ChangedEvents().Add(LoadQtTextsOf);
  if (SelectLanguageByLocale(LanguagesPath(), kVelLangFileMask, "de_DE", lang)) {
    lang.Apply();
    ApplyLibraryTexts();
  } else {
    LoadQtTextsOf(lang);
  }

  // When no skin is loaded, SetActiveSkin is not called and the default look stays.
  if (auto skin = LoadSkinFile(QString::fromLocal8Bit(DataPath() + "Skins/MERIDAN.qss"))) {
    SetActiveSkin(std::move(skin));
  }
  clientManagerTimer_ = std::make_unique<QTimer>();
  // The timer fires only while a Qt event loop runs on this thread.
  clientManagerTimer_->setInterval(250);
  QObject::connect(clientManagerTimer_.get(), &QTimer::timeout, [] { RpcClientManager.Tick(); });
  clientManagerTimer_->start();
  instance = this;
}

TVelData::~TVelData() {
  // The timer is stopped next, before the temporary folder and the language are freed.
  instance = nullptr;
  clientManagerTimer_.reset();
  tempFolder_.reset();
  if (ActiveSkin()) SetActiveSkin(nullptr);
  ResetLibraryTexts();
  UnloadQtTranslations();
  // The form translator is detached before the language object is destroyed.
  if (TVelLang* lang = VelLang()) lang->SetFormTranslator(nullptr);
  DestroyVelLang();
}

TVelData* TVelData::Instance() {
  return instance;
}

void TVelData::FillLanguageChooser(TVelImageComboBox& chooser) const {
  chooser.ClearItems();
  chooser.ClearImages();
  TVelLangEnumerator languages;
  languages.Enumerate(LanguagesPath(), kVelLangFileMask);
  for (size_t i = 0; i < languages.Count(); ++i) {
    const TVelLangBase& language = languages.Items(i);
    int image = -1;
    if (!language.Icon().empty()) {
      const QByteArray png(language.Icon().data(), static_cast<qsizetype>(language.Icon().size()));
      QPixmap flag;
      if (flag.loadFromData(png, "PNG")) image = chooser.AddImage(QIcon(flag));
    }
    chooser.AddItem(ToQString(language.Global().Language),
                    QString::fromLocal8Bit(language.FileName()), image);
  }
  // A file that failed to load is listed with an empty file name: no language loaded selects
  // nothing, not that entry.
  const TVelLang* lang = VelLang();
  if (lang && !lang->FileName().empty()) {
    chooser.SetValue(QString::fromLocal8Bit(lang->FileName()));
  } else {
    const QSignalBlocker quiet(&chooser);
    chooser.setCurrentIndex(-1);
  }
}
