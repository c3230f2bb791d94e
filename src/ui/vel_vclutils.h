// Screen helpers shared by every window: colours and the optional skin, fonts, window placement,
// redraw locking and the program's built-in images.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class QWidget;

// A colour value: RGB with red in the low byte, or 0xFF000000 plus a system colour index.
using TColor = uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clBtnShadow = 0xFF000010;
inline constexpr TColor clBtnHighlight = 0xFF000014;

// System colours come from the application palette.
QColor VelColorToQColor(TColor color);
TColor QColorToVelColor(const QColor& color);

// A skin: the style sheet that restyles the standard widgets, and the named colours and elements
// that the program's own painting asks for. Names compare case-insensitively.
struct TVelSkin {
  struct Element {
    TColor Color = clBtnFace;
    TColor TextColor = clWindowText;
    QImage Image;  // what painted elements (the expander) draw; empty: not drawn by the skin
  };
  struct LessText {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  QString StyleSheet;
  std::map<std::string, TColor, LessText> Colors;     // "PanelButtonColor"
  std::map<std::string, Element, LessText> Elements;  // "Form.FormContent"
};

// Tells the program's controls that the skin changed (they recompute their colours).
class TVelSkinNotifier : public QObject {
  Q_OBJECT
 signals:
  void SkinChanged();
};
TVelSkinNotifier& SkinNotifier();

// Reads a skin file (a Qt style sheet, "Skins/MERIDAN.qss"); the colours the program paints with
// are declared in comments of the sheet:
//   /* @color PanelButtonColor #RRGGBB */
//   /* @element Form.FormContent #RRGGBB [#RRGGBB text colour] */
// None when the file is missing or cannot be read.
std::unique_ptr<TVelSkin> LoadSkinFile(const QString& path);

// The active skin, or none (the plain platform look).
const TVelSkin* ActiveSkin();
// Installs a skin (its style sheet on the application) or, with none, removes it.
void SetActiveSkin(std::unique_ptr<TVelSkin> skin);

// Default without skin; a one-part name is a named colour of the skin, a two-part name an element
// (second part) of a group (first part) with its colour or text colour; anything else Default.
TColor GetSkinColor(std::string_view name, TColor def, bool wantTextColor = false);

// The first of "Segoe UI", "Tahoma", "MS Sans Serif" among the families, or empty.
QString SelectUiFontFamily(const QStringList& families);
// Run once after the application object exists, before the first window: drag threshold 15
// pixels; the first installed family of the list above at size 9 as the application font; menu
// and tool-tip fonts equal to it.
void SetupUiFonts();

// Where a window's frame (title bar and borders included) of frameSize goes to lie in the middle
// of area: the frame's top-left corner. A frame larger than area keeps its title bar on it.
QPoint CentredFramePosition(const QRect& area, const QSize& frameSize);
// The window's frame around its client area, as far as the platform knows it yet.
QMargins FrameMargins(const QWidget& window);
// Places the window's whole frame in the middle of the work area of its monitor, keeping its
// size.
void CenterOnWorkArea(QWidget& window);
// Moves the window so that it lies wholly on its monitor's work area where it fits.
void MakeFullyVisible(QWidget& window);
// Restores, raises and activates the window; true when it is the active window afterwards.
bool BringWindowToFront(QWidget& window);

// Redraw locking around a batch of changes; unlocking with repaint redraws the control and all
// its children.
void LockRedraw(QWidget& control);
void UnlockRedraw(QWidget& control, bool repaint);

// A built-in image of the program ("MESSAGEDLG_ERROR", "MESSAGEDLG_UP1", "MOVETABARROW", ...):
// from the Qt resource ":/tickora/<Name>.png" when the program embeds one, else our own drawing
// or the style's icon. Leaves image unchanged and returns false when there is no such image.
bool LoadPngResource(std::string_view name, QImage& image);
