#include "wizard/vel_data.h"

#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTimer>
#include <stdexcept>

#include "localisation/vel_lang.h"
#include "rpc/client/vel_rpcclientmanager.h"
#include "text/vel_utils.h"
#include "ui/vel_dlgresstrings.h"
#include "ui/vel_formtranslate.h"
#include "ui/vel_imagecombobox.h"
#include "ui/vel_qtstrings.h"
#include "ui/vel_vclutils.h"

namespace {

TVelData* instance = nullptr;

}  // namespace

TVelData::TVelData(std::string appPath) {
  if (instance) throw std::logic_error("TVelData exists already");
  TVelLang& lang = CreateVelLang();
  InstallFormTranslator(lang);

  tempPath_ = GetTempFolder() + "MERIDAN/" + std::to_string(::getpid()) + "/";
  // Without the folder the work files fail later with their own messages.
  ForceFolder(tempPath_);

  if (appPath.empty()) {
    folders_ = ProgramFolders(RunningProgramFolder());
    QDir::setCurrent(QString::fromLocal8Bit(folders_.Program));
  } else {
    folders_ = ProgramFolders(appPath);
  }

  if (SelectLanguageByLocale(LanguagesPath(), kVelLangFileMask, "de_DE", lang)) {
    lang.Apply();
    ApplyLibraryTexts();
  }

  if (auto skin = LoadSkinFile(QString::fromLocal8Bit(DataPath() + "Skins/MERIDAN.qss"))) {
    SetActiveSkin(std::move(skin));
  }
  clientManagerTimer_ = std::make_unique<QTimer>();
  clientManagerTimer_->setInterval(250);
  QObject::connect(clientManagerTimer_.get(), &QTimer::timeout, [] { RpcClientManager.Tick(); });
  clientManagerTimer_->start();
  instance = this;
}

TVelData::~TVelData() {
  instance = nullptr;
  clientManagerTimer_.reset();
  DeleteFolder(tempPath_, true);
  if (ActiveSkin()) SetActiveSkin(nullptr);
  ResetLibraryTexts();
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
