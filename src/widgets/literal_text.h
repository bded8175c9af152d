#pragma once

#include <QString>

class QAbstractButton;
class QAction;
class QMenu;
class QTabBar;

namespace qpos {

// Buttons, tool buttons, check boxes, tabs, menu entries and group-box titles
// read an "&" in their text as a keyboard mnemonic: the "&" vanishes and the
// next letter is underlined and bound to Alt. This application binds no
// mnemonics, so every text such a widget shows (a category, an add-on, a
// customer or a branch as the user typed it, and our own labels alike) goes
// in through these helpers and shows exactly as written.

// The text with every "&" doubled: what such a widget is given.
QString mnemonicEscaped(const QString& text);
// What such a widget shows for the text it was given: "&&" as one "&", any
// other "&" dropped. The inverse of mnemonicEscaped.
QString mnemonicShown(const QString& text);

// The button shows `text` as written; its accessible name is `text` too.
void setLiteralText(QAbstractButton* button, const QString& text);
// A menu entry showing `text` as written.
QAction* addLiteralAction(QMenu* menu, const QString& text);
// The action shows `text` as written (in a menu or on a tool button).
void setLiteralText(QAction* action, const QString& text);
// A tab showing `text` as written; answers its index.
int addLiteralTab(QTabBar* tabs, const QString& text);

}  // namespace qpos
