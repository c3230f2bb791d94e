/*
 * Builds a message box whose whole client area is painted from one image. LayoutDialog measures
 * title, message and details, sizes and places the window and its buttons, then calls PaintBuffer,
 * which draws the icon, texts, separator strip and details expander into buffer_; paintEvent only
 * copies that image. Every setter relays out, but LayoutDialog does nothing until the dialog is
 * visible, so showEvent does the first layout after translation. Mouse handlers drive the
 * expander's three states, and Ctrl+C copies a plain-text form built by MessageDlgCopyText.
 */
#include "ui/vel_messagedlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <functional>

#include "text/vel_utils.h"
#include "ui/vel_dlgresstrings.h"
#include "ui/vel_qtstrings.h"
#include "ui/vel_vclutils.h"

namespace {

constexpr int kMinWidth = 200;
constexpr int kButtonHeight = 25;
constexpr int kExpanderSize = 19;
constexpr size_t kCopyLineLength = 76;
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

const std::array<const char*, 4> kKindImages{"MESSAGEDLG_INFORMATION", "MESSAGEDLG_CONFIRMATION",
                                             "MESSAGEDLG_WARNING", "MESSAGEDLG_ERROR"};
const std::array<const char*, 6> kExpanderImages{"MESSAGEDLG_UP1",   "MESSAGEDLG_UP2",
                                                 "MESSAGEDLG_UP3",   "MESSAGEDLG_DOWN1",
                                                 "MESSAGEDLG_DOWN2", "MESSAGEDLG_DOWN3"};

// Text wrapped at blanks into lines of at most 76 characters (a line keeps the blank it was broken
// at); a word longer than a line is cut. Line breaks in the text are kept.
void AppendWrapped(std::string& out, std::string_view text) {
  // Lines end at CR, LF or a CRLF pair. A long line is broken after its last blank within the
  // first 77 characters, the blank staying on the line: 100 characters with a blank at index 70
  // give lines of 71 and 29. With no blank the cut falls at 76. Every output line ends in CRLF, so
  // an empty text still adds one.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  for (std::string_view rest : lines) {
    while (rest.size() > kCopyLineLength) {
      const size_t blank = rest.substr(0, kCopyLineLength + 1).find_last_of(' ');
      const size_t take = blank == std::string_view::npos ? kCopyLineLength : blank + 1;
      out.append(rest.substr(0, take)).append("\r\n");
      rest.remove_prefix(take);
    }
    out.append(rest).append("\r\n");
  }
}

// Half the text height rounded to the nearest integer, halves to even.
int HalfRoundedToEven(int height) {
  // 13 gives 6 and 15 gives 8 (7.5 goes to the even 8); even heights halve exactly.
  const int half = height / 2;
  if (height % 2 == 0) return half;
  return half % 2 == 0 ? half : half + 1;
}

bool IsDark(const QColor& color) {
  // White averages to about 252 and counts as light; a rounded mean below 128 is dark.
  const double mean = 0.33 * color.red() + 0.33 * color.green() + 0.33 * color.blue();
  return std::lround(mean) < 128;
}

}  // namespace

int VelMessageDlgButtonWidth(int textWidth) {
  // Rounds the text width down to a multiple of 20 and adds 40: 57 gives 80, 60 gives 100.
  return (textWidth / 20) * 20 + 40;
}

std::string MessageDlgCopyText(const std::string& caption, const std::string& title,
                               const std::string& message, const std::string& details,
                               const std::vector<std::string>& buttonCaptions) {
  // Output opens with a line of 76 dashes; each non-empty block, in the order window caption,
  // title, message, details and buttons, is wrapped and followed by another such line. Buttons
  // form one line like "<OK>  <Cancel>" with the trailing gap trimmed.
  const std::string separator = std::string(kCopyLineLength, '-') + "\r\n";
  std::string buttonLine;
  for (const std::string& button : buttonCaptions)
    buttonLine += "<" + button + ">  ";
  buttonLine = Trim(buttonLine);
  std::string out = separator;
  for (const std::string* block :
       std::array<const std::string*, 5>{&caption, &title, &message, &details, &buttonLine}) {
    if (block->empty()) continue;
    AppendWrapped(out, *block);
    out += separator;
  }
  return out;
}

