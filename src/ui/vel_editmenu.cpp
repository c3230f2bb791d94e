/*
 * Renames shortcuts in the context menus of line edits and spin boxes: a Qt key combination
 * becomes the program's 16-bit shortcut, VelShortCutToText names it, and NameShortCuts rewrites
 * the text after each entry's tab. UseEditMenus attaches menus that are built anew on each request
 * and deleted once closed.
 */
#include "ui/vel_editmenu.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <array>
#include <functional>
#include <utility>

#include "localisation/vel_setresstrings.h"
#include "ui/vel_qtstrings.h"

namespace {

// Modifier bits sit above the virtual-key byte: Ctrl+Z becomes 0x5A | 0x4000 = 0x405A.
constexpr uint16_t kShiftFlag = 0x2000;
constexpr uint16_t kCtrlFlag = 0x4000;
constexpr uint16_t kAltFlag = 0x8000;

// Virtual-key codes of the keys that are neither letters, digits nor function keys.
constexpr std::array<std::pair<int, uint8_t>, 23> kVirtualKeys{{
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},        {Qt::Key_Backtab, 9},  {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},    {Qt::Key_Escape, 27},    {Qt::Key_Space, 32},   {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},       {Qt::Key_Home, 36},    {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},       {Qt::Key_Right, 39},     {Qt::Key_Down, 40},    {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},   {Qt::Key_Asterisk, 106}, {Qt::Key_Slash, 111},  {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188},   {Qt::Key_Minus, 189},    {Qt::Key_Period, 190},
}};

uint8_t VirtualKeyOf(Qt::Key key) {
  // Qt's codes for A to Z and 0 to 9 equal their ASCII codes, used unchanged as the virtual-key
  // code.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    return static_cast<uint8_t>(key);
  }
  // Function keys count up from 112: F5 gives 112 + 4 = 116.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<uint8_t>(112 + key - Qt::Key_F1);
  for (const auto& [qtKey, virtualKey] : kVirtualKeys) {
    if (qtKey == key) return virtualKey;
  }
  // Zero marks a key with no code here; ShortCutOf then returns 0 and ShortCutText uses Qt's own
  // name.
  return 0;
}

// Shows the menu that create makes whenever widget asks for its context menu.
void ShowOnRequest(QWidget& widget, std::function<QMenu*()> create) {
  widget.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&widget, &QWidget::customContextMenuRequested, &widget,
                   [target = &widget, create = std::move(create)](const QPoint& pos) {
                     // The menu is a child of the field: gone with it if the window closes
                     // while the menu is open.
                     const QPointer<QMenu> menu = create();
                     menu->exec(target->mapToGlobal(pos));
                     // Deleting right after exec frees each menu at once; if the field was
                     // destroyed meanwhile, the guarded pointer is null and nothing is deleted.
                     delete menu.data();
                   });
}

}  // namespace

uint16_t ShortCutOf(QKeyCombination key) {
  const uint8_t virtualKey = VirtualKeyOf(key.key());
  if (virtualKey == 0) return 0;
  uint16_t shortCut = virtualKey;
  const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
  if (modifiers & Qt::ShiftModifier) shortCut |= kShiftFlag;
  if (modifiers & Qt::ControlModifier) shortCut |= kCtrlFlag;
  if (modifiers & Qt::AltModifier) shortCut |= kAltFlag;
  return shortCut;
}

QString ShortCutText(const QKeySequence& sequence) {
  if (sequence.isEmpty()) return {};
  const uint16_t shortCut = ShortCutOf(sequence[0]);
  const std::string text = shortCut != 0 ? VelShortCutToText(shortCut) : std::string();
  // Where the program has no name for the combination, Qt's native text of the first combination
  // is shown.
  if (text.empty()) return QKeySequence(sequence[0]).toString(QKeySequence::NativeText);
  return ToQString(text);
}

void NameShortCuts(QMenu& menu) {
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    const QString text = action->text();
    const qsizetype tab = text.indexOf(u'\t');
    // Qt writes a context menu's shortcut after a tab, in its own words; an entry with a
    // shortcut of its own would get it appended.
    QKeySequence keys;
    if (tab >= 0) {
      keys = QKeySequence::fromString(text.mid(tab + 1), QKeySequence::NativeText);
    } else if (action->isShortcutVisibleInContextMenu()) {
      keys = action->shortcut();
    }
    // Entries whose text after the tab does not parse as a key, or that have no shortcut, keep
    // their text.
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown) continue;
    // The label before the tab is kept and the shortcut text after it replaced, or a tab and the
    // shortcut appended.
    action->setText((tab >= 0 ? text.left(tab) : text) + u'\t' + ShortCutText(keys));
  }
}

QMenu* CreateEditMenu(QLineEdit& edit) {
  QMenu* menu = edit.createStandardContextMenu();
  NameShortCuts(*menu);
  return menu;
}

QMenu* CreateEditMenu(QSpinBox& spin) {
  // The inner line edit supplies the standard entries; without one the menu starts empty, with the
  // spin box as its parent.
  auto* text = spin.findChild<QLineEdit*>();
  QMenu* menu = text ? text->createStandardContextMenu() : new QMenu(&spin);
  menu->addSeparator();
  QAction* up = menu->addAction(QCoreApplication::translate("QAbstractSpinBox", "&Step up"));
  QAction* down = menu->addAction(QCoreApplication::translate("QAbstractSpinBox", "Step &down"));
  const bool editable = !spin.isReadOnly() && spin.isEnabled();
  // Stepping is offered only when the value can change: read-only or disabled boxes get neither
  // entry, and at the maximum Step up is off unless the box wraps.
  up->setEnabled(editable && (spin.wrapping() || spin.value() < spin.maximum()));
  down->setEnabled(editable && (spin.wrapping() || spin.value() > spin.minimum()));
  QObject::connect(up, &QAction::triggered, &spin, [target = &spin] { target->stepUp(); });
  QObject::connect(down, &QAction::triggered, &spin, [target = &spin] { target->stepDown(); });
  NameShortCuts(*menu);
  return menu;
}

void UseEditMenus(QWidget& root) {
  // Only fields present at the time of the call are covered; widgets created later need another
  // call.
  for (QLineEdit* edit : root.findChildren<QLineEdit*>()) {
    // A spin box's own text field leaves its menu to the spin box.
    if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) continue;
    if (edit->contextMenuPolicy() == Qt::NoContextMenu) continue;
    ShowOnRequest(*edit, [edit] { return CreateEditMenu(*edit); });
  }
  for (QSpinBox* spin : root.findChildren<QSpinBox*>()) {
    if (spin->contextMenuPolicy() == Qt::NoContextMenu) continue;
    ShowOnRequest(*spin, [spin] { return CreateEditMenu(*spin); });
  }
}
