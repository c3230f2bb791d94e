/*
 * A wizard window that walks through its pages with Back and Next, tests the source database and
 * the target server credentials on detached threads, runs the migration on a worker thread, and
 * then shows how the run ended and where its log file is. Every page change passes through
 * VelPageControlPageChanging, which refuses to leave an untested credentials page and starts the
 * migration instead of leaving the progress page. Results from other threads come back as queued
 * calls on the application object and reach the window only through the shared TAlive record,
 * which the destructor clears. SetBusy and SetIdle bracket each test and run: they lock pages and
 * buttons, hold the wait cursor and restore the focus.
 */
#include "wizard/vel_converter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>

#include "engine/vel_checkmnlogin.h"
#include "engine/vel_checkzrklogin.h"
#include "engine/vel_convertthread.h"
#include "engine/vel_journal.h"
#include "engine/vel_trustsettings.h"
#include "localisation/vel_lang.h"
#include "text/vel_format.h"
#include "text/vel_utils.h"
#include "ui/vel_dlgresstrings.h"
#include "ui/vel_editmenu.h"
#include "ui/vel_messagedlg.h"
#include "ui/vel_qtstrings.h"
#include "ui/vel_vclutils.h"
#include "wizard/vel_data.h"
#include "wizard/vel_journalprompt.h"
#include "wizard/vel_phasetable.h"

// Lets work that arrives from worker threads find out whether the window still exists; read and
// written on the window's thread only.
struct TVelConverter::TAlive {
  // Points to the window while it exists and is set to null by the destructor. Every queued end
  // handler checks it before touching the window.
  TVelConverter* Form;
};

namespace {

// A shown text: the language's text for key, else the German default (written here in UTF-8).
std::string Text(std::string_view key, std::string_view utf8Default) {
  // The UTF-8 default is converted to Cp1252 before it is passed on as the fallback text.
  return VelLangText(key, Utf8ToCp1252(utf8Default));
}

}  // namespace

// The widgets are created first, then the handlers are connected, then FormCreate sets the
// starting state. The language handler is registered last and removed again in the destructor.
// OpenFile defaults to the shell opener and is called only through the member, so it can be
// replaced.
TVelConverter::TVelConverter(TVelData& data, QWidget* owner)
    : TVelForm(owner), data_(data), alive_(std::make_shared<TAlive>(TAlive{this})) {
  OpenFile = [](const std::string& fileName) { return OpenWithShell(fileName); };
  CreateDesign();
  DesignLoaded();
  WireHandlers();
  FormCreate();
  if (TVelLang* lang = VelLang()) {
    languageHandler_ = lang->ChangedEvents().Add([this](TVelLang&) { LanguageApplied(); });
  }
}

// Clearing alive_->Form happens first. After that, queued test ends and the run's OnTerminate no
// longer reach this window.
TVelConverter::~TVelConverter() {
  if (TVelLang* lang = VelLang(); lang && languageHandler_) {
    lang->ChangedEvents().Remove(languageHandler_);
  }
  alive_->Form = nullptr;
  // The thread frees itself; its end is no longer reported to anybody.
  if (convertThread_) convertThread_->Terminate();
  // A run that has ended only writes its log now; one still going cannot be waited for here,
  // its end handler needs this thread.
  if (convertWorker_.joinable()) {
    // ConvertThreadTerminate clears convertThread_, so a non-null value here means the run has not
    // yet reported its end.
    if (convertThread_) {
      convertWorker_.detach();
    } else {
      convertWorker_.join();
    }
  }
  // Balances the override cursor that SetBusy pushed, when the window is destroyed while it is
  // busy.
  if (hourglass_) QApplication::restoreOverrideCursor();
}