TVelMessageDlg::TVelMessageDlg(QWidget* owner) : TVelForm(owner) {
  setObjectName(QStringLiteral("VelMessageDlg"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QGuiApplication::applicationDisplayName());
  // paintEvent covers the whole client area with the buffer, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Delivers moves without a pressed button, which the expander's hover state needs.
  setMouseTracking(true);
  resize(450, 200);
  LoadPngResource(kKindImages[dkInformation], icon_);
  // With a skin, PaintBuffer takes the expander image from the skin's elements, so the built-in
  // images are loaded only without one.
  if (!ActiveSkin()) {
    for (size_t i = 0; i < expanderImages_.size(); ++i) {
      LoadPngResource(kExpanderImages[i], expanderImages_[i]);
    }
  }
  DesignLoaded();
}

// Each setter relays out only on a real change; while hidden LayoutDialog returns at once and
// showEvent lays out.
void TVelMessageDlg::SetTitle(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  LayoutDialog();
}

void TVelMessageDlg::SetMessage(const std::string& message) {
  if (message == message_) return;
  message_ = message;
  LayoutDialog();
}

void TVelMessageDlg::SetDetails(const std::string& details) {
  if (details == details_) return;
  details_ = details;
  LayoutDialog();
}

void TVelMessageDlg::SetDetailsCaption(const std::string& caption) {
  if (caption == detailsCaption_) return;
  detailsCaption_ = caption;
  LayoutDialog();
}

void TVelMessageDlg::SetDetailsExpanded(bool expanded) {
  if (expanded == detailsExpanded_) return;
  detailsExpanded_ = expanded;
  LayoutDialog();
}

void TVelMessageDlg::SetKind(int kind) {
  // Kinds outside the range are ignored because kind indexes the four-entry image table; the icon
  // is cleared first so a load that leaves it untouched shows no icon rather than the previous
  // one.
  if (kind < dkInformation || kind > dkError || kind == kind_) return;
  kind_ = static_cast<TVelMessageDlgKind>(kind);
  icon_ = QImage();
  LoadPngResource(kKindImages[static_cast<size_t>(kind)], icon_);
  setAccessibleDescription(
      ToQString(LibraryText(TVelLibraryTextTarget::MessageDlgTitle,
                            std::array<const char*, 4>{"Informationen", "Best\xE4tigung", "Warnung",
                                                       "Fehler"}[static_cast<size_t>(kind)])));
  LayoutDialog();
}

QPushButton* TVelMessageDlg::AddButton(int modalResult, const std::string& caption,
                                       bool isDefault) {
  // An empty caption falls back to the standard caption for the modal result.
  const std::string text = caption.empty() ? MessageDlgButtonCaption(modalResult) : caption;
  auto button = std::make_unique<QPushButton>(ToQString(text), this);
  button->hide();
  button->setDefault(isDefault);
  // Not auto-default, so focusing another button does not move the default mark to it.
  button->setAutoDefault(false);
  button->resize(button->width(), kButtonHeight);
  // The dialog filters the button's events to handle Escape, Enter and Ctrl+C itself.
  button->installEventFilter(this);
  connect(button.get(), &QPushButton::clicked, this, [this, modalResult] { done(modalResult); });
  QPushButton* raw = button.get();
  buttons_.push_back({std::move(button), modalResult});
  LayoutDialog();
  return raw;
}

QPushButton* TVelMessageDlg::Button(int index) const {
  return index >= 0 && index < ButtonCount() ? buttons_[static_cast<size_t>(index)].Control.get()
                                             : nullptr;
}

std::string TVelMessageDlg::CopyText() const {
  std::vector<std::string> captions;
  for (const TButton& button : buttons_)
    captions.push_back(FromQString(button.Control->text()));
  return MessageDlgCopyText(FromQString(windowTitle()), title_, message_, details_, captions);
}

void TVelMessageDlg::reject() {
  // Closing through the title bar or reject yields mrCancel, not QDialog's Rejected code.
  done(mrCancel);
}

QFont TVelMessageDlg::TitleFont() const {
  QFont titleFont = font();
  // A font set in pixels reports a point size of -1, so the +2 goes to whichever unit is in use.
  if (titleFont.pointSize() > 0) {
    titleFont.setPointSize(titleFont.pointSize() + 2);
  } else {
    titleFont.setPixelSize(titleFont.pixelSize() + 2);
  }
  return titleFont;
}

void TVelMessageDlg::LayoutDialog() {
  if (!isVisible()) return;
  const QRect frame = frameGeometry();
  const int oldLeft = frame.left();
  const int oldTop = frame.top();
  const int oldWidth = width();
  const int oldHeight = height();
  // Width of the window frame, taken off the screen limit so the whole frame fits within half the
  // work area.
  const int frameWidth = frame.width() - width();

  const QFontMetrics metrics(font());
  int minWidth = kMinWidth;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // Text may take up to half the available screen width, or half of 1024 when no screen exists.
  int limit = (screen ? screen->availableGeometry().width() : 1024) / 2 - frameWidth;
  if (!buttons_.empty()) {
    // Per button: its VelMessageDlgButtonWidth plus an 8 gap, plus 8 on the left and the expander
    // (35, or caption width + 39). Text widths 30 and 45 need 8 + 68 + 88 = 164, so the 200
    // minimum stays; a wider row raises the limit instead of being cut.
    int need = 8;
    for (const TButton& button : buttons_) {
      need += (metrics.horizontalAdvance(button.Control->text()) / 20) * 20 + 48;
    }
    if (!details_.empty()) {
      need +=
          detailsCaption_.empty() ? 35 : metrics.horizontalAdvance(ToQString(detailsCaption_)) + 39;
    }
    minWidth = std::max(minWidth, need);
    limit = std::max(limit, minWidth);
  }
  // Text starts 16 past the icon's width (icon at 8, gap 8); the 8 right margin comes off the
  // limit, and textWidth stays at least 1.
  const int textLeft = icon_.width() + 16;
  int y = 8;
  limit -= 8;
  const int textWidth = std::max(limit - textLeft, 1);

  // Each block wraps only at textWidth, the huge height leaving it unbounded; y is captured by
  // reference, so each block is measured below the previous one.
  const auto measure = [&](const QFontMetrics& fm, const std::string& text) {
    return fm.boundingRect(QRect(textLeft, y, textWidth, 1 << 20), kTextFlags, ToQString(text));
  };
  const QRect titleRect = measure(QFontMetrics(TitleFont()), title_);
  if (!title_.empty()) {
    minWidth = std::max(minWidth, titleRect.x() + titleRect.width() + 8);
    y = titleRect.y() + titleRect.height() + 8;
  }
  const QRect messageRect = measure(metrics, message_);
  if (!message_.empty()) {
    minWidth = std::max(minWidth, messageRect.x() + messageRect.width() + 8);
    y = messageRect.y() + messageRect.height() + 8;
  }
  const QRect detailsRect = measure(metrics, details_);
  // Collapsed details take no room; detailsRect is still passed on, and PaintBuffer draws it only
  // when expanded.
  if (detailsExpanded_ && !details_.empty()) {
    minWidth = std::max(minWidth, detailsRect.x() + detailsRect.width() + 8);
    y = detailsRect.y() + detailsRect.height() + 8;
  }
  y = std::max(y, icon_.height() + 16);
  int separator = 0;
  // A separator line and a strip below it exist with buttons or details: 40 high with buttons, 36
  // with only the expander; separator 0 means no strip.
  if (!buttons_.empty() || !details_.empty()) {
    separator = y;
    y += buttons_.empty() ? 36 : 40;
  }
  separatorY_ = separator;
  PaintBuffer(minWidth, y, separator, titleRect, messageRect, detailsRect);

  LockRedraw(*this);
  int right = minWidth - 8;
  // Placed right to left from an 8 margin with 8 between buttons, so the last added ends up
  // rightmost.
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
    QPushButton& button = *it->Control;
    const int buttonWidth = VelMessageDlgButtonWidth(metrics.horizontalAdvance(button.text()));
    button.setGeometry(right - buttonWidth, separator + 8, buttonWidth, button.height());
    button.setVisible(true);
    right -= buttonWidth + 8;
  }
  // A changed size keeps the old centre: growing from 300 to 400 wide moves the left edge 50 to
  // the left.
  const int left = minWidth == oldWidth ? oldLeft : oldLeft + (oldWidth - minWidth) / 2;
  const int top = y == oldHeight ? oldTop : oldTop + (oldHeight - y) / 2;
  setFixedSize(minWidth, y);
  move(left, top);
  UnlockRedraw(*this, false);
  update();
}

