#pragma once

#include <QList>
#include <QVariantMap>
#include <optional>

#include "models/payment.h"
#include "models/pos_transaction.h"
#include "models/transaction_item.h"

namespace qpos {

// A sale with its lines and its payment: what receipts print, what the
// kitchen display shows and what the backend and other terminals exchange.
struct TransactionBundle {
    PosTransaction transaction{};
    QList<TransactionItem> items{};
    std::optional<Payment> payment{};

    // {"transaction": sale map, "items": [line maps], "payment": map or null}.
    QVariantMap toMap() const;
    // Reads that shape and the ones peers send: lines under "items" or
    // "transaction_items"; the sale under "transaction" or the map itself;
    // the payment under "payment" or the first of "payments". Never fails.
    static TransactionBundle fromMap(const QVariantMap& map, const Clock* clock = nullptr);

    bool operator==(const TransactionBundle&) const = default;
};

}  // namespace qpos