void TVelConverter::WireHandlers() {
  connect(cxButtonBack, &QPushButton::clicked, this, [this] { cxButtonBackClick(); });
  connect(cxButtonNext, &QPushButton::clicked, this, [this] { cxButtonNextClick(); });
  connect(cxButtonCancel, &QPushButton::clicked, this, [this] { cxButtonCancelClick(); });
  // The hook returns whether the change may happen; returning false keeps the current page.
  VelPageControl->OnPageChanging = [this](int index) { return VelPageControlPageChanging(index); };
  connect(VelPageControl, &QTabWidget::currentChanged, this, [this] { VelPageControlChange(); });
  connect(Progress, &QTimer::timeout, this, [this] { ProgressTimer(); });
  connect(cxTSProgress, &TVelTabSheet::Shown, this, [this] { cxTSProgressShow(); });
  // The label has no click signal, so eventFilter turns mouse releases on it into clicks.
  cxLabelShowLogFile->installEventFilter(this);
  connect(cxComboBoxLanguages, &TVelImageComboBox::ValueChosen, this,
          [this](const QString& value) { cxComboBoxLanguagesPropertiesChange(value); });

  // The database field and the port do not affect whether the test button is enabled, but changing
  // them still drops a test that has passed.
  const auto zrkChange = [this] { cxEditZRKLoginHostPropertiesChange(); };
  for (QLineEdit* edit : {cxEditZRKLoginHost, cxEditZRKLoginDatabase, cxEditZRKLoginUsername,
                          cxEditZRKLoginPassword}) {
    connect(edit, &QLineEdit::textChanged, this, zrkChange);
  }
  connect(cxEditZRKLoginPort, &QSpinBox::valueChanged, this, zrkChange);

  const auto mnChange = [this] { cxEditMNLoginHostPropertiesChange(); };
  for (QLineEdit* edit : {cxEditMNLoginHost, cxEditMNLoginUsername, cxEditMNLoginPassword}) {
    connect(edit, &QLineEdit::textChanged, this, mnChange);
  }
  connect(cxEditMNLoginPort, &QSpinBox::valueChanged, this, mnChange);
  // The options decide what the target test must allow, so they share its change handler.
  for (QCheckBox* box :
       {cxCheckBoxMNLoginUseEncryption, cxCheckBoxOptionsUsers, cxCheckBoxOptionSignatures,
        cxCheckBoxOptionTextBlocks, cxCheckBoxOptionAccounts}) {
    connect(box, &QCheckBox::toggled, this, mnChange);
  }

  connect(cxButtonZRKLoginCheckConnection, &QPushButton::clicked, this,
          [this] { cxButtonZRKLoginCheckConnectionClick(); });
  connect(cxButtonMNLoginCheckConnection, &QPushButton::clicked, this,
          [this] { cxButtonMNLoginCheckConnectionClick(); });
}

// The minimum size is the designed size, so the window cannot be shrunk below its layout. All
// three progress flags start out false.
void TVelConverter::FormCreate() {
  cxLabelVersion->setText(ToQString(FileVersionText(false)));
  convertThread_ = nullptr;
  migrationDone_ = zrkLoginChecked_ = mnLoginChecked_ = false;
  setMinimumSize(size());
  data_.FillLanguageChooser(*cxComboBoxLanguages);
  UseEditMenus(*this);
  // Inputs and labels take the screen's font; sizes and styles stay as designed.
  const QString family = QApplication::font().family();
  for (QWidget* widget : findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(widget) || qobject_cast<QLineEdit*>(widget) ||
        qobject_cast<QAbstractSpinBox*>(widget)) {
      QFont font = widget->font();
      font.setFamily(family);
      widget->setFont(font);
    }
  }
  // Only the first page starts as reached. The smNone mark on the others is what
  // VelPageControlPageChanging uses to refuse jumps ahead through the tabs.
  for (int i = 0; i < VelPageControl->count(); ++i) {
    Page(i)->SetImageIndex(i == 0 ? smReached : smNone);
  }
  VelPageControl->setCurrentIndex(0);
}

void TVelConverter::showEvent(QShowEvent* event) {
  TVelForm::showEvent(event);
  FormShow();
}

// Runs on every show event, so the skin colour is fetched again and the window is centred again
// each time it is shown.
void TVelConverter::FormShow() {
  VelPanelMain->SetColor(GetSkinColor("MainBackgroundColor", clBtnFace));
  CenterOnWorkArea();
  if (cxButtonNext->isEnabled()) cxButtonNext->setFocus();
}