void TVelMessageDlg::PaintBuffer(int width, int height, int separator, const QRect& titleRect,
                                 const QRect& messageRect, const QRect& detailsRect) {
  // Sized exactly to the client area LayoutDialog computed and painted completely, since
  // paintEvent copies it without clearing.
  buffer_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&buffer_);
  painter.fillRect(buffer_.rect(),
                   VelColorToQColor(GetSkinColor("Form.FormContent", clBtnHighlight)));
  if (!icon_.isNull()) painter.drawImage(8, 8, icon_);
  painter.setPen(VelColorToQColor(clWindowText));
  painter.setFont(TitleFont());
  painter.drawText(titleRect, kTextFlags, ToQString(title_));
  painter.setFont(font());
  painter.drawText(messageRect, kTextFlags, ToQString(message_));
  if (detailsExpanded_) painter.drawText(detailsRect, kTextFlags, ToQString(details_));

  QColor fill = VelColorToQColor(GetSkinColor("Form.FormContent", clBtnHighlight));
  // fill becomes the strip colour when there is a separator; the caption pen below contrasts with
  // that colour.
  if (separator >= 1) {
    fill = VelColorToQColor(GetSkinColor("PanelButtonColor", clBtnFace));
    painter.setPen(VelColorToQColor(GetSkinColor("BevelButtonColor", clBtnShadow)));
    painter.drawLine(0, separator, width, separator);
    painter.fillRect(0, separator + 1, width, height - separator - 1, fill);
  }
  expanderRect_ = QRect();
  // Without details there is no expander and expanderRect_ stays null, which every mouse handler
  // checks.
  if (details_.empty()) return;
  // With buttons the 19-pixel expander sits 3 lower, centred on the 25-pixel buttons.
  const int expY = separator + 8 + (buttons_.empty() ? 0 : 3);
  // State 0 is normal, 1 hovered, 2 pressed; images 0-2 give the expanded look, 3-5 the collapsed
  // one. A skin image replaces them and ignores the state.
  const size_t stateIndex = static_cast<size_t>(std::clamp(expanderState_, 0, 2));
  const QImage* skinned = nullptr;
  if (const TVelSkin* skin = ActiveSkin()) {
    const auto element =
        skin->Elements.find(detailsExpanded_ ? "Common.ExpandButtonUp" : "Common.ExpandButtonDown");
    if (element != skin->Elements.end()) skinned = &element->second.Image;
  }
  if (skinned) {
    painter.drawImage(8, expY, *skinned);
  } else {
    const QImage& image = expanderImages_[(detailsExpanded_ ? 0 : 3) + stateIndex];
    if (!image.isNull()) painter.drawImage(8, expY, image);
  }
  if (detailsCaption_.empty()) {
    // The click area is the image alone without a caption, and with one runs to the end of the
    // caption text, which starts at 33.
    expanderRect_ = QRect(QPoint(8, expY), QPoint(8 + kExpanderSize, expY + kExpanderSize));
    return;
  }
  const QFontMetrics metrics(font());
  const QString caption = ToQString(detailsCaption_);
  expanderRect_ =
      QRect(QPoint(8, expY), QPoint(33 + metrics.horizontalAdvance(caption), expY + kExpanderSize));
  painter.setPen(IsDark(fill) ? Qt::white : Qt::black);
  // Centres the caption on the expander's middle, expY + 9, using the rounded half text height.
  painter.drawText(QRect(33, expY + 9 - HalfRoundedToEven(metrics.height()),
                         metrics.horizontalAdvance(caption) + 1, metrics.height()),
                   Qt::AlignLeft | Qt::AlignTop, caption);
}

