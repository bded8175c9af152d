#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos {

// The store's cash drawer policy, row "default" of cash_drawer_settings.
// Every flag is on unless the row says otherwise.
struct CashDrawerSettings {
    bool allowManualOpen = true;
    bool requireManagerPin = true;
    bool requireReason = true;
    bool logAllEvents = true;

    // A missing or null flag is on; a number is on only when it is 1; any
    // other value is on only when its text is "true" (any case).
    static CashDrawerSettings fromMap(const QVariantMap& row);
    bool operator==(const CashDrawerSettings&) const = default;
};

// The drawer events of a span (or of one shift). Counts over an empty span
// read as 0 and the last open time as none.
struct CashDrawerSummary {
    int totalOpens = 0;
    int manualOpens = 0;       // "manual_open" and "no_sale_open"
    int noSaleOpens = 0;       // "no_sale_open"
    int saleTriggerOpens = 0;  // "sale_trigger"
    int alerts = 0;            // any status other than "success"
    std::optional<QString> lastOpenTime;
    // The cashier of the newest event of the shift (or of the whole log
    // without a shift); the span does not apply. "" without events.
    QString lastOpenUser;

    // The summary as the readings and screens read it, keys total_opens …
    // last_open_user.
    QVariantMap toMap() const;
};

}  // namespace qpos