// Closing is refused while a migration or either connection test is running. This also covers the
// Cancel button and the Close button on the last page.
void TVelConverter::closeEvent(QCloseEvent* event) {
  if (convertThread_ || checkZRKLogin_ || checkMNLogin_) {
    event->ignore();
    return;
  }
  // Not QDialog's handler: it would reject, which does nothing here.
  QWidget::closeEvent(event);
}

// A left-button release on the log label acts as a click and is consumed. Everything else goes to
// the base filter.
bool TVelConverter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cxLabelShowLogFile && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    cxLabelShowLogFileClick();
    return true;
  }
  return TVelForm::eventFilter(watched, event);
}

int TVelConverter::ActivePageIndex() const {
  return VelPageControl->currentIndex();
}

// Every page of VelPageControl is assumed to be a TVelTabSheet, because the cast is not checked.
TVelTabSheet* TVelConverter::Page(int index) const {
  return static_cast<TVelTabSheet*>(VelPageControl->widget(index));
}

// focusBeforeBusy_ is recorded only on the first call, so repeated busy calls keep the widget that
// had focus before the first one. hourglass_ prevents pushing the wait cursor twice, because each
// push needs its own restore.
void TVelConverter::SetBusy(bool hourglass) {
  if (!focusBeforeBusy_) focusBeforeBusy_ = focusWidget();
  LockPages(true);
  cxButtonBack->setEnabled(false);
  cxButtonNext->setEnabled(false);
  cxComboBoxLanguages->setEnabled(false);
  if (hourglass && !hourglass_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    hourglass_ = true;
  }
}

// Back is enabled only past the first page and never on the finished page. Next is always enabled
// again.
void TVelConverter::SetIdle() {
  LockPages(false);
  cxButtonBack->setEnabled(ActivePageIndex() > 0 &&
                           VelPageControl->currentWidget() != cxTSFinished);
  cxButtonNext->setEnabled(true);
  cxComboBoxLanguages->setEnabled(true);
  if (hourglass_) {
    QApplication::restoreOverrideCursor();
    hourglass_ = false;
  }
  RestoreFocus();
}

// The tab bar is disabled as well, so no page can be reached by clicking its tab while busy.
void TVelConverter::LockPages(bool locked) {
  VelPageControl->tabBar()->setEnabled(!locked);
  // The progress page has nothing to change and shows the run: it stays drawn as active.
  for (int i = 0; i < VelPageControl->count(); ++i) {
    Page(i)->setEnabled(!locked || Page(i) == cxTSProgress);
  }
}

// The remembered widget is cleared first, so the next SetBusy records afresh. When that widget is
// now hidden, disabled or cannot take focus, Next gets the focus instead, if it can.
void TVelConverter::RestoreFocus() {
  QWidget* before = focusBeforeBusy_;
  focusBeforeBusy_ = nullptr;
  const auto canTake = [this](QWidget* widget) {
    return widget && widget->isVisibleTo(this) && widget->isEnabled() &&
           widget->focusPolicy() != Qt::NoFocus;
  };
  if (canTake(before)) {
    before->setFocus();
  } else if (canTake(cxButtonNext)) {
    cxButtonNext->setFocus();
  }
}

// Moves to the next visible tab, skipping hidden ones. For example, from index 2 with tab 3
// hidden, it selects 4. With no visible page after the current one, it closes the window; that is
// how the finished page's Close button works.
void TVelConverter::cxButtonNextClick() {
  for (int i = ActivePageIndex() + 1; i < VelPageControl->count(); ++i) {
    if (VelPageControl->isTabVisible(i)) {
      VelPageControl->SelectPage(i);
      return;
    }
  }
  close();
}

// Moves to the previous visible tab. On the first visible page it does nothing.
void TVelConverter::cxButtonBackClick() {
  for (int i = ActivePageIndex() - 1; i >= 0; --i) {
    if (VelPageControl->isTabVisible(i)) {
      VelPageControl->SelectPage(i);
      return;
    }
  }
}

// During a run, Cancel only asks the thread to stop; KeepRunEnd later reports the run as Stopped.
// Otherwise Cancel closes the window, which closeEvent still refuses while a test is running.
void TVelConverter::cxButtonCancelClick() {
  if (convertThread_) {
    convertThread_->Terminate();
  } else {
    close();
  }
}