void TVelMessageDlg::showEvent(QShowEvent* event) {
  // TVelForm::showEvent translates first, so the layout measures the final texts.
  TVelForm::showEvent(event);
  LayoutDialog();
  for (const TButton& button : buttons_) {
    if (button.Control->isDefault() && button.Control->focusPolicy() != Qt::NoFocus) {
      button.Control->setFocus();
      break;
    }
  }
  // Centred after the layout so the final size is what gets centred.
  CenterOnWorkArea();
  BringWindowToFront(*this);
}

void TVelMessageDlg::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawImage(0, 0, buffer_);
}

void TVelMessageDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    done(mrCancel);
    return;
  }
  TVelForm::keyPressEvent(event);
}

bool TVelMessageDlg::HandleKeyUp(const QKeyEvent& event) {
  // Acts on release of C with Ctrl held and consumes the event; a missing clipboard still counts
  // as handled.
  if (event.key() != Qt::Key_C || !(event.modifiers() & Qt::ControlModifier)) return false;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(ToQString(CopyText()));
  }
  return true;
}

void TVelMessageDlg::keyReleaseEvent(QKeyEvent* event) {
  if (!HandleKeyUp(*event)) TVelForm::keyReleaseEvent(event);
}

bool TVelMessageDlg::eventFilter(QObject* watched, QEvent* event) {
  // The dialog sees the keys of its buttons first.
  if (event->type() == QEvent::KeyRelease && HandleKeyUp(*static_cast<QKeyEvent*>(event))) {
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      done(mrCancel);
      return true;
    }
    // Enter presses the focused button, as on any desktop; the default button stays marked.
    if (auto* button = qobject_cast<QPushButton*>(watched);
        button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      button->click();
      return true;
    }
  }
  return TVelForm::eventFilter(watched, event);
}

