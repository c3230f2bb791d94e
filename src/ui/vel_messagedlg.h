// The program's only message box: a painted dialog with a kind icon, a larger title line, the
// message, an optional collapsible details text and a right-aligned row of buttons.
#pragma once

#include <QImage>
#include <QPushButton>
#include <QRect>
#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/vel_form.h"

enum TVelMessageDlgKind { dkInformation = 0, dkConfirmation = 1, dkWarning = 2, dkError = 3 };

// Modal results of the standard buttons; a custom button n of ShowMessageDlgCaptions gives 100 + n.
enum : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

// Width of a button whose caption measures textWidth pixels.
int VelMessageDlgButtonWidth(int textWidth);
// The plain-text copy (Ctrl+C): separator lines of 76 "-" around each non-empty block, each
// block wrapped at blanks to lines of at most 76 characters; CR LF line breaks.
std::string MessageDlgCopyText(const std::string& caption, const std::string& title,
                               const std::string& message, const std::string& details,
                               const std::vector<std::string>& buttonCaptions);

class TVelMessageDlg : public TVelForm {
  Q_OBJECT

 public:
  // Texts are Windows-1252. The owner keeps the dialog in front of it.
  explicit TVelMessageDlg(QWidget* owner = nullptr);

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  const std::string& Message() const { return message_; }
  void SetMessage(const std::string& message);
  const std::string& Details() const { return details_; }
  void SetDetails(const std::string& details);
  const std::string& DetailsCaption() const { return detailsCaption_; }
  void SetDetailsCaption(const std::string& caption);
  bool DetailsExpanded() const { return detailsExpanded_; }
  void SetDetailsExpanded(bool expanded);
  TVelMessageDlgKind Kind() const { return kind_; }
  // A value outside the four kinds keeps the current kind and icon.
  void SetKind(int kind);

  // Appends a button closing the dialog with modalResult; an empty caption takes the default
  // caption of the result (empty for results without one).
  QPushButton* AddButton(int modalResult, const std::string& caption = {}, bool isDefault = false);
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  QPushButton* Button(int index) const;

  // Shows the dialog modally; the result of the pressed button, 2 for Esc and the close box.
  int ShowModal() { return exec(); }
  // What Ctrl+C puts on the clipboard.
  std::string CopyText() const;

  // Layout results, in client pixels (for the window's callers and tests).
  int SeparatorY() const { return separatorY_; }
  QRect ExpanderRect() const { return expanderRect_; }
  const QImage& Icon() const { return icon_; }

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TButton {
    std::unique_ptr<QPushButton> Control;  // also a Qt child of the dialog
    int ModalResult = 0;
  };

  void LayoutDialog();
  void PaintBuffer(int width, int height, int separator, const QRect& titleRect,
                   const QRect& messageRect, const QRect& detailsRect);
  bool HandleKeyUp(const QKeyEvent& event);
  void SetExpanderState(int state);
  QFont TitleFont() const;

  QImage buffer_;
  TVelMessageDlgKind kind_ = dkInformation;
  QImage icon_;
  std::string title_;
  std::string message_;
  std::string details_;
  bool detailsExpanded_ = false;
  int separatorY_ = 0;
  std::array<QImage, 6> expanderImages_;  // up normal/hot/pressed, down normal/hot/pressed
  std::string detailsCaption_;
  QRect expanderRect_;
  int expanderState_ = 0;  // 0 normal, 1 hot, 2 pressed
  std::vector<TButton> buttons_;
};

// Creates a box with title, message and kind and one button per result (the first is the
// default button), shows it modally over the active window and returns the modal result.
int ShowMessageDlg(const std::string& title, const std::string& message, TVelMessageDlgKind kind,
                   std::initializer_list<int> results);
// The same with captioned buttons: button n gives the modal result 100 + n.
int ShowMessageDlgCaptions(const std::string& title, const std::string& message,
                           TVelMessageDlgKind kind, const std::vector<std::string>& captions);