// Everything is allowed before the window is shown, which lets FormCreate select the first page.
// Once a run is going or the finished page is reached, the page can no longer change.
bool TVelConverter::VelPageControlPageChanging(int newIndex) {
  if (!isVisible()) return true;
  if (convertThread_ || VelPageControl->currentWidget() == cxTSFinished) return false;
  const int active = ActivePageIndex();
  const int count = VelPageControl->count();
  // Distance to the next visible page; past the last page when there is none.
  int distance = 1;
  while (active + distance < count && !VelPageControl->isTabVisible(active + distance))
    ++distance;
  TVelTabSheet* requested = Page(newIndex);
  // A page never reached may be entered only as the next visible page. For example: active page 1,
  // tab 2 hidden, five pages; then distance is 2, page 3 may be entered, and page 4 is refused.
  if (requested->ImageIndex() == smNone && newIndex > active + distance) return false;
  if (newIndex > active) {
    QWidget* current = Page(active);
    if (current == cxTSZRKLogin && !zrkLoginChecked_) {
      ShowCheckMissing(true);
      return false;
    }
    if (current == cxTSMNLogin && !mnLoginChecked_) {
      ShowCheckMissing(false);
      return false;
    }
    // The first Next on the progress page starts the run and stays on the page. After
    // ConvertThreadTerminate sets migrationDone_, the same check lets the page be left.
    if (current == cxTSProgress && !convertThread_ && !migrationDone_) {
      StartMigration();
      return false;
    }
  }
  // Entering a page marks it reached; leaving a page forward marks it left. The redraw lock set
  // here is released by VelPageControlChange.
  if (requested->ImageIndex() == smNone) requested->SetImageIndex(smReached);
  if (newIndex > active) Page(active)->SetImageIndex(smLeft);
  LockRedraw(*VelPanelMain);
  return true;
}

// When the window is not yet visible, this returns before unlocking, but PageChanging also skips
// the lock in that case.
void TVelConverter::VelPageControlChange() {
  if (!isVisible()) return;
  QWidget* page = VelPageControl->currentWidget();
  if (page == cxTSFinished) {
    ShowFinishedButtons();
  } else {
    // Back is hidden on the first page and shown on every other page except the finished one.
    cxButtonBack->setVisible(ActivePageIndex() > 0);
  }
  // A credentials page must be tested again each time it is entered.
  if (page == cxTSZRKLogin) {
    cxEditZRKLoginHostPropertiesChange();
    cxEditZRKLoginHost->setFocus();
  } else if (page == cxTSMNLogin) {
    cxEditMNLoginHostPropertiesChange();
    cxEditMNLoginHost->setFocus();
  }
  // Releases the lock taken in VelPageControlPageChanging and redraws the panel with all its
  // children.
  UnlockRedraw(*VelPanelMain, true);
}

void TVelConverter::ShowCheckMissing(bool source) {
  QPushButton* test = source ? cxButtonZRKLoginCheckConnection : cxButtonMNLoginCheckConnection;
  std::vector<std::string> captions{Text("TVelConverter.Ok", "OK")};
  // The offer to test now appears only when the test button is enabled, that is when host, user
  // name and password are all filled in.
  if (test->isEnabled()) captions.push_back(Text("TVelConverter.CheckLoginNow", "Jetzt testen"));
  const int result =
      source ? ShowMessageDlgCaptions(
                   Text("TVelConverter.ZRKLoginCheckMissingTitle",
                        "Testen der MS-SQL Datenbankverbindung"),
                   Text("TVelConverter.ZRKLoginCheckMissingText",
                        "Sie müssen die MS-SQL Datenbankverbindung testen, um die Migration "
                        "fortsetzen zu können."),
                   dkInformation, captions)
             : ShowMessageDlgCaptions(
                   Text("TVelConverter.MNLoginCheckMissingTitle",
                        "Testen der MERIDAN Serververbindung"),
                   Text("TVelConverter.MNLoginCheckMissingText",
                        "Sie müssen die MERIDAN Serververbindung testen, um die Migration "
                        "fortsetzen zu können."),
                   dkInformation, captions);
  if (result == 101) {
    test->click();
  } else if (test->isVisible() && test->isEnabled()) {
    test->setFocus();
  }
}

