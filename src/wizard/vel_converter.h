// The main window of the wizard: six pages from the welcome to the finished page, the two
// connection tests that guard the credentials pages, and the migration run with its progress.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "engine/vel_journal.h"
#include "ui/vel_controls.h"
#include "ui/vel_form.h"
#include "ui/vel_imagecombobox.h"
#include "ui/vel_pagecontrol.h"
#include "ui/vel_radiogroup.h"
#include "wizard/vel_finishedtext.h"

class TVelCheckMNLoginThread;
class TVelCheckZRKLoginThread;
class TVelConvertThread;
class TVelData;
class TVelPhaseTable;

class TVelConverter : public TVelForm {
  Q_OBJECT

 public:
  // data: the data module whose folders and languages the window uses.
  explicit TVelConverter(TVelData& data, QWidget* owner = nullptr);
  ~TVelConverter() override;

  // The designed components; each carries its name as objectName, which is how language files
  // address its texts ("TVelConverter.cxButtonNext.Caption").
  TVelPanel* VelPanelTitle;
  QLabel* ImageZrkLogo;
  QLabel* Image1;
  QLabel* ImageMeridan;
  TVelBevel* VelBevelTitle;
  TVelPanel* VelPanelNavigation;
  TVelBevel* VelBevelButtons;
  QPushButton* cxButtonCancel;
  TVelImageComboBox* cxComboBoxLanguages;
  QLabel* cxLabelVersion;
  QPushButton* cxButtonBack;
  QPushButton* cxButtonNext;
  TVelPanel* VelPanelMain;
  TVelPageControl* VelPageControl;

  TVelTabSheet* cxTSWelcome;
  QLabel* cxLabelWelcomeTitle;
  QLabel* cxLabelWelcomeText1;
  QLabel* cxLabelWelcomeText2;
  QLabel* cxLabelWelcomeText3;

  TVelTabSheet* cxTSZRKLogin;
  QLabel* cxLabelZRKLoginTitle;
  QLabel* cxLabelZRKLoginText1;
  QLabel* cxLabelLoginText2;
  QLabel* cxLabelZRKLoginText3;
  QLabel* cxLabelZRKLoginHost;
  QLineEdit* cxEditZRKLoginHost;
  QLabel* cxLabelZRKLoginPort;
  QSpinBox* cxEditZRKLoginPort;
  QLabel* cxLabelZRKLoginDatabase;
  QLineEdit* cxEditZRKLoginDatabase;
  QLabel* cxLabelZRKLoginUsername;
  QLineEdit* cxEditZRKLoginUsername;
  QLabel* cxLabelZRKLoginPassword;
  QLineEdit* cxEditZRKLoginPassword;
  QPushButton* cxButtonZRKLoginCheckConnection;

  TVelTabSheet* cxTSMNLogin;
  QLabel* cxLabelMNLoginTitle;
  QLabel* cxLabelMNLoginText1;
  QLabel* cxLabelMNLoginText2;
  QLabel* cxLabel5;
  QLineEdit* cxEditMNLoginHost;
  QLabel* cxLabel6;
  QSpinBox* cxEditMNLoginPort;
  QLabel* cxLabel7;
  QLineEdit* cxEditMNLoginUsername;
  QLabel* cxLabel8;
  QLineEdit* cxEditMNLoginPassword;
  QCheckBox* cxCheckBoxMNLoginUseEncryption;
  QPushButton* cxButtonMNLoginCheckConnection;

  TVelTabSheet* cxTSOptions;
  QLabel* cxLabelOptionsTitle;
  QLabel* cxLabelOptionsText1;
  TVelRadioGroup* cxRadioGroupLabels;
  QCheckBox* cxCheckBoxOptionsUsers;
  QCheckBox* cxCheckBoxOptionSignatures;
  QCheckBox* cxCheckBoxOptionTextBlocks;
  QCheckBox* cxCheckBoxOptionAccounts;

  TVelTabSheet* cxTSProgress;
  QLabel* cxLabelProgressTitle;
  QLabel* cxLabelProgressText1;
  QLabel* cxLabelProgressStatus;
  QProgressBar* cxProgressBar;

  TVelTabSheet* cxTSFinished;
  QLabel* ImageFinished;
  QLabel* cxLabelFinishedTitle;
  QLabel* cxLabelFinishedText;
  TVelPhaseTable* VelPhaseTable;
  QLabel* cxLabelShowLogFile;
  // Where the log was written, once it is; empty before.
  QLabel* cxLabelLogFilePath;

