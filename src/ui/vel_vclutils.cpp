/*
 * Holds helpers shared by the UI. They convert between the program's packed colours and Qt
 * colours, keep one active skin (a stylesheet plus colours parsed from its @color and @element
 * lines) with a change signal, set up fonts, place windows on the screen's work area, lock redraws
 * and load images. The skin lives in one static slot: SetActiveSkin replaces it, applies its
 * stylesheet and emits SkinChanged, and ActiveSkin and GetSkinColor read it. Images come from the
 * resource folder first, then from built-in drawings or style icons.
 */
#include "ui/vel_vclutils.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <array>

#include "text/vel_utils.h"
#include "ui/vel_qtstrings.h"

namespace {

std::unique_ptr<TVelSkin>& SkinSlot() {
  static std::unique_ptr<TVelSkin> skin;
  return skin;
}

// Maps a system colour index to a palette role; any index not listed falls back to Window.
QPalette::ColorRole SystemColorRole(uint32_t index) {
  switch (index) {
    case 5:
      return QPalette::Base;  // window
    case 7:
      return QPalette::Text;  // menu text
    case 8:
      return QPalette::WindowText;  // window text
    case 12:
      return QPalette::Dark;  // application workspace
    case 13:
      return QPalette::Highlight;
    case 14:
      return QPalette::HighlightedText;
    case 15:
      return QPalette::Button;  // button face
    case 16:
      return QPalette::Mid;  // button shadow
    case 17:
      return QPalette::PlaceholderText;  // grey text
    case 18:
      return QPalette::ButtonText;
    case 20:
      return QPalette::Light;  // button highlight
    case 21:
      return QPalette::Shadow;  // 3D dark shadow
    case 22:
      return QPalette::Midlight;  // 3D light
    case 23:
      return QPalette::ToolTipText;
    case 24:
      return QPalette::ToolTipBase;
    default:
      return QPalette::Window;
  }
}

// The expander of the message dialog: a round button with a chevron, 19 x 19.
QImage DrawExpander(bool up, int state) {
  QImage image(19, 19, QImage::Format_ARGB32_Premultiplied);
  // A transparent premultiplied background lets the round shape blend over any backdrop.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const std::array<QColor, 3> fills{QColor(0xFF, 0xFF, 0xFF), QColor(0xE5, 0xF1, 0xFB),
                                    QColor(0xCC, 0xE4, 0xF7)};
  // state must be 0-2, since it indexes fills: 0 is a grey outline on white, 1 and 2 a blue
  // outline on lighter and darker blue.
  painter.setPen(QPen(state == 0 ? QColor(0x9A, 0x9A, 0x9A) : QColor(0x3C, 0x7F, 0xB1), 1));
  painter.setBrush(fills[static_cast<size_t>(state)]);
  // Half-pixel offsets put the 1 px outline on pixel centres within the 19 px image.
  painter.drawEllipse(QRectF(0.5, 0.5, 18, 18));
  QPainterPath chevron;
  // Up puts the tip at y 6.5 above a base at 11.5; down puts it at 12.5 below a base at 7.5, with
  // the tip at x 9.5.
  const double tip = up ? 6.5 : 12.5;
  const double base = up ? 11.5 : 7.5;
  chevron.moveTo(5.5, base);
  chevron.lineTo(9.5, tip);
  chevron.lineTo(13.5, base);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0x33, 0x33, 0x33), 1.6));
  painter.drawPath(chevron);
  return image;
}

// The arrow that marks where a dragged tab will land, 16 x 16.
QImage DrawMoveTabArrow() {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1E, 0x5A, 0xA8));
  const std::array<QPointF, 3> triangle{QPointF(2, 3), QPointF(14, 3), QPointF(8, 12)};
  painter.drawPolygon(triangle.data(), static_cast<int>(triangle.size()));
  return image;
}

QImage StyleIcon(QStyle::StandardPixmap pixmap) {
  const QIcon icon = QApplication::style()->standardIcon(pixmap);
  if (icon.isNull()) return {};
  // Forced to exactly 32 x 32, whatever size pixmap returns.
  return icon.pixmap(32, 32).toImage().scaled(32, 32, Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation);
}

