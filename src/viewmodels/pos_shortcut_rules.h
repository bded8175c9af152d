#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <Qt>

#include "services/shortcut_service.h"

namespace qpos {

// "F1" to "F12" for those keys, empty for any other key.
QString functionKeyName(int key);

// The keys that bring the focus to the product search field (its text
// selected): F2 and Control/Meta+F always, the slash and the numpad divide
// key only while no text field has the focus.
bool isSearchFocusKey(int key, Qt::KeyboardModifiers modifiers, bool textFieldFocused);

// What a numpad key does to the highlighted cart line.
enum class NumpadAction { none, increase, decrease, remove, editQuantity };
// None while a text field has the focus or the cart is empty. Plus: the
// numpad plus or the equals key; minus: either minus key; Delete; the numpad
// multiply key opens the quantity dialog.
NumpadAction numpadActionFor(int key, Qt::KeyboardModifiers modifiers, bool textFieldFocused, bool cartEmpty);
// The line the numpad acts on: the highlighted one clamped into the cart,
// the earliest line when none is highlighted (-1 for an empty cart).
int numpadLineIndex(int selectedIndex, int lineCount);

// What an assigned action does at the POS.
struct ShortcutOutcome {
    enum class Kind {
        notHandled,    // "none" or an unknown id: the key goes on
        focusSearch,   // the search field, its text selected
        message,       // a message bar with `text`
        openRoute,     // `route`
        holdOrder,     // the cart leaves as an open bill
        confirmClear,  // asks `text`, then clears the cart
        payment,       // the checkout dialog
        printReceipt,  // "/receipt-preview" with the last sale
        toggleFullScreen,
        logout,  // asks `text`, then signs out
    };
    Kind kind = Kind::notHandled;
    QString text;
    QString route;
    // The search field takes the focus once the action is done.
    bool focusAfter = false;
};
ShortcutOutcome shortcutOutcomeFor(const QString& actionId, bool cartEmpty, bool hasLastSale);

// The legend under the search field: F2, F6, F9, F10 and F11 in that order,
// each with its action's label, keys assigned "none" left out.
QList<QPair<QString, QString>> shortcutLegend(const ShortcutAssignments& assignments);

}  // namespace qpos
