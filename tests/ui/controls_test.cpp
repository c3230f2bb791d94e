/*
 * Tests the skinned Qt controls and the screen helpers. SetActiveSkin installs a global skin and
 * its style sheet; GetSkinColor reads colours from that skin, and panels and bevels consult it
 * according to their style. SkinTest clears the skin after each test because the skin is global.
 * Other tests cover how panels draw their bevels, size themselves to their caption and emit
 * signals, plus picking the UI font, centring a frame on the work area, built-in PNG images, the
 * page control with fixed left tabs and drag reordering, the image combo box that maps values to
 * items, and wrapping long radio captions.
 */
#include "ui/vel_controls.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "localisation/temp_folder.h"
#include "ui/vel_form.h"
#include "ui/vel_imagecombobox.h"
#include "ui/vel_pagecontrol.h"
#include "ui/vel_radiogroup.h"
#include "ui/vel_vclutils.h"

namespace {

// TColor holds red in the low byte and blue in the high byte, so the pixel checks against
// QColor(255, 0, 0) depend on kRed being 0x0000FF.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kGrey = 0x808080;

// A skin with every colour the controls ask for, or without the panel and bevel colours.
std::unique_ptr<TVelSkin> MakeSkin(bool complete) {
  auto skin = std::make_unique<TVelSkin>();
  skin->StyleSheet = "QPushButton { padding: 2px; }";
  skin->Colors["PanelColor"] = kBlue;
  skin->Colors["BevelColor"] = kBlue;
  // Without the two button colours, styles that need them fall back to the control's own colour,
  // which the PartialSkin column and the partial-skin bevel check rely on.
  if (complete) {
    skin->Colors["panelbuttoncolor"] = kGreen;  // names ignore letter case
    skin->Colors["BevelButtonColor"] = kGreen;
  }
  // An element holds a main colour, a second colour that GetSkinColor returns when its third
  // argument is true, and a third field left empty here.
  skin->Elements["Form.FormContent"] = {kGrey, clWhite, {}};
  return skin;
}

class SkinTest : public ::testing::Test {
 protected:
  // The skin is global and also sets the application style sheet, so clearing it keeps later tests
  // unskinned.
  void TearDown() override { SetActiveSkin(nullptr); }
};

TEST_F(SkinTest, GetSkinColorByNameAndElement) {
  // With no skin active, the fallback colour passed in comes back.
  EXPECT_EQ(GetSkinColor("PanelColor", kRed), kRed);  // no skin
  SetActiveSkin(MakeSkin(true));
  EXPECT_EQ(qApp->styleSheet(), "QPushButton { padding: 2px; }");
  EXPECT_EQ(GetSkinColor("PanelColor", kRed), kBlue);
  EXPECT_EQ(GetSkinColor("PANELBUTTONCOLOR", kRed), kGreen);
  EXPECT_EQ(GetSkinColor("MainBackgroundColor", kRed), kRed);
  // Dotted names look up elements. The third argument selects the second colour, and a missing
  // element or an extra name part falls back.
  EXPECT_EQ(GetSkinColor("Form.FormContent", kRed), kGrey);
  EXPECT_EQ(GetSkinColor("Form.FormContent", kRed, true), clWhite);
  EXPECT_EQ(GetSkinColor("Form.Missing", kRed), kRed);
  EXPECT_EQ(GetSkinColor("Form.FormContent.Extra", kRed), kRed);
  SetActiveSkin(nullptr);
  EXPECT_EQ(qApp->styleSheet(), "");
}

TEST_F(SkinTest, SkinFileDeclaresItsColours) {
  TempFolder folder;
  const std::string sheet =
      "/* @color PanelButtonColor #00FF00 */\n"
      "/* @color PanelColor #0000ff */\n"
      "/* @element Form.FormContent #808080 #FFFFFF */\n"
      "/* @element Common.ExpandButtonUp #102030 */\n"
      "/* @color Not.AColour #123456 */\n"
      "QPushButton { padding: 3px; }\n";
  const std::string path = folder.Write("MERIDAN.qss", sheet);
  // The whole file text, including the @color and @element comments, becomes the style sheet, and
  // those comments also fill the colour tables.
  std::unique_ptr<TVelSkin> skin = LoadSkinFile(QString::fromStdString(path));
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->StyleSheet.toStdString(), sheet);
  SetActiveSkin(std::move(skin));
  EXPECT_EQ(GetSkinColor("PanelButtonColor", kRed), kGreen);
  EXPECT_EQ(GetSkinColor("PanelColor", kRed), kBlue);
  EXPECT_EQ(GetSkinColor("Form.FormContent", kRed), kGrey);
  EXPECT_EQ(GetSkinColor("Form.FormContent", kRed, true), clWhite);
  // The file writes #RRGGBB while TColor stores blue high, so #102030 becomes 0x302010. An element
  // with only one colour gets clWindowText as its second, and a dotted name in @color yields no
  // colour.
  EXPECT_EQ(GetSkinColor("Common.ExpandButtonUp", kRed), 0x302010u);
  EXPECT_EQ(GetSkinColor("Common.ExpandButtonUp", kRed, true), clWindowText);
  EXPECT_EQ(GetSkinColor("Not.AColour", kRed), kRed);
  EXPECT_EQ(LoadSkinFile(QString::fromStdString(folder.File("missing.qss"))), nullptr);
}

