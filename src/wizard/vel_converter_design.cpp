// The design of the main window: its panels, pages, controls, designed texts and defaults.
#include <QBoxLayout>
#include <QFont>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

#include "wizard/vel_converter.h"
#include "wizard/vel_phasetable.h"

namespace {

// Gives the widget its objectName and hands back the same pointer with its own type, so a widget
// can be created, named and stored in one expression; that name is the key language files use to
// find the widget's texts.
template <class T>
T* Named(T* widget, const char* name) {
  // Names are plain ASCII identifiers, so Latin-1 conversion is enough for them, while the
  // captions elsewhere go through UTF-8 because they contain umlauts.
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel* PlainLabel(QWidget* parent, const char* name, const char* text) {
  // Caption from UTF-8, name from Latin-1; the label is parented to the page so the page owns and
  // deletes it.
  auto* label = Named(new QLabel(QString::fromUtf8(text), parent), name);
  // Without PlainText, Qt's automatic detection could read a caption or a text set later, say one
  // containing '<', as rich text and render it differently.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A title is a plain label whose own font copy is raised to 14 points; family and weight stay
// those the label inherited.
QLabel* TitleLabel(QWidget* parent, const char* name, const char* text) {
  QLabel* label = PlainLabel(parent, name, text);
  // The font is copied, changed and set back, so only this label gets the larger size and the
  // parent's font is untouched.
  QFont font = label->font();
  font.setPointSize(14);
  label->setFont(font);
  return label;
}

// A body text wraps and is capped at 512 pixels wide, so a paragraph breaks into lines of at most
// 512 pixels even on a wider page.
QLabel* TextLabel(QWidget* parent, const char* name, const char* text) {
  QLabel* label = PlainLabel(parent, name, text);
  label->setWordWrap(true);
  label->setMaximumWidth(512);
  return label;
}

// The page's vertical stack: 16-pixel margins, texts 8 pixels apart.
QVBoxLayout* PageLayout(QWidget* page) {
  // Passing the page as parent installs the layout on it; a page must not get a second layout
  // through this helper.
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(8);
  return layout;
}

// Input rows: a caption ending at x 185 of the page and the input from x 191.
QGridLayout* InputRows(QVBoxLayout* page) {
  auto* rows = new QGridLayout;
  rows->setContentsMargins(0, 8, 0, 0);
  rows->setHorizontalSpacing(6);
  rows->setVerticalSpacing(6);
  // The page margin is 16, so a 169-pixel caption column ends at x 16 + 169 = 185, and the 6-pixel
  // horizontal spacing puts column 1, the inputs, at x 191.
  rows->setColumnMinimumWidth(0, 185 - 16);
  // Column 2 never receives a widget; its stretch soaks up the spare width so columns 0 and 1 keep
  // their natural widths and the inputs stay at x 191.
  rows->setColumnStretch(2, 1);
  // Appended at the current end of the page's stack, so the rows sit below the texts added before
  // this call.
  page->addLayout(rows);
  return rows;
}

void AddInputRow(QGridLayout* rows, QLabel* caption, QWidget* input) {
  // Each call uses a row past every row used so far, so the rows stack in call order.
  const int row = rows->rowCount();
  // A null caption leaves column 0 empty, so a check box or button lines up under the inputs above
  // it.
  if (caption) {
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setTextFormat(Qt::PlainText);
    caption->setBuddy(input);  // the accelerator moves the focus to the input
    rows->addWidget(caption, row, 0);
  }
  // Left alignment keeps a fixed-width input at its own width at the column's left edge instead of
  // stretching it.
  rows->addWidget(input, row, 1, Qt::AlignLeft);
}

// An input of fixed width; masked inputs hide what is typed.
QLineEdit* TextInput(QWidget* parent, const char* name, const char* text, bool masked = false) {
  auto* edit = Named(new QLineEdit(QString::fromUtf8(text), parent), name);
  // Every text input is 170 pixels, so the inputs of a page line up whatever their content.
  edit->setFixedWidth(170);
  if (masked) {
    edit->setEchoMode(QLineEdit::Password);
    // The designed mask is the bullet U+2022, whatever the style would use.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    // No copy of the password to other programs either.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
  }
  return edit;
}

// The range is set before the value: a QSpinBox starts with a maximum of 99, so setting 50033
// first would clamp it to 99. The range 1 to 65535 covers TCP ports and leaves out 0.
QSpinBox* PortInput(QWidget* parent, const char* name, int value) {
  auto* spin = Named(new QSpinBox(parent), name);
  spin->setRange(1, 65535);
  spin->setValue(value);
  spin->setFixedWidth(75);
  return spin;
}

// A push button named for the language files, with its caption from UTF-8.
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = Named(new QPushButton(QString::fromUtf8(caption), parent), name);
  // Enter presses the focused button, as on any desktop; elsewhere the default button (Next).
  button->setAutoDefault(true);
  return button;
}

// Every option box starts checked, and its 345-pixel width matches the radio group's fixed width
// above it.
QCheckBox* CheckBox(QWidget* parent, const char* name, const char* caption) {
  auto* box = Named(new QCheckBox(QString::fromUtf8(caption), parent), name);
  box->setChecked(true);
  box->setFixedWidth(345);
  return box;
}

// The pictures of the design, drawn.
QPixmap DrawPicture(const char* name, int width, int height) {
  // A new QPixmap's content is undefined, so it is filled transparent first; whatever is not
  // painted then shows the panel or page behind it.
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The name picks the drawing; a name with no branch gives back the empty transparent pixmap.
  const QString which = QString::fromLatin1(name);
  // Rounded rectangle over the whole size with the three letters centred in a bold 9-pixel font,
  // white on the fill.
  if (which == "ImageZrkLogo") {
    painter.setBrush(QColor(0x1F, 0x4E, 0x8C));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, width, height), 3, 3);
    QFont font("Tahoma");
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, "ZRK");
  } else if (which == "Image1") {
    // The arrow's points are absolute and ignore width and height: a shaft from x 0 to 7 between y
    // 4 and 8, then a head to the tip at (14, 6), which fits exactly the 14 x 12 picture it is
    // drawn for.
    QPainterPath arrow;
    arrow.moveTo(0, 4);
    arrow.lineTo(7, 4);
    arrow.lineTo(7, 0);
    arrow.lineTo(14, 6);
    arrow.lineTo(7, 12);
    arrow.lineTo(7, 8);
    arrow.lineTo(0, 8);
    arrow.closeSubpath();
    painter.fillPath(arrow, QColor(0x80, 0x80, 0x80));
  } else if (which == "ImageMeridan") {
    // A wordmark in bold 14-pixel type with 2 pixels between letters, left-aligned and vertically
    // centred in the given rectangle.
    QFont font("Tahoma");
    font.setPixelSize(14);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(font);
    painter.setPen(QColor(0x00, 0x5A, 0x9C));
    painter.drawText(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignVCenter, "MERIDAN");
  } else if (which == "ImageFinished") {
    // Unlike the others this picture scales: the circle is inset 2 pixels, the pen is a tenth of
    // the width and the tick's points are fractions of the size. At a 96-pixel side the pen is 9.6
    // and the tick runs through (26.88, 49.92), (42.24, 65.28) and (71.04, 34.56).
    painter.setBrush(QColor(0x3C, 0x9A, 0x3C));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(2, 2, width - 4, height - 4));
    QPen tick(Qt::white, width / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tick);
    painter.drawPolyline(
        QPolygonF({QPointF(width * 0.28, height * 0.52), QPointF(width * 0.44, height * 0.68),
                   QPointF(width * 0.74, height * 0.36)}));
  }
  return pixmap;
}

