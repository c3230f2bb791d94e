/*
 * Tests TVelMessageDlg: the rounding of button widths, the layout that is computed when the dialog
 * is shown, the details expander that keeps the dialog's centre, the plain text that Ctrl+C
 * copies, default button captions, and the results returned by ShowMessageDlg and
 * ShowMessageDlgCaptions. The layout tests call show() before they measure anything. The modal
 * helpers block until the dialog closes, so each test queues its answer with AnswerNextModal
 * before calling them. The last test loads library texts from a language and resets them
 * afterwards.
 */
#include "ui/vel_messagedlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/vel_dlgresstrings.h"
#include "ui/vel_qtstrings.h"
#include "ui_test_support.h"

namespace {

// Each block of the copied text is followed by this line of 76 dashes and CR LF.
const std::string kSeparator = std::string(76, '-') + "\r\n";

// Measures the caption with the dialog's own font, which is what the tests expect the dialog to do
// when it sizes a button.
int ButtonWidthFor(const QWidget& dialog, const QString& caption) {
  return VelMessageDlgButtonWidth(QFontMetrics(dialog.font()).horizontalAdvance(caption));
}

TEST(MessageDlgButtonWidth, StepsOfTwentyPixels) {
  const struct {
    int TextWidth;
    int Width;
  } cases[] = {{0, 40}, {19, 40}, {20, 60}, {45, 80}, {59, 80}, {60, 100}, {79, 100}, {80, 120}};
  for (const auto& c : cases)
    EXPECT_EQ(VelMessageDlgButtonWidth(c.TextWidth), c.Width) << c.TextWidth;
}

TEST(MessageDlgLayout, TitleOnlyHasNoButtonAreaAndMinimumWidth) {
  TVelMessageDlg dialog;
  dialog.SetTitle("Hallo");
  dialog.show();
  // With no buttons and no details, there is no area below a separator, so SeparatorY is 0 and the
  // width falls back to the 200-pixel minimum.
  EXPECT_EQ(dialog.SeparatorY(), 0);
  EXPECT_EQ(dialog.width(), 200);
  QFont titleFont = dialog.font();
  // The title is measured with a font two points larger than the dialog's. The height is the
  // larger of the title line with 8 pixels above and below, and the icon with 16.
  titleFont.setPointSize(titleFont.pointSize() + 2);
  EXPECT_EQ(dialog.height(),
            std::max(8 + QFontMetrics(titleFont).height() + 8, dialog.Icon().height() + 16));
}

TEST(MessageDlgLayout, ButtonsRightAlignedWithMeasuredWidths) {
  TVelMessageDlg dialog;
  dialog.SetTitle("Frage");
  dialog.SetMessage("Soll die Migration jetzt beginnen?");
  QPushButton* yes = dialog.AddButton(mrYes, {}, true);
  QPushButton* no = dialog.AddButton(mrNo);
  // Buttons are only placed when the dialog is shown, so before show() they are not visible.
  EXPECT_FALSE(yes->isVisible());  // laid out only once shown
  dialog.show();
  EXPECT_EQ(yes->text(), "&Ja");
  EXPECT_EQ(no->text(), "&Nein");
  ASSERT_GT(dialog.SeparatorY(), 0);
  // With buttons, the area below the separator is 40 pixels high and the buttons start 8 pixels
  // below the separator.
  EXPECT_EQ(dialog.height(), dialog.SeparatorY() + 40);
  EXPECT_EQ(no->width(), ButtonWidthFor(dialog, "&Nein"));
  EXPECT_EQ(yes->width(), ButtonWidthFor(dialog, "&Ja"));
  // Buttons are right-aligned with an 8-pixel margin, and the gap between neighbouring buttons is
  // also 8 pixels.
  EXPECT_EQ(no->geometry().x() + no->width(), dialog.width() - 8);
  EXPECT_EQ(yes->geometry().x() + yes->width(), no->geometry().x() - 8);
  EXPECT_EQ(yes->geometry().y(), dialog.SeparatorY() + 8);
  EXPECT_TRUE(yes->isVisible());
  // Also accepts the case where no widget has focus at all.
  EXPECT_TRUE(yes->hasFocus() || QApplication::focusWidget() == nullptr);
}

TEST(MessageDlgLayout, ManyButtonsWidenTheDialog) {
  TVelMessageDlg dialog;
  dialog.SetTitle("T");
  const QStringList captions{"Erster Knopf", "Zweiter Knopf", "Dritter Knopf", "Vierter"};
  // Starts with the left margin; each button adds its measured width plus an 8-pixel gap.
  int need = 8;
  for (const QString& caption : captions) {
    dialog.AddButton(100, FromQString(caption));
    need += ButtonWidthFor(dialog, caption) + 8;
  }
  dialog.show();
  // The width is the button need whenever that exceeds the 200-pixel minimum.
  EXPECT_EQ(dialog.width(), std::max(200, need));
}

TEST(MessageDlgLayout, LongTitleWrapsWithinHalfTheWorkArea) {
  TVelMessageDlg dialog;
  std::string title;
  // 60 copies of a five-character word give a 300-character title, which must wrap.
  for (int i = 0; i < 60; ++i)
    title += "Wort ";
  dialog.SetTitle(title);
  dialog.show();
  // The width is capped at half the available screen width, so the wrapped title takes more than
  // three lines of height.
  const int half = dialog.screen()->availableGeometry().width() / 2;
  EXPECT_LE(dialog.width(), half);
  EXPECT_GT(dialog.height(), 3 * QFontMetrics(dialog.font()).height());
}

TEST(MessageDlgLayout, DetailsKeepTheCentreAndCollapseRestores) {
  TVelMessageDlg dialog;
  dialog.SetTitle("Fehler bei der Migration");
  dialog.SetMessage("Die Migration wurde mit einem Fehler beendet.");
  std::string details;
  for (int i = 0; i < 40; ++i)
    details += "Details zum Fehler ";
  dialog.SetDetails(details);
  dialog.SetDetailsCaption("Details");
  dialog.AddButton(mrOk, {}, true);
  dialog.show();
  // frameGeometry includes the window frame, so the centre comparison below covers the whole
  // window.
  const QRect collapsed = dialog.frameGeometry();
  // The details caption widens the button area's need: 8 + OK + 8 + caption + 39.
  EXPECT_GE(dialog.width(), 8 + ButtonWidthFor(dialog, "&OK") + 8 +
                                QFontMetrics(dialog.font()).horizontalAdvance("Details") + 39);

  dialog.SetDetailsExpanded(true);
  const QRect expanded = dialog.frameGeometry();
  EXPECT_GT(expanded.height(), collapsed.height());
  // A tolerance of 1 pixel on each axis allows for rounding when the growth in height is split
  // around the centre.
  EXPECT_LE(std::abs(expanded.center().x() - collapsed.center().x()), 1);
  EXPECT_LE(std::abs(expanded.center().y() - collapsed.center().y()), 1);

  dialog.SetDetailsExpanded(false);
  // Collapsing again is expected to restore exactly the geometry the dialog had before it was
  // expanded.
  EXPECT_EQ(dialog.frameGeometry(), collapsed);
}

TEST(MessageDlgLayout, ExpanderClickTogglesTheDetails) {
  TVelMessageDlg dialog;
  dialog.SetTitle("Titel");
  dialog.SetDetails("Ausnahme: Verbindung getrennt");
  dialog.show();
  // Without buttons the area below the separator is 36 pixels and the expander sits 8 below it.
  EXPECT_EQ(dialog.height(), dialog.SeparatorY() + 36);
  const QRect hit = dialog.ExpanderRect();
  // The hit area is a 20 × 20 square, from 8 to 27 inclusive on each axis.
  EXPECT_EQ(hit, QRect(QPoint(8, dialog.SeparatorY() + 8), QPoint(27, dialog.SeparatorY() + 27)));
  const int collapsedHeight = dialog.height();
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, hit.bottomRight());  // edges are inside
  EXPECT_TRUE(dialog.DetailsExpanded());
  EXPECT_GT(dialog.height(), collapsedHeight);
  // A release outside the expander after a press inside does not toggle.
  QTest::mousePress(&dialog, Qt::LeftButton, {}, dialog.ExpanderRect().center());
  // The release lands near the top-right corner, outside the expander.
  QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(dialog.width() - 2, 2));
  EXPECT_TRUE(dialog.DetailsExpanded());
}