TEST_F(SkinTest, PanelColourFollowsStyleAndSkin) {
  TVelPanel panel;
  panel.SetColor(kRed);
  // psDefault and psSimple keep the panel's own colour in every column. psButtonPanel needs the
  // button colour, which only the full skin has. psColoredPanel and psFormContent need the panel
  // colour or the element, which both skins define.
  const struct {
    TVelPanel::TVelPanelStyle Style;
    TColor NoSkin, FullSkin, PartialSkin;
  } cases[] = {
      {TVelPanel::psDefault, kRed, kRed, kRed},
      {TVelPanel::psSimple, kRed, kRed, kRed},
      {TVelPanel::psButtonPanel, kRed, kGreen, kRed},
      {TVelPanel::psColoredPanel, kRed, kBlue, kBlue},
      {TVelPanel::psFormContent, kRed, kGrey, kGrey},
  };
  for (const auto& c : cases) {
    panel.SetStyle(c.Style);
    SetActiveSkin(nullptr);
    EXPECT_EQ(panel.EffectiveColor(), c.NoSkin) << c.Style;
    SetActiveSkin(MakeSkin(true));  // the panel hears of the change
    EXPECT_EQ(panel.EffectiveColor(), c.FullSkin) << c.Style;
    SetActiveSkin(MakeSkin(false));
    EXPECT_EQ(panel.EffectiveColor(), c.PartialSkin) << c.Style;
  }
}

TEST_F(SkinTest, ButtonPanelPaintsItsColour) {
  TVelPanel panel;
  panel.resize(40, 20);
  panel.SetColor(kRed);
  panel.SetStyle(TVelPanel::psButtonPanel);
  // The button panel paints its whole face itself, without erasing the background and with double
  // buffering. Pixel (20, 10) is the middle of the 40x20 panel.
  EXPECT_FALSE(panel.EraseBackground());
  EXPECT_TRUE(panel.DoubleBuffered());
  QSignalSpy painted(&panel, &TVelPanel::Painted);
  EXPECT_EQ(panel.grab().toImage().pixelColor(20, 10), QColor(255, 0, 0));
  SetActiveSkin(MakeSkin(true));
  EXPECT_EQ(panel.grab().toImage().pixelColor(20, 10), QColor(0, 255, 0));
  // Each grab paints the panel, so two grabs give at least two Painted signals.
  EXPECT_GE(painted.count(), 2);
}

