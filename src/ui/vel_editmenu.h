// The context menus of text fields: Qt's standard menu of the field (its texts come from Qt's
// translations), with every shortcut named the program's way ("Strg+Z"), through
// VelShortCutToText.
#pragma once

#include <QKeySequence>
#include <QString>
#include <cstdint>

class QLineEdit;
class QMenu;
class QSpinBox;
class QWidget;

// The 16-bit shortcut of a key combination: virtual-key code in the low byte, 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt; 0 for a key that has no virtual-key code here.
uint16_t ShortCutOf(QKeyCombination key);
// The text of the sequence's first key combination by VelShortCutToText; Qt's own text where
// that has no name for the key.
QString ShortCutText(const QKeySequence& sequence);
// Names the shortcut of every entry of menu that shows one the program's way.
void NameShortCuts(QMenu& menu);

// The field's standard context menu with the program's shortcut names; the caller owns it.
QMenu* CreateEditMenu(QLineEdit& edit);
// The spin box's menu: its text's standard menu, then "Step up" and "Step down".
QMenu* CreateEditMenu(QSpinBox& spin);
// Every text field and spin box under root shows that menu on a context-menu request; fields
// designed without a context menu (passwords) keep none.
void UseEditMenus(QWidget& root);