QImage BuiltInImage(const std::string& name) {
  if (name == "MESSAGEDLG_INFORMATION") return StyleIcon(QStyle::SP_MessageBoxInformation);
  if (name == "MESSAGEDLG_CONFIRMATION") return StyleIcon(QStyle::SP_MessageBoxQuestion);
  if (name == "MESSAGEDLG_WARNING") return StyleIcon(QStyle::SP_MessageBoxWarning);
  if (name == "MESSAGEDLG_ERROR") return StyleIcon(QStyle::SP_MessageBoxCritical);
  // Entries 0-2 are up in states 0-2 and entries 3-5 are down: MESSAGEDLG_DOWN2 is i 4, which
  // gives down in state 1.
  static constexpr std::array<const char*, 6> kExpanders{"MESSAGEDLG_UP1",   "MESSAGEDLG_UP2",
                                                         "MESSAGEDLG_UP3",   "MESSAGEDLG_DOWN1",
                                                         "MESSAGEDLG_DOWN2", "MESSAGEDLG_DOWN3"};
  for (size_t i = 0; i < kExpanders.size(); ++i) {
    if (name == kExpanders[i]) return DrawExpander(i < 3, static_cast<int>(i % 3));
  }
  if (name == "MOVETABARROW") return DrawMoveTabArrow();
  return {};
}

}  // namespace

QColor VelColorToQColor(TColor color) {
  // A top byte of 0xFF marks a system colour taken from the active palette. Otherwise red is the
  // lowest byte: 0x00804020 gives red 0x20, green 0x40, blue 0x80.
  if ((color & 0xFF000000u) == 0xFF000000u) {
    return QApplication::palette().color(QPalette::Active, SystemColorRole(color & 0xFFFFFFu));
  }
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

TColor QColorToVelColor(const QColor& color) {
  // Alpha is dropped and the top byte stays 0, so the result never reads as a system colour.
  return static_cast<TColor>(color.red()) | (static_cast<TColor>(color.green()) << 8) |
         (static_cast<TColor>(color.blue()) << 16);
}

bool TVelSkin::LessText::operator()(const std::string& a, const std::string& b) const {
  // Keys in Colors and Elements are ordered and found by CompareTextAnsi, not by byte order.
  return CompareTextAnsi(a, b) < 0;
}

TVelSkinNotifier& SkinNotifier() {
  static TVelSkinNotifier notifier;
  return notifier;
}

std::unique_ptr<TVelSkin> LoadSkinFile(const QString& path) {
  QFile file(path);
  // Null only when the file cannot be opened; any readable file gives a skin, even one with no
  // colour lines.
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  auto skin = std::make_unique<TVelSkin>();
  skin->StyleSheet = QString::fromUtf8(file.readAll());
  const auto colorOf = [](const QString& hex) { return QColorToVelColor(QColor::fromString(hex)); };
  // The name may contain neither blanks nor dots, which keeps plain colours apart from elements.
  // The \b rejects longer hex runs, and a repeated name overwrites the earlier one.
  static const QRegularExpression colorLine(
      QStringLiteral(R"(@color\s+([^\s.]+)\s+(#[0-9A-Fa-f]{6})\b)"));
  for (auto it = colorLine.globalMatch(skin->StyleSheet); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    skin->Colors[FromQString(match.captured(1))] = colorOf(match.captured(2));
  }
  // An optional second colour on the same line, separated only by spaces or tabs, sets TextColor;
  // without it TextColor is left as it was.
  static const QRegularExpression elementLine(QStringLiteral(
      R"(@element\s+([^\s.]+\.[^\s.]+)\s+(#[0-9A-Fa-f]{6})\b(?:[ \t]+(#[0-9A-Fa-f]{6})\b)?)"));
  for (auto it = elementLine.globalMatch(skin->StyleSheet); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    TVelSkin::Element& element = skin->Elements[FromQString(match.captured(1))];
    element.Color = colorOf(match.captured(2));
    if (match.hasCaptured(3)) element.TextColor = colorOf(match.captured(3));
  }
  return skin;
}

const TVelSkin* ActiveSkin() {
  return SkinSlot().get();
}

void SetActiveSkin(std::unique_ptr<TVelSkin> skin) {
  // The slot is replaced before the stylesheet and the signal, so handlers see the new skin; null
  // clears the stylesheet.
  SkinSlot() = std::move(skin);
  // Without a QApplication, only the slot and the signal change.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    app->setStyleSheet(SkinSlot() ? SkinSlot()->StyleSheet : QString());
  }
  emit SkinNotifier().SkinChanged();
}