TEST(Panel, SimpleStyleBevelEdgesNarrowTheClientArea) {
  TVelPanel panel;
  panel.resize(100, 50);
  panel.SetColor(clWhite);
  panel.SetStyle(TVelPanel::psSimple);
  // psSimple draws a one-pixel bevel on each side, so the 100x50 panel's contents are 98x48 at (1,
  // 1). With only the top edge left, the contents start one pixel down at full width: 100x49.
  EXPECT_EQ(panel.contentsRect(), QRect(1, 1, 98, 48));
  const QImage image = panel.grab().toImage();
  // The palette colour may carry 16-bit channels; a pixel holds its 8-bit form.
  const QRgb shadow = VelColorToQColor(clBtnShadow).rgb();
  EXPECT_EQ(image.pixel(0, 25), shadow);
  EXPECT_EQ(image.pixel(99, 25), shadow);
  EXPECT_EQ(image.pixel(50, 0), shadow);
  EXPECT_EQ(image.pixel(50, 49), shadow);
  // Inside the bevel the panel shows its own white colour.
  EXPECT_EQ(image.pixelColor(50, 25), QColor(255, 255, 255));
  panel.SetBevelEdges(TVelPanel::beTop);
  EXPECT_EQ(panel.contentsRect(), QRect(0, 1, 100, 49));
}

TEST(Panel, AutoAdjustHeightFollowsTheCaption) {
  TVelPanel panel;
  panel.resize(300, 80);
  panel.SetStyle(TVelPanel::psSimple);  // all four bevel edges
  panel.SetCaption("Eine Zeile");
  panel.SetAutoAdjustHeight(true);
  const int line = QFontMetrics(panel.font()).height();
  // The height is one text line, plus 6, plus 2 for the top and bottom bevel edges.
  EXPECT_EQ(panel.height(), line + 6 + 2);
  std::string longText;
  for (int i = 0; i < 40; ++i)
    longText += "Wort ";
  panel.SetCaption(QString::fromStdString(longText));
  // Forty words cannot fit on one 300-pixel line, so the caption wraps and the height exceeds two
  // lines.
  EXPECT_GT(panel.height(), 2 * line + 8);
  panel.SetCaption("");
  // An empty caption shrinks the panel to zero height.
  EXPECT_EQ(panel.height(), 0);
}

TEST(Panel, SignalsAfterResizeAndEnabledChange) {
  TVelPanel panel;
  QSignalSpy resized(&panel, &TVelPanel::Resized);
  QSignalSpy enabled(&panel, &TVelPanel::EnabledChanged);
  // The panel is shown before resizing so the resize is handled at once instead of waiting until
  // it is shown.
  panel.show();
  panel.resize(120, 40);
  panel.setEnabled(false);
  EXPECT_GE(resized.count(), 1);
  EXPECT_EQ(enabled.count(), 1);
}

