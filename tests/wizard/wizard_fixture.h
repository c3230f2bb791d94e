// The wizard's window on a data module of its own, and helpers to drive it: waiting while the
// event loop runs, and answering the message boxes the window shows.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "localisation/temp_folder.h"
#include "support/scoped_env.h"
#include "ui/ui_test_support.h"
#include "ui/vel_messagedlg.h"
#include "ui/vel_qtstrings.h"
#include "wizard/vel_converter.h"
#include "wizard/vel_data.h"

// What a message box showed, and how it was answered.
struct ShownBox {
  std::string Title;
  std::string Message;
  std::string Details;
  std::string DetailsCaption;
  TVelMessageDlgKind Kind = dkInformation;
  std::vector<QString> Buttons;
  int DefaultButton = -1;
};

// Runs the event loop until pred holds or the time is up; returns pred's last value.
inline bool WaitUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Answers the message boxes in order: each answer is the index of the button to click, or -1
// for Esc. What every box showed is kept; beforeAnswer runs while each box is still open. Boxes
// after the last answer are left alone; the answering stops when the object goes.
class BoxAnswers {
 public:
  explicit BoxAnswers(std::vector<int> answers, std::function<void()> beforeAnswer = {})
      : state_(std::make_shared<State>()) {
    state_->Answers.assign(answers.begin(), answers.end());
    state_->BeforeAnswer = std::move(beforeAnswer);
    Poll(state_);
  }
  ~BoxAnswers() { state_->Stopped = true; }
  BoxAnswers(const BoxAnswers&) = delete;
  BoxAnswers& operator=(const BoxAnswers&) = delete;

  const std::vector<ShownBox>& Shown() const { return state_->Shown; }
  size_t Count() const { return state_->Shown.size(); }
  bool AllAnswered() const { return state_->Answers.empty(); }

 private:
  struct State {
    std::deque<int> Answers;
    std::vector<ShownBox> Shown;
    std::function<void()> BeforeAnswer;
    bool Stopped = false;
  };

  static void Poll(std::shared_ptr<State> state) {
    QTimer::singleShot(10, [state] {
      if (state->Stopped || state->Answers.empty()) return;
      auto* box = qobject_cast<TVelMessageDlg*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) {
        Poll(state);
        return;
      }
      ShownBox seen{
          box->Title(), box->Message(), box->Details(), box->DetailsCaption(), box->Kind(), {}, -1};
      for (int i = 0; i < box->ButtonCount(); ++i) {
        seen.Buttons.push_back(box->Button(i)->text());
        if (box->Button(i)->isDefault()) seen.DefaultButton = i;
      }
      state->Shown.push_back(seen);
      if (state->BeforeAnswer) state->BeforeAnswer();
      const int answer = state->Answers.front();
      state->Answers.pop_front();
      // The next box may open from inside this one's answer.
      Poll(state);
      if (answer < 0) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else if (answer < box->ButtonCount()) {
        box->Button(answer)->click();
      } else {
        ADD_FAILURE() << "no button " << answer;
        box->reject();
      }
    });
  }

  std::shared_ptr<State> state_;
};

// The window on its own program folder, shown.
class WizardTest : public ::testing::Test {
 protected:
  // Puts files into the program folder before the data module looks at it.
  virtual void PrepareAppFolder() {}
  // The folder the data module takes for the program's; appFolder_ unless a test lays out an
  // installation in it.
  virtual std::string ProgramPath() const { return appFolder_.Path(); }

  void SetUp() override {
    PrepareAppFolder();
    data_ = std::make_unique<TVelData>(ProgramPath());
    OpenWindow();
  }
  // A new window in place of the current one, as when the operator starts the program again.
  void OpenWindow() {
    form_.reset();
    form_ = std::make_unique<TVelConverter>(*data_);
    form_->OpenFile = [this](const std::string& file) {
      opened_.push_back(file);
      return true;
    };
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    // A test or run still going must end before its window goes.
    WaitUntil([this] { return !form_->TestRunning() && !form_->MigrationRunning(); });
    form_.reset();
    data_.reset();
  }

  TVelConverter& Form() { return *form_; }
  int Active() const { return form_->VelPageControl->currentIndex(); }
  // A click on the tab of page index, as the operator makes it.
  void ClickTab(int index) {
    QTabBar* bar = form_->VelPageControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }
  void ClickNext() { QTest::mouseClick(form_->cxButtonNext, Qt::LeftButton); }
  void ClickBack() { QTest::mouseClick(form_->cxButtonBack, Qt::LeftButton); }
  static void SetText(QLineEdit* edit, const char* text) { edit->setText(QString::fromUtf8(text)); }

  TempFolder appFolder_;
  // The journals of the test's runs, never in the user's own state folder.
  TScopedEnv stateHome_{"XDG_STATE_HOME", appFolder_.File("state").c_str()};
  std::unique_ptr<TVelData> data_;
  std::unique_ptr<TVelConverter> form_;
  std::vector<std::string> opened_;
};