// The test button is enabled only when host, user name and password are all non-empty. Every call
// also drops a passed test, so any edit after testing forces a new test.
void TVelConverter::cxEditZRKLoginHostPropertiesChange() {
  cxButtonZRKLoginCheckConnection->setEnabled(!cxEditZRKLoginHost->text().isEmpty() &&
                                              !cxEditZRKLoginUsername->text().isEmpty() &&
                                              !cxEditZRKLoginPassword->text().isEmpty());
  zrkLoginChecked_ = false;
}

void TVelConverter::cxEditMNLoginHostPropertiesChange() {
  cxButtonMNLoginCheckConnection->setEnabled(!cxEditMNLoginHost->text().isEmpty() &&
                                             !cxEditMNLoginUsername->text().isEmpty() &&
                                             !cxEditMNLoginPassword->text().isEmpty());
  mnLoginChecked_ = false;
}

// Execute runs on a detached thread, and the end handler is queued to the application object
// rather than to this window, which may be gone by then. Both lambdas hold the shared test, so it
// outlives a reset of the window's pointer. If the thread cannot be started, the error is stored
// and the handler runs at once, on this thread.
template <class T>
void TVelConverter::RunTest(std::shared_ptr<T> test, void (TVelConverter::*end)(T&)) {
  try {
    std::thread([test, alive = alive_, end] {
      test->Execute();
      QMetaObject::invokeMethod(
          qApp,
          [test, alive, end] {
            if (alive->Form) (alive->Form->*end)(*test);
          },
          Qt::QueuedConnection);
    }).detach();
  } catch (const std::exception& e) {
    // No thread: the test ends at once with the reason.
    test->ErrorMessage = e.what();
    (this->*end)(*test);
  }
}

void TVelConverter::cxButtonZRKLoginCheckConnectionClick() {
  SetBusy(true);
  cxButtonZRKLoginCheckConnection->setEnabled(false);
  // A test still running is forgotten; its end is ignored.
  checkZRKLogin_.reset();
  zrkLoginChecked_ = false;
  auto test = std::make_shared<TVelCheckZRKLoginThread>();
  test->Host = FromQString(cxEditZRKLoginHost->text());
  test->Port = cxEditZRKLoginPort->value();
  test->Database = FromQString(cxEditZRKLoginDatabase->text());
  test->Username = FromQString(cxEditZRKLoginUsername->text());
  test->Password = FromQString(cxEditZRKLoginPassword->text());
  test->AppPath = data_.AppPath();
  // The test is stored before it starts, so that its end handler can recognise it as the current
  // one.
  checkZRKLogin_ = test;
  RunTest(std::move(test), &TVelConverter::CheckZRKLoginThreadTerminate);
}

void TVelConverter::CheckZRKLoginThreadTerminate(TVelCheckZRKLoginThread& test) {
  // Ends of tests that a newer click has replaced or forgotten are ignored.
  if (checkZRKLogin_.get() != &test) return;
  cxButtonZRKLoginCheckConnection->setEnabled(true);
  SetIdle();
  const TVelZRKLoginOutcome outcome = ZRKLoginOutcome(test);
  const std::string title = VelLangText(outcome.TitleKey, outcome.TitleDefault);
  if (outcome.IsError) {
    ShowMessageDlg(title, outcome.ErrorText, dkError, {mrOk});
  } else {
    // Only a passed test records the source endpoint. JournalFile and JournalIdentity read it
    // later, not the edit fields.
    zrkLoginChecked_ = outcome.Passed;
    if (outcome.Passed) {
      sourceEnd_ = {};
      sourceEnd_.SourceHost = test.Host;
      sourceEnd_.SourcePort = test.Port;
      sourceEnd_.SourceDatabase = test.Database;
      sourceEnd_.SourceVersion = test.Version;
    }
    std::string text = VelLangText(outcome.TextKey, outcome.TextDefault);
    // Only the success text gets the ticket count filled in.
    if (outcome.Passed) text = VelFormat(text, {outcome.TicketCount});
    ShowMessageDlg(title, text, dkInformation, {mrOk});
  }
  // Clearing the pointer lets closeEvent allow closing again.
  checkZRKLogin_.reset();
}