TEST(MessageDlgKeys, CtrlCCopiesThePlainText) {
  // The display name is set only while the dialog is constructed; the copied text still holds it
  // after the name is cleared.
  QApplication::setApplicationDisplayName("ZRK Tickora Converter");
  TVelMessageDlg dialog;
  QApplication::setApplicationDisplayName({});
  dialog.SetTitle("Verbindung erfolgreich");
  dialog.SetMessage("Die Verbindung zum Server wurde hergestellt.");
  dialog.SetDetails("Server 1.2");
  dialog.AddButton(mrYes, {}, true);
  dialog.AddButton(mrNo);
  dialog.show();
  QApplication::clipboard()->clear();
  // The key is sent to a button, not to the dialog, and still copies.
  QTest::keyClick(dialog.Button(0), Qt::Key_C, Qt::ControlModifier);
  // Blocks follow in this order: application name, title, message, details and buttons. Buttons
  // appear as "<caption>" joined by two blanks, and every block is followed by the separator.
  const std::string expected = kSeparator + "ZRK Tickora Converter\r\n" + kSeparator +
                               "Verbindung erfolgreich\r\n" + kSeparator +
                               "Die Verbindung zum Server wurde hergestellt.\r\n" + kSeparator +
                               "Server 1.2\r\n" + kSeparator + "<&Ja>  <&Nein>\r\n" + kSeparator;
  EXPECT_EQ(dialog.CopyText(), expected);
  EXPECT_EQ(FromQString(QApplication::clipboard()->text()), expected);
}