TColor GetSkinColor(std::string_view name, TColor def, bool wantTextColor) {
  const TVelSkin* skin = ActiveSkin();
  if (!skin) return def;
  const size_t dot = name.find('.');
  // With no dot the name is looked up in Colors, with exactly one dot in Elements; two dots, no
  // skin or an unknown name give def. "a.b" with wantTextColor reads that element's TextColor.
  if (dot == std::string_view::npos) {
    const auto found = skin->Colors.find(std::string(name));
    return found == skin->Colors.end() ? def : found->second;
  }
  if (name.find('.', dot + 1) != std::string_view::npos) return def;
  const auto found = skin->Elements.find(std::string(name));
  if (found == skin->Elements.end()) return def;
  return wantTextColor ? found->second.TextColor : found->second.Color;
}

QString SelectUiFontFamily(const QStringList& families) {
  // The first installed family in this order wins, compared without case; empty when none is
  // installed.
  for (const char* candidate : {"Segoe UI", "Tahoma", "MS Sans Serif"}) {
    if (families.contains(QString::fromLatin1(candidate), Qt::CaseInsensitive)) {
      return QString::fromLatin1(candidate);
    }
  }
  return {};
}

void SetupUiFonts() {
  // Qt starts a drag only after the mouse has moved 15 px.
  QApplication::setStartDragDistance(15);
  QFont font = QApplication::font();
  const QString family = SelectUiFontFamily(QFontDatabase::families());
  // Size 9 comes only with a found family; menus, menu bars and tooltips get the application font
  // either way.
  if (!family.isEmpty()) {
    font.setFamily(family);
    font.setPointSize(9);
    QApplication::setFont(font);
  }
  QApplication::setFont(font, "QMenu");
  QApplication::setFont(font, "QMenuBar");
  QApplication::setFont(font, "QToolTip");
}

QPoint CentredFramePosition(const QRect& area, const QSize& frameSize) {
  // Never left of or above the area's origin: area 1920 x 1040 at 0,0 with a 2000 x 500 frame
  // gives x max(0, 960 - 1000) = 0 and y 270.
  return QPoint(std::max(area.left(), area.left() + area.width() / 2 - frameSize.width() / 2),
                std::max(area.top(), area.top() + area.height() / 2 - frameSize.height() / 2));
}

QMargins FrameMargins(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  // On an undecorated window all four margins are 0.
  return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                  frame.right() - client.right(), frame.bottom() - client.bottom());
}

void CenterOnWorkArea(QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // A window's position is that of its frame.
  window.move(CentredFramePosition(screen->availableGeometry(), window.frameGeometry().size()));
}

void MakeFullyVisible(QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = window.frameGeometry();
  // First the frame is pulled back so its right and bottom edges fit, then pushed so its left and
  // top fit. A frame larger than the area keeps its top-left inside.
  int left = std::min(frame.left(), area.left() + area.width() - frame.width());
  int top = std::min(frame.top(), area.top() + area.height() - frame.height());
  left = std::max(left, area.left());
  top = std::max(top, area.top());
  if (left != frame.left() || top != frame.top()) window.move(left, top);
}

bool BringWindowToFront(QWidget& window) {
  // Raising alone would leave a minimized window minimized. The result shows whether activation
  // really happened.
  if (window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
  return window.isActiveWindow();
}

void LockRedraw(QWidget& control) {
  // A hidden control is left untouched.
  if (control.isVisible()) control.setUpdatesEnabled(false);
}

void UnlockRedraw(QWidget& control, bool repaint) {
  if (!control.isVisible()) return;
  control.setUpdatesEnabled(true);
  if (repaint) {
    control.update();
    // With repaint, every descendant is scheduled too, not only the control.
    for (QWidget* child : control.findChildren<QWidget*>())
      child->update();
  }
}

bool LoadPngResource(std::string_view name, QImage& image) {
  const std::string key(name);
  QImage loaded;
  // A file in the resources comes first, then a built-in image of that name. image changes only on
  // success; on failure it stays as it was and false is returned.
  const QString path = QStringLiteral(":/tickora/%1.png").arg(QString::fromStdString(key));
  if (QFile::exists(path)) loaded.load(path, "PNG");
  if (loaded.isNull()) loaded = BuiltInImage(key);
  if (loaded.isNull()) return false;
  image = loaded;
  return true;
}