void TVelConverter::cxButtonMNLoginCheckConnectionClick() {
  SetBusy(true);
  cxButtonMNLoginCheckConnection->setEnabled(false);
  checkMNLogin_.reset();
  mnLoginChecked_ = false;
  auto test = std::make_shared<TVelCheckMNLoginThread>();
  test->Host = FromQString(cxEditMNLoginHost->text());
  // Assumes the spin box's range lies within a 16-bit port.
  test->Port = static_cast<uint16_t>(cxEditMNLoginPort->value());
  test->Username = FromQString(cxEditMNLoginUsername->text());
  test->Password = FromQString(cxEditMNLoginPassword->text());
  test->UseEncryption = cxCheckBoxMNLoginUseEncryption->isChecked();
  test->TempPath = data_.TempPath();
  test->TrustFile = TrustSettingsFile();
  checkMNLogin_ = test;
  RunTest(std::move(test), &TVelConverter::CheckMNLoginThreadTerminate);
}

void TVelConverter::CheckMNLoginThreadTerminate(TVelCheckMNLoginThread& test) {
  if (checkMNLogin_.get() != &test) return;
  cxButtonMNLoginCheckConnection->setEnabled(true);
  SetIdle();
  if (test.HasError()) {
    ShowMessageDlg(Text("TVelConverter.MNLoginError", "Fehler beim Testen der Serververbindung"),
                   test.TakeError(), dkError, {mrOk});
  } else {
    mnLoginChecked_ = true;
    // Host, port, server name and certificate fingerprint of the passed test become the target
    // half of the journal identity.
    targetEnd_ = {};
    targetEnd_.TargetHost = test.Host;
    targetEnd_.TargetPort = test.Port;
    targetEnd_.TargetName = test.ServerName;
    targetEnd_.TargetFingerprint = test.Certificate.Fingerprint;
    std::string message = Text("TVelConverter.MNLoginOkText",
                               "Die Verbindung zum Server wurde erfolgreich getestet.");
    const TVelMNLoginCertificateText certificate =
        MNLoginCertificateText(test, TVelPinHint::phSettingsFile);
    // Layout of the message: the certificate lines follow after a blank line, each on its own
    // line, and the warning comes after another blank line. The line breaks are CRLF.
    if (!certificate.Lines.empty()) message += "\r\n";
    for (const std::string& line : certificate.Lines)
      message += "\r\n" + line;
    if (!certificate.Warning.empty()) message += "\r\n\r\n" + certificate.Warning;
    ShowMessageDlg(Text("TVelConverter.MNLoginOkTitle", "Testen der Serververbindung"), message,
                   dkInformation, {mrOk});
  }
  checkMNLogin_.reset();
}

// The target fields come from the last passed target test, the source fields from the last passed
// source test, and the options from the current choices. The first item of the label choice means
// labels as topics.
TVelJournalIdentity TVelConverter::JournalIdentity() const {
  TVelJournalIdentity identity = targetEnd_;
  identity.SourceHost = sourceEnd_.SourceHost;
  identity.SourcePort = sourceEnd_.SourcePort;
  identity.SourceDatabase = sourceEnd_.SourceDatabase;
  identity.SourceVersion = sourceEnd_.SourceVersion;
  identity.Options =
      JournalOptions(cxRadioGroupLabels->ItemIndex() == 0, cxCheckBoxOptionsUsers->isChecked(),
                     cxCheckBoxOptionAccounts->isChecked(), cxCheckBoxOptionTextBlocks->isChecked(),
                     cxCheckBoxOptionSignatures->isChecked());
  return identity;
}

std::string TVelConverter::JournalFile() const {
  return DefaultJournalFile(sourceEnd_.SourceHost, sourceEnd_.SourcePort, sourceEnd_.SourceDatabase,
                            targetEnd_.TargetHost, targetEnd_.TargetPort);
}