  QTimer* Progress;

  // Step marks of the pages (the tab sheet's ImageIndex).
  static constexpr int smNone = -1;
  static constexpr int smLeft = 0;
  static constexpr int smReached = 1;

  bool ZRKLoginChecked() const { return zrkLoginChecked_; }
  bool MNLoginChecked() const { return mnLoginChecked_; }
  bool MigrationDone() const { return migrationDone_; }
  bool TestRunning() const { return checkZRKLogin_ || checkMNLogin_; }
  bool MigrationRunning() const { return convertThread_ != nullptr; }
  // How the run ended, as the finished page tells it.
  using TRunEnd = TVelRunEnd;
  TRunEnd RunEnd() const { return runEnd_; }
  // Where this source and target keep the journal of their migration, and what it belongs to:
  // the ends as both passed tests found them and the options (both tests passed).
  std::string JournalFile() const;
  TVelJournalIdentity JournalIdentity() const;
  // Ready once the last migration thread has written its log (the file name, empty if none).
  std::shared_future<std::string> LogWritten() const { return logWritten_; }

  // Opens a file with the desktop's associated program; replaceable so that tests can watch it.
  std::function<bool(const std::string& fileName)> OpenFile;

  // Handlers of the design.
  void cxButtonBackClick();
  void cxButtonNextClick();
  void cxButtonCancelClick();
  bool VelPageControlPageChanging(int newIndex);
  void VelPageControlChange();
  void ProgressTimer();
  void cxTSProgressShow();
  void cxLabelShowLogFileClick();
  void cxComboBoxLanguagesPropertiesChange(const QString& fileName);
  void cxEditZRKLoginHostPropertiesChange();
  void cxEditMNLoginHostPropertiesChange();
  void cxButtonZRKLoginCheckConnectionClick();
  void cxButtonMNLoginCheckConnectionClick();

 public slots:
  // Esc does not close the wizard; the window's close box and Cancel do.
  void reject() override {}

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TAlive;

  void CreateDesign();
  void WireHandlers();
  void FormCreate();
  void FormShow();
  void SetBusy(bool hourglass);
  void SetIdle();
  // Locked: no tab can be clicked and no page but the progress page takes input.
  void LockPages(bool locked);
  void ShowCheckMissing(bool source);
  void StartMigration();
  void ShowMigrationError(const std::string& error);
  void ConvertThreadTerminate(TVelConvertThread& thread);
  // The finished page: how the run ended and how far each phase came, kept from the thread.
  void KeepRunEnd(TVelConvertThread& thread);
  // Titles, text, picture and table of the finished page for the kept end, in the current
  // language; the Back and Next buttons of the finished page.
  void ShowFinishedState();
  void ShowFinishedButtons();
  // After a language was applied: the form walk put the designed texts back, so what code set
  // is set again in the new language.
  void LanguageApplied();
  // The focus goes back where it was before the window was busy, or to the next sensible
  // control.
  void RestoreFocus();
  // Names the log's file under the link once the ended thread has written it.
  void ShowLogFilePath();
  void CheckZRKLoginThreadTerminate(TVelCheckZRKLoginThread& test);
  void CheckMNLoginThreadTerminate(TVelCheckMNLoginThread& test);
  // Runs the test's Execute in a worker thread and its end handler on this window's thread.
  template <class T>
  void RunTest(std::shared_ptr<T> test, void (TVelConverter::*end)(T&));
  int ActivePageIndex() const;
  TVelTabSheet* Page(int index) const;

  TVelData& data_;
  std::shared_ptr<TAlive> alive_;
  TVelConvertThread* convertThread_ = nullptr;
  std::shared_ptr<TVelCheckZRKLoginThread> checkZRKLogin_;
  std::shared_ptr<TVelCheckMNLoginThread> checkMNLogin_;
  bool migrationDone_ = false;
  bool zrkLoginChecked_ = false;
  bool mnLoginChecked_ = false;
  // The ends as the passed tests found them, for the journal.
  TVelJournalIdentity sourceEnd_;
  TVelJournalIdentity targetEnd_;
  bool hourglass_ = false;
  bool shown_ = false;
  int languageHandler_ = 0;
  QPointer<QWidget> focusBeforeBusy_;
  TRunEnd runEnd_ = TRunEnd::None;
  std::string runError_;
  std::shared_future<std::string> logWritten_;
  // The run's thread: joined once the run has ended, so that it does not outlive the program.
  std::thread convertWorker_;
};