TEST(MessageDlgCopyText, WrapsAtBlanksAndCutsLongWords) {
  std::string message;
  for (int i = 0; i < 30; ++i)
    message += "abcdefghi ";  // 300 characters, blanks every 10
  const std::string longWord(100, 'x');
  // The first two arguments are empty and add no block, so the text holds only the message and the
  // details, each framed by separators.
  const std::string text = MessageDlgCopyText("", "", message, longWord + "\r\nzweite Zeile", {});
  std::vector<std::string> lines;
  // Splits on CR LF; every line, including the last, must end in CR LF, or the ASSERT fails.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  // The 100-character word has no blank, so it is cut at 76 characters, leaving 24 for the next
  // line; the CR LF in the details starts a new line.
  const std::vector<std::string> expected{
      std::string(76, '-'),
      // 7 words (70 characters) and the 8th word's blank at position 80 lie beyond 77.
      "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi ",
      "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi ",
      "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi ",
      "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi ",
      "abcdefghi abcdefghi ", std::string(76, '-'), std::string(76, 'x'), std::string(24, 'x'),
      "zweite Zeile", std::string(76, '-')};
  EXPECT_EQ(lines, expected);
  // With every part empty, only a single separator remains.
  EXPECT_EQ(MessageDlgCopyText("", "", "", "", {}), kSeparator);
}

TEST(MessageDlgButtons, DefaultCaptionsAndCustomResults) {
  TVelMessageDlg dialog;
  // Cancel and Abort use different accelerators. mrNone gets the help caption, an unknown result
  // gets an empty caption, and a caption that is passed in wins.
  EXPECT_EQ(dialog.AddButton(mrCancel)->text(), "A&bbrechen");
  EXPECT_EQ(dialog.AddButton(mrAbort)->text(), "&Abbrechen");
  EXPECT_EQ(dialog.AddButton(mrNoToAll)->text(), "Alle N&ein");
  EXPECT_EQ(dialog.AddButton(mrNone)->text(), "&Hilfe");
  EXPECT_EQ(dialog.AddButton(42)->text(), "");
  EXPECT_EQ(dialog.AddButton(42, "Eigener")->text(), "Eigener");
}

TEST(MessageDlgButtons, KindOutsideTheRangeKeepsTheIcon) {
  TVelMessageDlg dialog;
  dialog.SetKind(dkError);
  // Kinds outside the range are ignored, so 7 and -1 both leave the kind set before.
  dialog.SetKind(7);
  EXPECT_EQ(dialog.Kind(), dkError);
  dialog.SetKind(-1);
  EXPECT_EQ(dialog.Kind(), dkError);
}

TEST(ShowMessageDlg, OkAloneIsTheDefaultButtonAndEscGivesCancel) {
  QString caption;
  bool isDefault = false;
  // Queued before the modal call, because ShowMessageDlg does not return until the answer has
  // closed the box.
  AnswerNextModal([&](QWidget& modal) {
    auto* box = qobject_cast<TVelMessageDlg*>(&modal);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->ButtonCount(), 1);
    caption = box->Button(0)->text();
    isDefault = box->Button(0)->isDefault();
    QTest::keyClick(&modal, Qt::Key_Escape);
  });
  // Escape returns mrCancel, even though only OK is offered.
  EXPECT_EQ(ShowMessageDlg("Titel", "Text", dkInformation, {mrOk}), mrCancel);
  EXPECT_EQ(caption, "&OK");
  EXPECT_TRUE(isDefault);
}

