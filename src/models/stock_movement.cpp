/*
 * Maps a stock movement to and from a database row, column by column. Both directions use the same
 * key names, so a key renamed on one side only would lose that value on the next load.
 */
#include "models/stock_movement.h"

#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

StockMovement StockMovement::fromMap(const QVariantMap& row) {
    StockMovement m;
    m.id = readText(row.value(QStringLiteral("id")));
    m.productId = readText(row.value(QStringLiteral("product_id")));
    m.productName = readText(row.value(QStringLiteral("product_name")));
    // The type is taken as it stands, not checked against the movement_types constants, so callers
    // must cope with other texts.
    m.type = readText(row.value(QStringLiteral("type")));
    // The second argument is the fallback quantity, equal to the member's initial value.
    m.quantity = readDouble(row.value(QStringLiteral("quantity")), 0);
    m.note = readText(row.value(QStringLiteral("note")));
    m.createdAt = readText(row.value(QStringLiteral("created_at")));
    return m;
}

QVariantMap StockMovement::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("product_id"), productId},
                           {QStringLiteral("product_name"), productName},
                           {QStringLiteral("type"), type},
                           {QStringLiteral("quantity"), quantity},
                           {QStringLiteral("note"), note},
                           {QStringLiteral("created_at"), createdAt}});
}

}  // namespace qpos
