/*
 * Keeps the map from function keys to cashier actions as one JSON text in the preference store.
 * Loading starts from the default map and lays the stored entries over it one key at a time, so a
 * damaged entry costs that key its setting and leaves the others alone. The fixed lists of actions
 * and key names decide what is accepted on loading; saving writes the map as given. Nothing is
 * cached here, so each load reads the store again.
 */
#include "services/shortcut_service.h"

#include <QVariant>

#include "platform/preference_store.h"
#include "utils/json_util.h"

namespace qpos {

// Saved assignments are found under this text alone; with a different key, loading would return
// the defaults.
const QString ShortcutService::kPreferenceKey = QStringLiteral("pos_shortcut_assignments_v1");

const QList<PosShortcutAction>& ShortcutService::actions() {
    // The "none" entry has to stay first, because actionById returns the first entry for an
    // unknown id.
    static const QList<PosShortcutAction> list = {
        {QStringLiteral("none"), QStringLiteral("No action"), false},
        {QStringLiteral("search_product"), QStringLiteral("Search Product"), false},
        {QStringLiteral("barcode_focus"), QStringLiteral("Focus Barcode Input"), false},
        {QStringLiteral("new_sale"), QStringLiteral("New Sale"), true},
        {QStringLiteral("hold_order"), QStringLiteral("Hold Order"), false},
        {QStringLiteral("recall_hold"), QStringLiteral("Recall Hold Order"), false},
        {QStringLiteral("discount"), QStringLiteral("Discount"), false},
        {QStringLiteral("customer_select"), QStringLiteral("Customer Select"), false},
        {QStringLiteral("payment"), QStringLiteral("Payment"), false},
        {QStringLiteral("print_receipt"), QStringLiteral("Print Receipt"), false},
        {QStringLiteral("clear_cart"), QStringLiteral("Clear Cart"), true},
        {QStringLiteral("toggle_fullscreen"), QStringLiteral("Full Screen / Layout"), false},
        {QStringLiteral("logout"), QStringLiteral("Logout / End Shift"), true},
    };
    return list;
}

const QStringList& ShortcutService::keyNames() {
    static const QStringList names = [] {
        QStringList out;
        for (int i = 1; i <= 12; ++i) out << QStringLiteral("F%1").arg(i);
        return out;
    }();
    return names;
}

ShortcutAssignments ShortcutService::defaultAssignments() {
    return {
        {QStringLiteral("F1"), QStringLiteral("none")},
        {QStringLiteral("F2"), QStringLiteral("barcode_focus")},
        {QStringLiteral("F3"), QStringLiteral("customer_select")},
        {QStringLiteral("F4"), QStringLiteral("discount")},
        {QStringLiteral("F5"), QStringLiteral("recall_hold")},
        {QStringLiteral("F6"), QStringLiteral("hold_order")},
        {QStringLiteral("F7"), QStringLiteral("new_sale")},
        {QStringLiteral("F8"), QStringLiteral("clear_cart")},
        {QStringLiteral("F9"), QStringLiteral("payment")},
        {QStringLiteral("F10"), QStringLiteral("print_receipt")},
        {QStringLiteral("F11"), QStringLiteral("toggle_fullscreen")},
        {QStringLiteral("F12"), QStringLiteral("logout")},
    };
}

bool ShortcutService::isKnownAction(const QString& id) {
    for (const PosShortcutAction& a : actions())
        if (a.id == id) return true;
    return false;
}

PosShortcutAction ShortcutService::actionById(const QString& id) {
    for (const PosShortcutAction& a : actions())
        if (a.id == id) return a;
    return actions().first();
}

ShortcutAssignments ShortcutService::loadAssignments() const {
    ShortcutAssignments result = defaultAssignments();
    const QString text = store_ ? store_->value(kPreferenceKey).value_or(QString()) : QString();
    if (text.trimmed().isEmpty()) return result;
    const std::optional<QVariantMap> stored = parseJsonObject(text);
    if (!stored) return result;
    // Walking the fixed key names ignores stored keys outside F1 to F12. A key missing from the
    // stored object reads as an empty text, which is no action id.
    for (const QString& key : keyNames()) {
        // A value of another type reads as its text (5 as "5"), which names no action.
        const QString id = stored->value(key).toString();
        // "none" is a known id, so a key that was switched off stays off. For example,
        // {"F2":"none","F3":5} clears F2 and leaves F3 on customer_select. Two keys may hold the
        // same action.
        if (isKnownAction(id)) result.insert(key, id);
    }
    return result;
}

void ShortcutService::saveAssignments(const ShortcutAssignments& assignments) {
    if (!store_) return;
    JsonFields fields;
    // The fields go into an ordered list because a QVariantMap would sort the keys as text,
    // placing F10 before F2.
    for (const auto& [key, id] : assignments) fields.append({key, id});
    store_->setValue(kPreferenceKey, writeOrdered(fields));
}

}  // namespace qpos
