/*
 * Copies the stored interface choices into memory, where the getters read them without going back
 * to the store. Construction only sets the defaults, so load() has to run before stored values
 * show.
 */
#include "services/customer_ux_preferences.h"

#include "platform/preference_store.h"

namespace qpos {

const QString CustomerUxPreferences::kUiModeKey = QStringLiteral("quorvel_pos_ui_mode");
const QString CustomerUxPreferences::kBusinessTypeKey = QStringLiteral("quorvel_pos_business_type");
const QString CustomerUxPreferences::kSetupCheckKeyPrefix = QStringLiteral("quorvel_pos_setup_check_");
const QString CustomerUxPreferences::kDefaultUiMode = QStringLiteral("basic");
const QString CustomerUxPreferences::kAdvancedUiMode = QStringLiteral("advanced");
const QString CustomerUxPreferences::kDefaultBusinessType = QStringLiteral("mini_mart");

const QStringList& CustomerUxPreferences::setupChecklistIds() {
    static const QStringList ids = {
        QStringLiteral("store_details"),   QStringLiteral("receipt_logo"),     QStringLiteral("printer_tested"),
        QStringLiteral("products_added"),  QStringLiteral("cashier_created"),  QStringLiteral("first_sale_tested"),
        QStringLiteral("backup_exported"), QStringLiteral("low_stock_alerts"),
    };
    return ids;
}

// The flag for "store_details" is kept under "quorvel_pos_setup_check_store_details".
QString CustomerUxPreferences::setupCheckKey(const QString& id) { return kSetupCheckKeyPrefix + id; }

CustomerUxPreferences::CustomerUxPreferences(PreferenceStore* store, QObject* parent)
    : QObject(parent), store_(store), uiMode_(kDefaultUiMode), businessType_(kDefaultBusinessType) {}

void CustomerUxPreferences::load() {
    // Without a store the current values stay, yet loading still counts as done and listeners are
    // told.
    if (store_) {
        uiMode_ = store_->valueOr(kUiModeKey, kDefaultUiMode);
        businessType_ = store_->valueOr(kBusinessTypeKey, kDefaultBusinessType);
        // Emptied first, or a second load would list finished ids twice.
        completed_.clear();
        // Walking the fixed list gives the result its order and leaves out flags of unknown ids.
        for (const QString& id : setupChecklistIds()) {
            if (store_->flag(setupCheckKey(id))) completed_.append(id);
        }
    }
    loaded_ = true;
    emit changed();
}

}  // namespace qpos