void TVelMessageDlg::SetExpanderState(int state) {
  if (state == expanderState_) return;
  expanderState_ = state;
  LayoutDialog();
}

void TVelMessageDlg::mouseMoveEvent(QMouseEvent* event) {
  const bool inside =
      !expanderRect_.isNull() && expanderRect_.contains(event->position().toPoint());
  if (inside) {
    // Hover starts only from the normal state, so a pressed expander stays pressed while the mouse
    // moves over it; leaving it resets to normal, so a press released outside never toggles.
    if (expanderState_ == 0) SetExpanderState(1);
  } else {
    SetExpanderState(0);
  }
  TVelForm::mouseMoveEvent(event);
}

void TVelMessageDlg::mousePressEvent(QMouseEvent* event) {
  if (!expanderRect_.isNull() && expanderRect_.contains(event->position().toPoint())) {
    SetExpanderState(2);
  }
  TVelForm::mousePressEvent(event);
}

void TVelMessageDlg::mouseReleaseEvent(QMouseEvent* event) {
  // Toggles only for a press that began and ended on the expander; the state is reset directly so
  // one layout shows both the new details state and the normal image.
  if (!expanderRect_.isNull() && expanderRect_.contains(event->position().toPoint()) &&
      expanderState_ == 2) {
    expanderState_ = 0;
    detailsExpanded_ = !detailsExpanded_;
    LayoutDialog();
  }
  TVelForm::mouseReleaseEvent(event);
}

namespace {

int RunBox(const std::string& title, const std::string& message, TVelMessageDlgKind kind,
           const std::function<void(TVelMessageDlg&)>& addButtons) {
  // Parented to the active window and kept on the stack for the whole modal run.
  TVelMessageDlg box(QApplication::activeWindow());
  box.SetTitle(title);
  box.SetMessage(message);
  box.SetKind(kind);
  addButtons(box);
  return box.ShowModal();
}

}  // namespace

int ShowMessageDlg(const std::string& title, const std::string& message, TVelMessageDlgKind kind,
                   std::initializer_list<int> results) {
  return RunBox(title, message, kind, [&](TVelMessageDlg& box) {
    bool first = true;
    for (const int result : results) {
      box.AddButton(result, {}, first);
      first = false;
    }
  });
}

int ShowMessageDlgCaptions(const std::string& title, const std::string& message,
                           TVelMessageDlgKind kind, const std::vector<std::string>& captions) {
  return RunBox(title, message, kind, [&](TVelMessageDlg& box) {
    for (size_t n = 0; n < captions.size(); ++n) {
      // Results count from 100 in caption order, so the third caption returns 102; the first
      // button is the default.
      box.AddButton(100 + static_cast<int>(n), captions[n], n == 0);
    }
  });
}
