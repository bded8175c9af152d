/*
 * Decides what a key press or an assigned shortcut id means at the POS and hands the answer back
 * as a plain value. The functions keep no state: the caller passes in the focus, the cart and
 * whether there is a last sale, then carries out the result itself. Numpad handling takes two
 * steps, numpadActionFor() for the action and numpadLineIndex() for the line it acts on.
 */
#include "viewmodels/pos_shortcut_rules.h"
#include "viewmodels/route_catalog.h"

namespace qpos {

// Relies on Qt numbering F1 to F12 in sequence: F6 lies 5 above F1, and adding 1 gives "F6".
QString functionKeyName(int key) {
    if (key < Qt::Key_F1 || key > Qt::Key_F12) return {};
    return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
}

bool isSearchFocusKey(int key, Qt::KeyboardModifiers modifiers, bool textFieldFocused) {
    if (key == Qt::Key_F2) return true;
    if (key == Qt::Key_F && (modifiers & (Qt::ControlModifier | Qt::MetaModifier))) return true;
    // Must come after the F2 and Control/Meta+F tests, which work even while typing; from here on
    // a slash belongs to the text being typed.
    if (textFieldFocused) return false;
    return key == Qt::Key_Slash;  // the main keyboard's slash and the numpad divide key
}

NumpadAction numpadActionFor(int key, Qt::KeyboardModifiers modifiers, bool textFieldFocused, bool cartEmpty) {
    if (textFieldFocused || cartEmpty) return NumpadAction::none;
    // Qt gives the main keyboard and the numpad the same key code for plus and asterisk, so only
    // this modifier tells them apart.
    const bool keypad = modifiers & Qt::KeypadModifier;
    if ((key == Qt::Key_Plus && keypad) || key == Qt::Key_Equal) return NumpadAction::increase;
    if (key == Qt::Key_Minus) return NumpadAction::decrease;
    if (key == Qt::Key_Delete) return NumpadAction::remove;
    if (key == Qt::Key_Asterisk && keypad) return NumpadAction::editQuantity;
    return NumpadAction::none;
}

// With 3 lines, a highlight of 5 left from a longer cart gives 2, and -1 gives 0.
int numpadLineIndex(int selectedIndex, int lineCount) {
    if (lineCount <= 0) return -1;
    if (selectedIndex < 0) return 0;
    return selectedIndex >= lineCount ? lineCount - 1 : selectedIndex;
}

ShortcutOutcome shortcutOutcomeFor(const QString& id, bool cartEmpty, bool hasLastSale) {
    using Kind = ShortcutOutcome::Kind;
    // Message outcomes leave the route empty and give the search field the focus only when asked
    // to.
    auto message = [](const char* text, bool focus = false) {
        return ShortcutOutcome{Kind::message, QString::fromLatin1(text), {}, focus};
    };
    if (id == QLatin1String("search_product") || id == QLatin1String("barcode_focus")) return {Kind::focusSearch};
    if (id == QLatin1String("customer_select")) return message("Open the Customer dropdown.");
    if (id == QLatin1String("discount")) return message("Use the Order Discount field.");
    if (id == QLatin1String("recall_hold")) return {Kind::openRoute, {}, routes::openBills};
    if (id == QLatin1String("hold_order"))
        return cartEmpty ? message("Cart is empty.") : ShortcutOutcome{Kind::holdOrder, {}, {}, true};
    if (id == QLatin1String("new_sale"))
        return cartEmpty ? message("Cart is already empty.", true)
                         : ShortcutOutcome{Kind::confirmClear, QStringLiteral("Start a new sale?"), {}, true};
    if (id == QLatin1String("clear_cart"))
        return cartEmpty ? message("Cart is empty.", true)
                         : ShortcutOutcome{Kind::confirmClear, QStringLiteral("Clear cart?"), {}, true};
    if (id == QLatin1String("payment"))
        return cartEmpty ? message("Cart is empty.", true) : ShortcutOutcome{Kind::payment, {}, {}, true};
    if (id == QLatin1String("print_receipt"))
        return hasLastSale ? ShortcutOutcome{Kind::printReceipt, {}, routes::receiptPreview}
                           : message("No completed receipt yet.");
    if (id == QLatin1String("toggle_fullscreen")) return {Kind::toggleFullScreen, {}, {}, true};
    if (id == QLatin1String("logout")) return {Kind::logout, QStringLiteral("Logout now?")};
    // An unknown id gives the default outcome, notHandled, so the key is not swallowed.
    return {};
}

QList<QPair<QString, QString>> shortcutLegend(const ShortcutAssignments& assignments) {
    QList<QPair<QString, QString>> out;
    for (const char* key : {"F2", "F6", "F9", "F10", "F11"}) {
        const QString name = QString::fromLatin1(key);
        // A key without an assignment is read as "none" and is skipped like one set to it.
        const PosShortcutAction action = ShortcutService::actionById(assignments.value(name, QStringLiteral("none")));
        if (action.id == QLatin1String("none")) continue;
        out << QPair<QString, QString>{name, action.label};
    }
    return out;
}

}  // namespace qpos