void TVelConverter::StartMigration() {
  // Every run keeps a journal, so that a stop or a crash can be continued; an earlier run's is
  // continued or set aside as the operator says, before anything reaches the server.
  std::unique_ptr<TVelJournal> journal = ChooseJournal(JournalFile(), JournalIdentity());
  // When ChooseJournal gives no journal, nothing changes and the progress page stays as it was.
  if (!journal) return;
  SetBusy(true);
  cxProgressBar->setVisible(true);
  // The timer drives ProgressTimer, which polls the thread's status and progress.
  Progress->start();
  std::unique_ptr<TVelConvertThread> thread;
  try {
    thread = std::make_unique<TVelConvertThread>(
        TVelConvertContext{data_.TempPath(), data_.AppPath(), data_.LogFile()});
  } catch (const std::exception& e) {
    // Nothing ran; the operator may try again once the cause is fixed. The journal, new or
    // continued, holds no run of this attempt.
    SetIdle();
    cxProgressBar->setVisible(false);
    ShowMigrationError(Trim(e.what()));
    return;
  }
  thread->Host = FromQString(cxEditZRKLoginHost->text());
  thread->Port = static_cast<uint16_t>(cxEditZRKLoginPort->value());
  thread->Database = FromQString(cxEditZRKLoginDatabase->text());
  thread->Username = FromQString(cxEditZRKLoginUsername->text());
  thread->Password = FromQString(cxEditZRKLoginPassword->text());
  thread->OptionLabelsAsTopics = cxRadioGroupLabels->ItemIndex() == 0;
  thread->OptionUsers = cxCheckBoxOptionsUsers->isChecked();
  thread->OptionSignatures = cxCheckBoxOptionSignatures->isChecked();
  thread->OptionTextBlocks = cxCheckBoxOptionTextBlocks->isChecked();
  thread->OptionAccounts = cxCheckBoxOptionAccounts->isChecked();
  // The pool size the target test sets; the source's statement time-out stays the engine's.
  thread->Parallel = 4;
  thread->Journal = std::move(journal);
  // The end is reported through the alive record, so a destroyed window is never called.
  thread->OnTerminate = [alive = alive_](TVelConvertThread& sender) {
    if (alive->Form) alive->Form->ConvertThreadTerminate(sender);
  };
  // The end handler runs on the window's thread while the worker waits for it.
  thread->Synchronize = [](const std::function<void()>& work) {
    // The worker blocks until the window's thread has run the work. A blocking queued call made
    // from the window's thread itself would deadlock.
    QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
  };
  // Only a plain pointer is kept, because the thread frees itself. ConvertThreadTerminate sets it
  // back to null.
  convertThread_ = thread.get();
  // The log-name future is taken before the thread object is moved into Start.
  logWritten_ = thread->LogWritten();
  // The previous run's worker, which only still writes its log, is joined first, because assigning
  // over a joinable std::thread calls std::terminate.
  if (convertWorker_.joinable()) convertWorker_.join();
  convertWorker_ = TVelConvertThread::Start(std::move(thread));
}

void TVelConverter::ShowMigrationError(const std::string& error) {
  // The dialog is parented to the active window when there is one, for example an open dialog, and
  // otherwise to this window.
  TVelMessageDlg dialog(QApplication::activeWindow() ? QApplication::activeWindow() : this);
  dialog.SetTitle(Text("TVelConverter.ExceptionTitle", "Fehler bei der Migration"));
  dialog.SetMessage(Text("TVelConverter.ExceptionText",
                         "Die Migration von ZRK Tickora zu MERIDAN ist fehlgeschlagen. Wenden Sie "
                         "sich bitte an Ihren Administrator oder den Support um weitere "
                         "Unterstützung zu erhalten."));
  dialog.SetDetailsCaption(Text("TVelConverter.ExceptionMessage", "Original Fehlermeldung"));
  dialog.SetDetails(error);
  dialog.SetKind(dkError);
  dialog.AddButton(mrOk);
  dialog.ShowModal();
}

// Runs on the window's thread while the worker waits. convertThread_ is cleared and migrationDone_
// set before Next is clicked, so the page change leaves the progress page instead of starting a
// new run.
void TVelConverter::ConvertThreadTerminate(TVelConvertThread& thread) {
  SetIdle();
  KeepRunEnd(thread);
  ShowFinishedState();
  if (runEnd_ == TRunEnd::Failed) ShowMigrationError(runError_);
  convertThread_ = nullptr;
  migrationDone_ = true;
  cxButtonNext->setEnabled(true);
  cxButtonNext->click();
  ShowLogFilePath();
}