TEST_F(SkinTest, BevelLineColour) {
  TVelBevel bevel;
  bevel.resize(50, 1);
  bevel.SetColor(kRed);
  EXPECT_EQ(bevel.EffectiveColor(), kRed);
  SetActiveSkin(MakeSkin(true));
  EXPECT_EQ(bevel.EffectiveColor(), kGreen);
  // bsColoredBevel uses the plain bevel colour, blue in both skins, rather than the button colour.
  bevel.SetStyle(TVelBevel::bsColoredBevel);
  EXPECT_EQ(bevel.EffectiveColor(), kBlue);
  SetActiveSkin(MakeSkin(false));
  bevel.SetStyle(TVelBevel::bsButtonBevel);
  EXPECT_EQ(bevel.EffectiveColor(), kRed);  // the skin lacks "BevelButtonColor"
  // The 50x1 bevel is one line, painted in the effective colour from end to end.
  const QImage line = bevel.grab().toImage();
  EXPECT_EQ(line.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(line.pixelColor(49, 0), QColor(255, 0, 0));
}

TEST(ScreenHelpers, UiFontFamilyInOrderOfPreference) {
  // Preference follows a fixed ranking, not the list's order, so Segoe UI wins although it comes
  // last. Matching ignores case and returns the ranked spelling, and a list with no ranked family
  // gives an empty string.
  EXPECT_EQ(SelectUiFontFamily({"DejaVu Sans", "Tahoma", "Segoe UI"}), "Segoe UI");
  EXPECT_EQ(SelectUiFontFamily({"MS Sans Serif", "tahoma"}), "Tahoma");
  EXPECT_EQ(SelectUiFontFamily({"DejaVu Sans"}), "");
}

TEST(ScreenHelpers, SetupUiFontsMakesMenuAndHintFontsEqual) {
  const QFont before = QApplication::font();
  SetupUiFonts();
  // The drag distance is set in every case, but the font changes only when a ranked family is
  // installed, and then to 9 points.
  EXPECT_EQ(QApplication::startDragDistance(), 15);
  const QFont font = QApplication::font();
  if (SelectUiFontFamily(QFontDatabase::families()).isEmpty()) {
    EXPECT_EQ(font, before);
  } else {
    EXPECT_EQ(font.pointSize(), 9);
  }
  // The menu and tooltip fonts must equal the application font in both cases.
  EXPECT_EQ(QApplication::font("QMenu"), font);
  EXPECT_EQ(QApplication::font("QToolTip"), font);
}

TEST(ScreenHelpers, CenterOnWorkArea) {
  TVelForm form;
  form.resize(300, 200);
  form.show();
  // Moving the form to 0,0 first makes the centring visible, and the size must not change.
  form.move(0, 0);
  form.CenterOnWorkArea();
  const QRect area = form.screen()->availableGeometry();
  const QRect frame = form.frameGeometry();
  EXPECT_EQ(frame.left(), area.left() + area.width() / 2 - frame.width() / 2);
  EXPECT_EQ(frame.top(), area.top() + area.height() / 2 - frame.height() / 2);
  EXPECT_EQ(form.size(), QSize(300, 200));
}

// The whole frame goes to the middle: a title bar above the client area moves the client area
// down by half its height, not the frame.
TEST(ScreenHelpers, CentredFramePositionTakesTheWholeFrame) {
  // Each coordinate is the area's start + area size / 2 - frame size / 2, using integer halves: y
  // = 0 + 512 - 280 = 232. A result before the area's start is raised to it, so 50 + 300 - 350 = 0
  // becomes 50 and an oversized frame keeps its top left on the area.
  const struct {
    QRect Area;
    QSize Frame;
    QPoint At;
  } cases[] = {
      {QRect(0, 0, 1280, 1024), QSize(762, 561), QPoint(259, 232)},
      // A task bar on the left and at the top.
      {QRect(48, 30, 1232, 994), QSize(762, 561), QPoint(283, 247)},
      // Larger than the work area: the title bar stays on it.
      {QRect(0, 0, 800, 600), QSize(900, 700), QPoint(0, 0)},
      {QRect(100, 50, 800, 600), QSize(700, 700), QPoint(150, 50)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CentredFramePosition(c.Area, c.Frame), c.At)
        << c.Frame.width() << "x" << c.Frame.height();
  }
  // A 30-pixel title bar and 1-pixel borders around a 760 x 531 client area.
  const QRect area(0, 0, 1280, 1024);
  // The frame is 531 + 30 + 1 = 562 high, so its top is 512 - 281 = 231. The client centre is then
  // 231 + 30 + 265 = 526, which lies between the area's middle (512) and 16 pixels below it.
  const QPoint frame = CentredFramePosition(area, QSize(762, 531 + 30 + 1));
  const int clientTop = frame.y() + 30;
  EXPECT_EQ(frame.y() + (531 + 31) / 2, area.height() / 2);
  EXPECT_LT(clientTop + 531 / 2, area.height() / 2 + 16);
  EXPECT_GT(clientTop + 531 / 2, area.height() / 2);
}

TEST(ScreenHelpers, BuiltInImages) {
  QImage image;
  // Images are loaded from built-in resources by name, and a failed load leaves the passed image
  // untouched.
  ASSERT_TRUE(LoadPngResource("MESSAGEDLG_DOWN2", image));
  EXPECT_EQ(image.size(), QSize(19, 19));
  ASSERT_TRUE(LoadPngResource("MOVETABARROW", image));
  EXPECT_EQ(image.size(), QSize(16, 16));
  EXPECT_FALSE(LoadPngResource("NO_SUCH_IMAGE", image));
  EXPECT_EQ(image.size(), QSize(16, 16));  // unchanged
}

class PageControlTest : public ::testing::Test {
 protected:
  // Object names let Order read the page sequence back after drags, and showing the control gives
  // the tabs real geometry.
  void SetUp() override {
    control.resize(760, 400);
    for (const char* name : {"Start", "Quelle", "Ziel", "Optionen"}) {
      auto* page = new QWidget;
      page->setObjectName(name);
      control.addTab(page, name);
    }
    control.show();
  }
  QStringList Order() const {
    QStringList names;
    for (int i = 0; i < control.count(); ++i)
      names << control.widget(i)->objectName();
    return names;
  }
  // Presses at the centre of tab from and sends one move, with the left button held, to the centre
  // of tab to, or moveBy pixels diagonally when to equals from. It records the arrow side shown
  // during the drag, then releases at the end point.
  void Drag(int from, int to, int moveBy = 0) {
    TVelTabBar* bar = control.TabBar();
    const QPoint start = bar->tabRect(from).center();
    const QPoint end = to == from ? start + QPoint(moveBy, moveBy) : bar->tabRect(to).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    // The move event is built by hand so that its buttons state carries the held left button.
    QMouseEvent move(QEvent::MouseMove, end, bar->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    arrowSide = bar->ArrowSide();
    QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
  }

  TVelPageControl control;
  int arrowSide = -1;
};

TEST_F(PageControlTest, LeftTabsOfFixedSize) {
  EXPECT_EQ(control.tabPosition(), QTabWidget::West);
  for (int i = 0; i < control.count(); ++i) {
    // The tabs sit on the left, each a fixed 190x30, stacked without gaps.
    EXPECT_EQ(control.TabBar()->tabRect(i).size(), QSize(190, 30));
  }
  EXPECT_EQ(control.TabBar()->tabRect(1).top(), control.TabBar()->tabRect(0).bottom() + 1);
}

TEST_F(PageControlTest, MovingTabsOnlyWhenAllowed) {
  // Before SetAllowMoveTabs, a drag changes nothing.
  Drag(0, 2);
  EXPECT_EQ(Order(), (QStringList{"Start", "Quelle", "Ziel", "Optionen"}));
  control.SetAllowMoveTabs(true);
  // Tab 0 dropped on tab 2 ends up at index 2, and the arrow during the move points at index 2.
  Drag(0, 2);
  EXPECT_EQ(arrowSide, 2);
  EXPECT_EQ(Order(), (QStringList{"Quelle", "Ziel", "Start", "Optionen"}));
  Drag(3, 1);
  EXPECT_EQ(arrowSide, 1);
  EXPECT_EQ(Order(), (QStringList{"Quelle", "Optionen", "Ziel", "Start"}));
  // Pressing and releasing within two pixels leaves the order alone.
  Drag(1, 1, 2);
  EXPECT_EQ(Order(), (QStringList{"Quelle", "Optionen", "Ziel", "Start"}));
  // After the release no tab counts as dragged, which shows as -1.
  EXPECT_EQ(control.TabBar()->DraggedTab(), -1);
}

TEST_F(PageControlTest, ClientRectAdjustEnlargesThePageArea) {
  const QRect standard = control.PageArea();
  control.SetClientRectAdjust({4, 2, 3, 1});
  // The four values push the left, top, right and bottom edges out by 4, 2, 3 and 1. The
  // adjustment survives a resize, and an empty adjustment restores the standard area.
  EXPECT_EQ(control.PageArea(), standard.adjusted(-4, -2, 3, 1));
  control.resize(700, 380);
  const QRect resized = control.PageArea();
  control.SetClientRectAdjust({});
  EXPECT_EQ(control.PageArea(), resized.adjusted(4, 2, -3, -1));
}

TEST_F(PageControlTest, ClosingAPageReportsItFirst) {
  QWidget* reported = nullptr;
  int countAtSignal = -1;
  QObject::connect(&control, &TVelPageControl::Closed, [&](QWidget* page) {
    reported = page;
    // Closed fires before the page is removed, so the handler still sees 4 pages.
    countAtSignal = control.count();
  });
  QWidget* target = control.widget(2);
  control.ClosePage(2);
  EXPECT_EQ(reported, target);
  EXPECT_EQ(countAtSignal, 4);
  EXPECT_EQ(Order(), (QStringList{"Start", "Quelle", "Optionen"}));
}

}  // namespace

namespace {

TEST(ImageComboBox, ValuesImagesAndUserChoice) {
  TVelImageComboBox chooser;
  QPixmap flag(16, 11);
  flag.fill(Qt::red);
  // AddImage returns the index that AddItem takes to give an item its icon.
  const int image = chooser.AddImage(QIcon(flag));
  chooser.AddItem("Deutsch", "/lang/TickoraConverter_de.mnLang", image);
  chooser.AddItem("", "/lang/TickoraConverter_xx.mnLang");  // a file that failed to load
  QSignalSpy chosen(&chooser, &TVelImageComboBox::ValueChosen);
  EXPECT_EQ(chooser.currentIndex(), -1);  // nothing selected until a value is set
  EXPECT_EQ(chooser.Value(), "");
  chooser.SetValue("/lang/TickoraConverter_de.mnLang");
  EXPECT_EQ(chooser.currentIndex(), 0);
  EXPECT_FALSE(chooser.itemIcon(0).isNull());
  // An item added without an image index has no icon.
  EXPECT_TRUE(chooser.itemIcon(1).isNull());
  EXPECT_EQ(chosen.count(), 0);  // a change by code is not a choice
  chooser.SetValue("/elsewhere");
  // A value that no item holds clears the selection rather than keeping the previous item.
  EXPECT_EQ(chooser.currentIndex(), -1);

  // The box must be shown and focused to receive the key, and setting the value again makes the
  // first item current so that Key_Down reaches the second.
  chooser.show();
  chooser.setFocus();
  chooser.SetValue("/lang/TickoraConverter_de.mnLang");
  QTest::keyClick(&chooser, Qt::Key_Down);  // the user picks the next item
  ASSERT_EQ(chosen.count(), 1);
  // ValueChosen carries the chosen item's value, not its caption.
  EXPECT_EQ(chosen.at(0).at(0).toString(), "/lang/TickoraConverter_xx.mnLang");

  chooser.ClearItems();
  // ClearItems removes every item.
  EXPECT_EQ(chooser.count(), 0);
}

}  // namespace

namespace {

// Designed radio items are whole sentences in a narrow group: they must wrap, not be cut off.
TEST(RadioGroup, LongCaptionsWrapInsideTheGroup) {
  QWidget page;
  page.resize(500, 300);
  TVelRadioGroup group(&page);
  // At 345 pixels the group is narrower than the sentence, which the width assertion then
  // confirms.
  group.setGeometry(96, 120, 345, 145);
  const QString sentence =
      "Importiere alle Nachrichten in eine neue Gruppe \"ZRK Tickora Import\" und weise das "
      "vormalige Label als Thema zu. (Empfohlene Variante)";
  group.AddItem(sentence);
  group.AddItem("&Kurz");
  group.SetItemIndex(0);
  page.show();
  page.activateWindow();
  // The window must be active for the Alt mnemonic to reach the group.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));

  QRadioButton* long_item = group.Button(0);
  const QFontMetrics metrics(long_item->font());
  ASSERT_GT(metrics.horizontalAdvance(sentence), group.width());  // the case worth testing
  // The wrapped item stays within the group's contents, is at least as tall as heightForWidth
  // asks, and spans at least two text lines.
  EXPECT_LE(long_item->geometry().right(), group.contentsRect().right());
  EXPECT_GE(long_item->height(), long_item->heightForWidth(long_item->width()));
  EXPECT_GE(long_item->height(), 2 * metrics.height());  // more than one line
  EXPECT_EQ(long_item->text(), sentence);                // the caption itself is untouched

  // The whole wrapped caption is the click target, and the mnemonic still works.
  QTest::mouseClick(group.Button(1), Qt::LeftButton, {},
                    QPoint(group.Button(1)->width() - 2, group.Button(1)->height() / 2));
  EXPECT_EQ(group.ItemIndex(), 1);
  // A click near the bottom right, on the long item's last wrapped line, still selects that item.
  QTest::mouseClick(long_item, Qt::LeftButton, {},
                    QPoint(long_item->width() - 2, long_item->height() - 3));
  EXPECT_EQ(group.ItemIndex(), 0);
  QTest::keyClick(&page, Qt::Key_K, Qt::AltModifier);  // the button animates its click
  // The animated click finishes later, so qWaitFor polls for up to 2000 ms until the index
  // changes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return group.ItemIndex() == 1; }, 2000));
}

}  // namespace