// A square picture drawn to the room it gets, at most its designed side: the finished page's
// picture gives way when the texts and the table above it need the height.
class TFittedPicture : public QLabel {
 public:
  // The expanding size policy lets the layout hand this label whatever height is left over, and
  // the picture then follows that room.
  TFittedPicture(QWidget* parent, const char* name, int side) : QLabel(parent), side_(side) {
    setObjectName(QString::fromLatin1(name));
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  // The designed side is only the preferred size; the layout may give more or less.
  QSize sizeHint() const override { return {side_, side_}; }
  // A zero minimum lets the layout shrink the picture to nothing when the page's texts need the
  // height.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  // Redraws at the new size instead of scaling a drawn pixmap, so the picture stays sharp at every
  // side.
  void resizeEvent(QResizeEvent* event) override {
    // The side is the smallest of width, height and designed side: a 200 x 60 room with a designed
    // side of 96 draws a 60-pixel picture.
    const int side = std::min({width(), height(), side_});
    // Drawing only when the side changes avoids repainting on resizes that keep it; drawn_ starts
    // at -1, so the first resize always draws, even a zero side.
    if (side != drawn_) {
      drawn_ = side;
      // A zero side clears the pixmap rather than asking DrawPicture for an empty size.
      setPixmap(side > 0 ? DrawPicture(qPrintable(objectName()), side, side) : QPixmap());
    }
    // The base class still handles the resize after the pixmap is set.
    QLabel::resizeEvent(event);
  }

 private:
  int side_;
  // -1 means nothing has been drawn yet, a value no computed side can take.
  int drawn_ = -1;
};

// A picture drawn once at a fixed size, for the title panel whose geometry never changes.
QLabel* Picture(QWidget* parent, const char* name, int width, int height) {
  auto* picture = Named(new QLabel(parent), name);
  picture->setPixmap(DrawPicture(name, width, height));
  return picture;
}

}  // namespace