TEST(ShowMessageDlg, PressedButtonGivesItsResult) {
  AnswerNextModal([](QWidget& modal) {
    QTest::mouseClick(static_cast<TVelMessageDlg&>(modal).Button(1), Qt::LeftButton);
  });
  // Clicking Button(1) gives mrNo; Return with no focused button presses the default, which is
  // Yes.
  EXPECT_EQ(ShowMessageDlg("Frage", "Weiter?", dkConfirmation, {mrYes, mrNo}), mrNo);
  AnswerNextModal([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Return); });
  EXPECT_EQ(ShowMessageDlg("Frage", "Weiter?", dkConfirmation, {mrYes, mrNo}), mrYes);
  // Enter on the focused button presses that one, not the default button.
  AnswerNextModal([](QWidget& modal) {
    QPushButton* no = static_cast<TVelMessageDlg&>(modal).Button(1);
    no->setFocus();
    QTest::keyClick(no, Qt::Key_Return);
  });
  EXPECT_EQ(ShowMessageDlg("Frage", "Weiter?", dkConfirmation, {mrYes, mrNo}), mrNo);
  AnswerNextModal([](QWidget& modal) { modal.close(); });
  // Closing the window without a button also returns mrCancel.
  EXPECT_EQ(ShowMessageDlg("Frage", "Weiter?", dkConfirmation, {mrYes, mrNo}), mrCancel);
}

TEST(ShowMessageDlgCaptions, ButtonsGiveHundredPlusIndex) {
  const std::vector<std::string> captions{"&Trotzdem fortfahren", "&Test jetzt ausf\xFChren"};
  for (int button = 0; button < 2; ++button) {
    QStringList shown;
    AnswerNextModal([&](QWidget& modal) {
      auto& box = static_cast<TVelMessageDlg&>(modal);
      for (int i = 0; i < box.ButtonCount(); ++i)
        shown << box.Button(i)->text();
      QTest::mouseClick(box.Button(button), Qt::LeftButton);
    });
    EXPECT_EQ(ShowMessageDlgCaptions("Test fehlt", "Der Test wurde nicht ausgef\xFChrt.", dkWarning,
                                     captions),
              100 + button);
    EXPECT_EQ(shown,
              (QStringList{"&Trotzdem fortfahren", QString::fromUtf8("&Test jetzt ausführen")}));
  }
  AnswerNextModal([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
  // Escape returns mrCancel here as well, not a 100-based result.
  EXPECT_EQ(ShowMessageDlgCaptions("Test fehlt", "Text", dkWarning, captions), mrCancel);
}

TEST(LibraryTexts, LanguageReplacesButtonCaptionsUntilReset) {
  // The first argument fills the Strings section. The value for No is empty, and Error is given
  // for the dialog title.
  GlobalLanguage language(
      "TVelData.strSVelMessageDlgYes=&Yes\r\nTVelData.strSVelMessageDlgNo=\r\n"
      "TVelData.strSVelMessageDlgError=Error\r\n",
      "");
  // The loaded values take effect on the captions only after this call.
  ApplyLibraryTexts();
  EXPECT_EQ(MessageDlgButtonCaption(mrYes), "&Yes");
  EXPECT_EQ(MessageDlgButtonCaption(mrNo), "&Nein");  // empty value keeps the German default
  EXPECT_EQ(MessageDlgButtonCaption(42), "");
  EXPECT_EQ(LibraryText(TVelLibraryTextTarget::MessageDlgTitle, "Fehler"), "Error");
  {
    TVelMessageDlg dialog;
    EXPECT_EQ(dialog.AddButton(mrYes)->text(), "&Yes");
    dialog.SetKind(dkError);
    // For dkError, the translated title is used as the accessible description.
    EXPECT_EQ(dialog.accessibleDescription(), "Error");
  }
  // Puts the built-in German texts back while the language is still loaded.
  ResetLibraryTexts();
  EXPECT_EQ(MessageDlgButtonCaption(mrYes), "&Ja");
  EXPECT_EQ(LibraryText(TVelLibraryTextTarget::MessageDlgTitle, "Fehler"), "Fehler");
}

}  // namespace
