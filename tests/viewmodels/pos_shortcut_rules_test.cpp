/*
 * Feeds key codes, modifiers and shortcut ids to free functions and compares the returned values,
 * mostly from tables of cases. The cart's state reaches them as plain arguments, so no window,
 * cart or database is set up and the rows do not depend on one another. Only the legend test works
 * on shared data: it changes one entry of the default assignments and builds the legend again.
 */
#include <gtest/gtest.h>

#include "viewmodels/pos_shortcut_rules.h"

using namespace qpos;

namespace {

TEST(PosShortcutRules, KeysAndSearchFocus) {
    EXPECT_EQ(functionKeyName(Qt::Key_F1), "F1");
    EXPECT_EQ(functionKeyName(Qt::Key_F12), "F12");
    EXPECT_EQ(functionKeyName(Qt::Key_F13), "");
    EXPECT_EQ(functionKeyName(Qt::Key_A), "");
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool textField;
        bool focuses;
    };
    // F2 and Ctrl+F act even inside a text field. A slash acts only outside one, because inside it
    // has to be typed as a character; a plain F is likewise just a letter.
    const Case cases[] = {
        {Qt::Key_F2, {}, true, true},
        {Qt::Key_F, Qt::ControlModifier, true, true},
        {Qt::Key_F, Qt::MetaModifier, false, true},
        {Qt::Key_F, {}, false, false},
        {Qt::Key_Slash, {}, false, true},
        {Qt::Key_Slash, Qt::KeypadModifier, false, true},
        {Qt::Key_Slash, {}, true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSearchFocusKey(c.key, c.mods, c.textField), c.focuses) << c.key;
}

TEST(PosShortcutRules, NumpadKeys) {
    using A = NumpadAction;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        A action;
    };
    // Plus needs the keypad modifier, while Minus works with or without it.
    const Case cases[] = {
        {Qt::Key_Plus, Qt::KeypadModifier, A::increase},
        {Qt::Key_Plus, {}, A::none},
        {Qt::Key_Equal, {}, A::increase},
        {Qt::Key_Minus, Qt::KeypadModifier, A::decrease},
        {Qt::Key_Minus, {}, A::decrease},
        {Qt::Key_Delete, {}, A::remove},
        {Qt::Key_Asterisk, Qt::KeypadModifier, A::editQuantity},
        {Qt::Key_5, Qt::KeypadModifier, A::none},
    };
    // Each row runs three times: either trailing flag alone is enough to turn its action into
    // none.
    for (const Case& c : cases) {
        EXPECT_EQ(numpadActionFor(c.key, c.mods, false, false), c.action) << c.key;
        EXPECT_EQ(numpadActionFor(c.key, c.mods, true, false), A::none) << c.key;
        EXPECT_EQ(numpadActionFor(c.key, c.mods, false, true), A::none) << c.key;
    }
    // The index is clamped to the lines present: with 3 lines, -1 gives 0 and 7 gives 2. Without
    // lines the result is -1, which must not be used as an index.
    EXPECT_EQ(numpadLineIndex(-1, 3), 0);
    EXPECT_EQ(numpadLineIndex(7, 3), 2);
    EXPECT_EQ(numpadLineIndex(1, 3), 1);
    EXPECT_EQ(numpadLineIndex(0, 0), -1);
}

TEST(PosShortcutRules, ActionsAtThePos) {
    using K = ShortcutOutcome::Kind;
    struct Case {
        const char* id;
        bool cartEmpty;
        bool lastSale;
        K kind;
        const char* text;
    };
    // Printing a receipt depends on lastSale alone: it works with an empty cart and is turned down
    // with a full one if no sale was completed.
    const Case cases[] = {
        {"none", false, false, K::notHandled, ""},
        {"no_such_action", false, false, K::notHandled, ""},
        {"barcode_focus", true, false, K::focusSearch, ""},
        {"customer_select", true, false, K::message, "Open the Customer dropdown."},
        {"discount", true, false, K::message, "Use the Order Discount field."},
        {"recall_hold", true, false, K::openRoute, ""},
        {"hold_order", true, false, K::message, "Cart is empty."},
        {"hold_order", false, false, K::holdOrder, ""},
        {"new_sale", true, false, K::message, "Cart is already empty."},
        {"new_sale", false, false, K::confirmClear, "Start a new sale?"},
        {"clear_cart", true, false, K::message, "Cart is empty."},
        {"clear_cart", false, false, K::confirmClear, "Clear cart?"},
        {"payment", true, false, K::message, "Cart is empty."},
        {"payment", false, false, K::payment, ""},
        {"print_receipt", false, false, K::message, "No completed receipt yet."},
        {"print_receipt", true, true, K::printReceipt, ""},
        {"toggle_fullscreen", true, false, K::toggleFullScreen, ""},
        {"logout", true, false, K::logout, "Logout now?"},
    };
    for (const Case& c : cases) {
        const ShortcutOutcome o = shortcutOutcomeFor(c.id, c.cartEmpty, c.lastSale);
        EXPECT_EQ(o.kind, c.kind) << c.id;
        EXPECT_EQ(o.text, c.text) << c.id;
    }
    EXPECT_EQ(shortcutOutcomeFor("recall_hold", false, false).route, "/open-bills");
    EXPECT_TRUE(shortcutOutcomeFor("payment", true, false).focusAfter);
}

TEST(PosShortcutRules, LegendSkipsUnassignedKeys) {
    ShortcutAssignments map = ShortcutService::defaultAssignments();
    const auto legend = shortcutLegend(map);
    ASSERT_EQ(legend.size(), 5);
    EXPECT_EQ(legend[2].first, "F9");
    EXPECT_EQ(legend[2].second, "Payment");
    // Assigning "none" drops F6 and closes the gap, so F9 moves from index 2 to 1.
    map.insert("F6", "none");
    const auto without = shortcutLegend(map);
    EXPECT_EQ(without.size(), 4);
    EXPECT_EQ(without[1].first, "F9");
}

}  // namespace