// The log name is checked again every 50 ms until the thread has written the log. It is read as
// local 8-bit text.
void TVelConverter::ShowLogFilePath() {
  if (!logWritten_.valid()) return;
  // The thread writes the log after its end handler, so the name comes a moment later.
  if (logWritten_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    QTimer::singleShot(50, this, [this] { ShowLogFilePath(); });
    return;
  }
  const QString file = QString::fromLocal8Bit(logWritten_.get());
  cxLabelLogFilePath->setText(file);
  cxLabelShowLogFile->setToolTip(file);
}

void TVelConverter::ProgressTimer() {
  if (convertThread_) {
    cxLabelProgressStatus->setText(ToQString(convertThread_->GetStatus()));
    cxProgressBar->setValue(convertThread_->GetProgress());
  }
  // Once the run has ended and Next has moved on, the timer stops itself.
  if (VelPageControl->currentWidget() != cxTSProgress) Progress->stop();
}

void TVelConverter::cxTSProgressShow() {
  // The bar stays hidden until StartMigration shows it.
  cxProgressBar->setVisible(false);
}

void TVelConverter::cxLabelShowLogFileClick() {
  // The log goes to the user's data folder when the program folder cannot take it.
  std::string file = data_.LogFile();
  if (logWritten_.valid() &&
      logWritten_.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
      !logWritten_.get().empty())
    file = logWritten_.get();
  std::error_code error;
  if (std::filesystem::is_regular_file(file, error) && OpenFile) OpenFile(file);
}

void TVelConverter::cxComboBoxLanguagesPropertiesChange(const QString& fileName) {
  TVelLang* lang = VelLang();
  if (!lang) return;
  // Load, Apply and the library texts run in this order. Any exception skips the rest and refills
  // the chooser so that it shows the language still in use.
  try {
    lang->Load(fileName.toLocal8Bit().toStdString());
    lang->Apply();
    ApplyLibraryTexts();
  } catch (const std::exception& e) {
    // The language stays as it was, and so does the chooser.
    ShowMessageDlg(std::string(), e.what(), dkError, {mrOk});
    data_.FillLanguageChooser(*cxComboBoxLanguages);
  }
}

void TVelConverter::KeepRunEnd(TVelConvertThread& thread) {
  VelPhaseTable->SetPhases(thread.GetPhaseStats());
  runError_.clear();
  // An error takes precedence over cancellation: a run that fails after Cancel counts as Failed.
  if (thread.HasError()) {
    runEnd_ = TRunEnd::Failed;
    runError_ = Trim(thread.TakeError());
  } else if (thread.Terminated()) {
    // Cancel was clicked: the phases after the current record did not run.
    runEnd_ = TRunEnd::Stopped;
  } else {
    runEnd_ = TRunEnd::Completed;
  }
}

void TVelConverter::ShowFinishedState() {
  // None means no run has ended yet. The phase table is hidden when there are no phases, and
  // Designed keeps the texts from the page design.
  if (runEnd_ == TRunEnd::None) return;
  VelPhaseTable->Retranslate();
  VelPhaseTable->setVisible(!VelPhaseTable->Phases().empty());
  const TVelFinishedText shown = FinishedText(runEnd_, VelPhaseTable->Phases(), runError_);
  ImageFinished->setVisible(shown.Tick);
  if (shown.Designed) return;
  cxLabelFinishedTitle->setText(ToQString(shown.Title));
  cxLabelFinishedText->setText(ToQString(shown.Text));
}

void TVelConverter::ShowFinishedButtons() {
  cxButtonBack->setVisible(false);
  cxButtonBack->setEnabled(false);
  cxButtonNext->setEnabled(true);
  // Next now works as Close, because on the last page cxButtonNextClick closes the window.
  cxButtonNext->setText(ToQString(Text("TVelConverter.Close", "&Beenden")));
}

// The finished page's button caption and texts are set in code, so they are set again here in the
// new language.
void TVelConverter::LanguageApplied() {
  if (VelPageControl->currentWidget() != cxTSFinished) return;
  ShowFinishedButtons();
  ShowFinishedState();
}