// Every designed member is assigned here, in absolute geometry for the panels and layouts inside
// the pages, so any code that touches those members relies on this having run first.
void TVelConverter::CreateDesign() {
  setWindowTitle(QStringLiteral("ZRK Tickora Converter"));
  // With no minimize or maximize hints and the fixed-size dialog hint, the window only offers a
  // title, system menu and close box.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // The height is the sum of the three panels: title 40, main 448 and navigation 43 make 531.
  setFixedSize(760, 531);
  setAutoFillBackground(true);
  QPalette background = palette();
  // The whole window paints with the palette's Light role, which the child panels then show unless
  // they paint themselves.
  background.setColor(QPalette::Window, palette().color(QPalette::Light));
  setPalette(background);

  // Title panel with the two product logos.
  VelPanelTitle = Named(new TVelPanel(this), "VelPanelTitle");
  // The title panel spans the full width at the top, its children placed by coordinates.
  VelPanelTitle->setGeometry(0, 0, 760, 40);
  VelPanelTitle->SetStyle(TVelPanel::psButtonPanel);
  ImageZrkLogo = Picture(VelPanelTitle, "ImageZrkLogo", 27, 20);
  ImageZrkLogo->setGeometry(8, 10, 27, 20);
  Image1 = Picture(VelPanelTitle, "Image1", 14, 12);
  Image1->setGeometry(44, 14, 14, 12);
  ImageMeridan = Picture(VelPanelTitle, "ImageMeridan", 127, 16);
  ImageMeridan->setGeometry(67, 12, 127, 16);
  // A one-pixel bevel at y 39 draws the bottom edge of the 40-pixel title panel.
  VelBevelTitle = Named(new TVelBevel(VelPanelTitle), "VelBevelTitle");
  VelBevelTitle->setGeometry(0, 39, 760, 1);

  // Main panel with the page control.
  VelPanelMain = Named(new TVelPanel(this), "VelPanelMain");
  // The main panel fills what the title and navigation panels leave: 531 - 40 - 43 = 448 pixels
  // from y 40.
  VelPanelMain->setGeometry(0, 40, 760, 531 - 40 - 43);
  auto* mainLayout = new QVBoxLayout(VelPanelMain);
  mainLayout->setContentsMargins(8, 8, 8, 8);
  VelPageControl = Named(new TVelPageControl(VelPanelMain), "VelPageControl");
  // Each of the six tabs gets a fixed size of 190 x 30.
  VelPageControl->TabBar()->SetTabSize(QSize(190, 30));
  // Neither the page control nor its tab bar takes the focus, so Tab moves only among a page's
  // inputs and the navigation buttons.
  VelPageControl->setFocusPolicy(Qt::NoFocus);
  VelPageControl->TabBar()->setFocusPolicy(Qt::NoFocus);
  mainLayout->addWidget(VelPageControl);

  // Pages are created without a parent and reparented by addTab; their indices follow the order of
  // these calls, welcome 0 up to finished 5.
  auto addPage = [this](const char* name, const char* caption) {
    auto* page = Named(new TVelTabSheet, name);
    VelPageControl->addTab(page, QString::fromUtf8(caption));
    return page;
  };

  // Welcome.
  cxTSWelcome = addPage("cxTSWelcome", "Willkommen");
  {
    QVBoxLayout* layout = PageLayout(cxTSWelcome);
    layout->addWidget(cxLabelWelcomeTitle =
                          TitleLabel(cxTSWelcome, "cxLabelWelcomeTitle", "Willkommen im Team"));
    // An extra 8 pixels on top of the layout's spacing separates the welcome texts more widely
    // than on the other pages.
    layout->addSpacing(8);
    layout->addWidget(cxLabelWelcomeText1 = TextLabel(
                          cxTSWelcome, "cxLabelWelcomeText1",
                          "Vielen Dank für die Nutzung des ZRK Tickora Converters. Mit Hilfe "
                          "dieses Programms können Sie Ihre Daten aus dem ZRK Tickora in Ihren "
                          "MERIDAN übertragen."));
    layout->addSpacing(8);
    layout->addWidget(cxLabelWelcomeText2 =
                          TextLabel(cxTSWelcome, "cxLabelWelcomeText2",
                                    "Bevor Sie fortfahren, empfehlen wir Ihnen alle ausgeführten "
                                    "Anwendungen zu beenden."));
    layout->addSpacing(8);
    layout->addWidget(cxLabelWelcomeText3 = TextLabel(
                          cxTSWelcome, "cxLabelWelcomeText3",
                          "Klicken Sie auf \"Weiter\", um mit der Mirgration zu beginnen oder "
                          "wählen Sie \"Abbrechen\",  um das Programm zu beenden."));
    layout->addStretch();
  }

  // Source credentials.
  cxTSZRKLogin = addPage("cxTSZRKLogin", "ZRK MS-SQL Zugangsdaten");
  {
    QWidget* page = cxTSZRKLogin;
    QVBoxLayout* layout = PageLayout(page);
    layout->addWidget(cxLabelZRKLoginTitle =
                          TitleLabel(page, "cxLabelZRKLoginTitle", "ZRK MS-SQL Zugangsdaten"));
    layout->addWidget(cxLabelZRKLoginText1 = TextLabel(
                          page, "cxLabelZRKLoginText1",
                          "Die ZRK Tickora-Daten werden direkt aus dem Microsoft SQL Server Ihrer "
                          "ZRK Server-Maschine gelesen. Dafür muss der Datenbankserver über das "
                          "TCP/IP Protokoll im Netzwerk erreichbar sein."));
    layout->addWidget(cxLabelLoginText2 = TextLabel(
                          page, "cxLabelLoginText2",
                          "Eventuell muss das TCP/IP Protokoll erst durch Ihren Administrator "
                          "aktiviert werden. Des weiteren muss der entsprechende Port in der "
                          "Firewall des Servers für eingehende Verbindungen freigegeben sein."));
    layout->addWidget(cxLabelZRKLoginText3 = TextLabel(
                          page, "cxLabelZRKLoginText3",
                          "Die folgenden Logindaten beziehen sich NICHT auf das ZRK Benutzerlogin, "
                          "sondern auf den Datenbankbenutzer!"));
    // The warning about which login is meant is made bold at 9 points on its own font copy,
    // leaving the other texts as they are.
    QFont bold = cxLabelZRKLoginText3->font();
    bold.setBold(true);
    bold.setPointSize(9);
    cxLabelZRKLoginText3->setFont(bold);
    // The input rows start below the three texts, since the grid is appended to the stack now.
    QGridLayout* rows = InputRows(layout);
    cxLabelZRKLoginHost = PlainLabel(page, "cxLabelZRKLoginHost", "&Hostname/IP:");
    cxEditZRKLoginHost = TextInput(page, "cxEditZRKLoginHost", "127.0.0.1");
    AddInputRow(rows, cxLabelZRKLoginHost, cxEditZRKLoginHost);
    cxLabelZRKLoginPort = PlainLabel(page, "cxLabelZRKLoginPort", "TCP/IP &Port:");
    cxEditZRKLoginPort = PortInput(page, "cxEditZRKLoginPort", 50033);
    AddInputRow(rows, cxLabelZRKLoginPort, cxEditZRKLoginPort);
    cxLabelZRKLoginDatabase = PlainLabel(page, "cxLabelZRKLoginDatabase", "&Datenbank:");
    cxEditZRKLoginDatabase = TextInput(page, "cxEditZRKLoginDatabase", "zarkbase");
    AddInputRow(rows, cxLabelZRKLoginDatabase, cxEditZRKLoginDatabase);
    cxLabelZRKLoginUsername = PlainLabel(page, "cxLabelZRKLoginUsername", "&Benutzer:");
    cxEditZRKLoginUsername = TextInput(page, "cxEditZRKLoginUsername", "sa");
    AddInputRow(rows, cxLabelZRKLoginUsername, cxEditZRKLoginUsername);
    cxLabelZRKLoginPassword = PlainLabel(page, "cxLabelZRKLoginPassword", "&Kennwort:");
    cxEditZRKLoginPassword = TextInput(page, "cxEditZRKLoginPassword", "", true);
    AddInputRow(rows, cxLabelZRKLoginPassword, cxEditZRKLoginPassword);
    cxButtonZRKLoginCheckConnection =
        Button(page, "cxButtonZRKLoginCheckConnection", "&Verbindung testen");
    // The test button sits in the input column under the password, with no caption.
    AddInputRow(rows, nullptr, cxButtonZRKLoginCheckConnection);
    layout->addStretch();
  }

  // Target credentials.
  cxTSMNLogin = addPage("cxTSMNLogin", "MERIDAN Zugangsdaten");
  {
    QWidget* page = cxTSMNLogin;
    QVBoxLayout* layout = PageLayout(page);
    layout->addWidget(cxLabelMNLoginTitle =
                          TitleLabel(page, "cxLabelMNLoginTitle", "MERIDAN Zugangsdaten"));
    layout->addWidget(cxLabelMNLoginText1 = TextLabel(
                          page, "cxLabelMNLoginText1",
                          "Für die Migration wird ein MERIDAN Zielsystem mit einem laufendem "
                          "MERIDAN Server benötigt. Dieser muss ebenfalls per Netzwerk für das "
                          "TCP/IP Protokoll erreichbar sein. Auch hier muss der entsprechende Port "
                          "in der Firewall des Servers für eingehende Verbindungen freigegeben "
                          "sein."));
    layout->addWidget(cxLabelMNLoginText2 = TextLabel(
                          page, "cxLabelMNLoginText2",
                          "Der angegebene MERIDAN Benutzer sollte über weitrechende Rechte im "
                          "System verfügen, um u.a. Konten, Gruppen, Benutzer und Elemente anlegen "
                          "zu können."));
    QGridLayout* rows = InputRows(layout);
    cxLabel5 = PlainLabel(page, "cxLabel5", "&Hostname/IP:");
    cxEditMNLoginHost = TextInput(page, "cxEditMNLoginHost", "");
    AddInputRow(rows, cxLabel5, cxEditMNLoginHost);
    cxLabel6 = PlainLabel(page, "cxLabel6", "RPCP &Port:");
    cxEditMNLoginPort = PortInput(page, "cxEditMNLoginPort", 9000);
    AddInputRow(rows, cxLabel6, cxEditMNLoginPort);
    cxLabel7 = PlainLabel(page, "cxLabel7", "&Benutzer:");
    cxEditMNLoginUsername = TextInput(page, "cxEditMNLoginUsername", "");
    AddInputRow(rows, cxLabel7, cxEditMNLoginUsername);
    cxLabel8 = PlainLabel(page, "cxLabel8", "&Kennwort:");
    cxEditMNLoginPassword = TextInput(page, "cxEditMNLoginPassword", "", true);
    AddInputRow(rows, cxLabel8, cxEditMNLoginPassword);
    cxCheckBoxMNLoginUseEncryption =
        Named(new QCheckBox(QString::fromUtf8("&Verschlüsselung verwenden"), page),
              "cxCheckBoxMNLoginUseEncryption");
    cxCheckBoxMNLoginUseEncryption->setChecked(true);
    // The encryption box sits without a caption under the password, checked from the start.
    AddInputRow(rows, nullptr, cxCheckBoxMNLoginUseEncryption);
    cxButtonMNLoginCheckConnection =
        Button(page, "cxButtonMNLoginCheckConnection", "&Verbindung testen");
    AddInputRow(rows, nullptr, cxButtonMNLoginCheckConnection);
    layout->addStretch();
  }

  // Options.
  cxTSOptions = addPage("cxTSOptions", "Einstellungen");
  {
    QWidget* page = cxTSOptions;
    QVBoxLayout* layout = PageLayout(page);
    layout->addWidget(cxLabelOptionsTitle =
                          TitleLabel(page, "cxLabelOptionsTitle", "Einstellungen"));
    layout->addWidget(cxLabelOptionsText1 = TextLabel(
                          page, "cxLabelOptionsText1",
                          "Im letzten Schritt können Sie festlegen, welche Daten aus dem ZRK "
                          "Tickora in MERIDAN übernommen werden sollen und wie diese importiert "
                          "werden."));
    auto* choices = new QVBoxLayout;
    // The page margin is 16, so an 80-pixel left margin starts the choices at x 96; the spacing of
    // 27 - 20 = 7 pixels sets the gap between the check boxes.
    choices->setContentsMargins(96 - 16, 8, 0, 0);
    choices->setSpacing(27 - 20);
    cxRadioGroupLabels = Named(new TVelRadioGroup(page), "cxRadioGroupLabels");
    cxRadioGroupLabels->setTitle(QString::fromUtf8("Verwendung von Labels"));
    cxRadioGroupLabels->AddItem(QString::fromUtf8(
        "Importiere alle Nachrichten in eine neue Gruppe \"ZRK Tickora Import\" und weise das "
        "vormalige Label als Thema zu. (Empfohlene Variante)"));
    cxRadioGroupLabels->AddItem(QString::fromUtf8(
        "Alle Nachrichten werden in Gruppen überführt, deren Benamung dem vormaligen Label "
        "entspricht. Dabei wird versucht, die Hierachie zu erhalten."));
    // The first of the two label choices is selected from the start.
    cxRadioGroupLabels->SetItemIndex(0);
    // Designed 345 x 145; taller where the platform font needs more lines.
    cxRadioGroupLabels->setFixedWidth(345);
    cxRadioGroupLabels->setMinimumHeight(145);
    choices->addWidget(cxRadioGroupLabels);
    choices->addSpacing(8);
    choices->addWidget(cxCheckBoxOptionsUsers =
                           CheckBox(page, "cxCheckBoxOptionsUsers", "&Benutzer übernehmen"));
    choices->addWidget(cxCheckBoxOptionSignatures =
                           CheckBox(page, "cxCheckBoxOptionSignatures", "&Signaturen übernehmen"));
    choices->addWidget(cxCheckBoxOptionTextBlocks = CheckBox(page, "cxCheckBoxOptionTextBlocks",
                                                             "&Textbausteine übernehmen"));
    choices->addWidget(cxCheckBoxOptionAccounts = CheckBox(page, "cxCheckBoxOptionAccounts",
                                                           "&POP3/SMTP Konten übernehmen"));
    layout->addLayout(choices);
    layout->addStretch();
  }

  // Progress.
  cxTSProgress = addPage("cxTSProgress", "Migration");
  {
    QWidget* page = cxTSProgress;
    QVBoxLayout* layout = PageLayout(page);
    layout->addWidget(cxLabelProgressTitle = TitleLabel(page, "cxLabelProgressTitle", "Migration"));
    layout->addWidget(cxLabelProgressText1 = TextLabel(
                          page, "cxLabelProgressText1",
                          "Alle notwendigen Vorbereitungen für die Mirgration sind abgeschlossen. "
                          "Klicken Sie bitte auf \"Weiter\", um die Migration jetzt zu starten. Es "
                          "werden keine Daten in Ihrer ZRK MS-SQL Datenbank verändert und das ZRK "
                          "System steht auch nach dem Prozess weiterhin unverändert zur "
                          "Verfügung."));
    // The stretch pushes everything added after it to the bottom, but the status and bar below are
    // placed by coordinates rather than added to the layout.
    layout->addStretch();
    // The status stands right above the bar, both where the design puts them.
    cxLabelProgressStatus = TextLabel(page, "cxLabelProgressStatus", "");
    cxLabelProgressStatus->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    cxLabelProgressStatus->setFixedSize(528, 50);
    // Placed at (8, 168): the 50-pixel label ends at y 218, 4 pixels above the bar's top at 222,
    // and its centre x, 8 + 264 = 272, matches the bar's, 32 + 240 = 272.
    cxLabelProgressStatus->move(8, 222 - 4 - 50);
    cxProgressBar = Named(new QProgressBar(page), "cxProgressBar");
    cxProgressBar->setRange(0, 100);
    cxProgressBar->setValue(0);
    cxProgressBar->setGeometry(32, 222, 480, cxProgressBar->sizeHint().height());
    // The bar is hidden at first; only the status label and texts show until something makes it
    // visible.
    cxProgressBar->setVisible(false);
  }

  // Finished.
  cxTSFinished = addPage("cxTSFinished", "Migration abgeschlossen");
  {
    QWidget* page = cxTSFinished;
    QVBoxLayout* layout = PageLayout(page);
    layout->addWidget(cxLabelFinishedTitle =
                          TitleLabel(page, "cxLabelFinishedTitle", "Migration abgeschlossen"));
    layout->addWidget(
        cxLabelFinishedText =
            TextLabel(page, "cxLabelFinishedText",
                      "Der Migrationsprozess der Daten vom ZRK Tickora in das MERIDAN System "
                      "ist abgeschlossen. Sie können sich nun in den MERIDAN einloggen und dort "
                      "mit der Konfiguration fortfahren. Weitere Details über den "
                      "Migrationsprozess finden Sie in in der Logdatei."));
    // The link's caption carries a file name in quotes, which PlainText keeps from being read as
    // markup.
    cxLabelShowLogFile =
        PlainLabel(page, "cxLabelShowLogFile", "Protokolldatei \"LogFile.txt\" öffnen");
    QFont link = cxLabelShowLogFile->font();
    link.setPointSize(9);
    link.setUnderline(true);
    cxLabelShowLogFile->setFont(link);
    cxLabelShowLogFile->setAlignment(Qt::AlignCenter);
    cxLabelShowLogFile->setCursor(Qt::PointingHandCursor);
    QPalette linkColour = cxLabelShowLogFile->palette();
    // WindowText takes the palette's link colour; a QLabel has no click signal of its own, so
    // colour, underline and cursor only make it look like a link.
    linkColour.setColor(QPalette::WindowText, linkColour.color(QPalette::Link));
    cxLabelShowLogFile->setPalette(linkColour);
    VelPhaseTable = Named(new TVelPhaseTable(page), "VelPhaseTable");
    VelPhaseTable->setMaximumWidth(512);
    // The phase table starts hidden; the texts, link and path then stack directly under the title.
    VelPhaseTable->setVisible(false);
    layout->addWidget(VelPhaseTable);
    layout->addWidget(cxLabelShowLogFile);
    // The path, which an installed program keeps in the user's data folder; selectable so that
    // the operator can copy it.
    cxLabelLogFilePath = PlainLabel(page, "cxLabelLogFilePath", "");
    cxLabelLogFilePath->setAlignment(Qt::AlignCenter);
    cxLabelLogFilePath->setWordWrap(true);
    cxLabelLogFilePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(cxLabelLogFilePath);
    // The picture comes last with stretch 1, so it gets all height the title, texts, table and
    // path leave and draws itself to that room, at most 96 pixels.
    ImageFinished = new TFittedPicture(page, "ImageFinished", 96);
    layout->addWidget(ImageFinished, 1);
    // Without the picture the texts stay stacked from the top.
    layout->addStretch(0);
  }

  // Navigation panel.
  VelPanelNavigation = Named(new TVelPanel(this), "VelPanelNavigation");
  // The navigation panel fills the bottom 43 pixels, from y 488.
  VelPanelNavigation->setGeometry(0, 531 - 43, 760, 43);
  VelPanelNavigation->SetStyle(TVelPanel::psButtonPanel);
  VelBevelButtons = Named(new TVelBevel(VelPanelNavigation), "VelBevelButtons");
  // A one-pixel bevel draws the panel's top edge, matching the title panel's bottom edge.
  VelBevelButtons->setGeometry(0, 0, 760, 1);
  cxButtonCancel = Button(VelPanelNavigation, "cxButtonCancel", "&Abbrechen");
  cxButtonCancel->setGeometry(8, 10, 90, 25);
  cxComboBoxLanguages = Named(new TVelImageComboBox(VelPanelNavigation), "cxComboBoxLanguages");
  cxComboBoxLanguages->setGeometry(104, 12, 138, 21);
  // Each language item carries a name, a value and an image index; the values are taken as they
  // are.
  cxComboBoxLanguages->AddItem(QStringLiteral("Deutsch"), QStringLiteral("1"), 0);
  cxComboBoxLanguages->AddItem(QStringLiteral("English"), QStringLiteral("2"), 1);
  // The version label gets a fixed text colour of its own, independent of the palette.
  cxLabelVersion = PlainLabel(VelPanelNavigation, "cxLabelVersion", "5.0.0 build 0");
  cxLabelVersion->setGeometry(248, 12, 312, 21);
  cxLabelVersion->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette silver = cxLabelVersion->palette();
  silver.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
  cxLabelVersion->setPalette(silver);
  cxButtonBack = Button(VelPanelNavigation, "cxButtonBack", "< &Zurück");
  // Back and Next sit 6 pixels apart, and Next ends at x 752, 8 pixels from the right edge,
  // matching Cancel's 8 pixels on the left.
  cxButtonBack->setGeometry(566, 10, 90, 25);
  // Back starts hidden, as the wizard opens on its first page.
  cxButtonBack->setVisible(false);
  cxButtonNext = Button(VelPanelNavigation, "cxButtonNext", "&Weiter >");
  cxButtonNext->setGeometry(662, 10, 90, 25);
  // Next is the dialog's default button, so Enter presses it unless the focus is on another button
  // with autoDefault.
  cxButtonNext->setDefault(true);

  // The timer is parented to the window, so it is deleted with it; it ticks every 100 milliseconds
  // once started and is not started here.
  Progress = Named(new QTimer(this), "Progress");
  Progress->setInterval(100);
}
