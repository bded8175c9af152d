#pragma once

#include <QString>

// The cost a sold line counts at in the cost and profit figures, one SQL
// expression for every report over transaction_items aliased "i" LEFT JOINed
// to products aliased "p" on p.id = i.product_id. A line counts at its
// unit_cost_snapshot; a line stored without one, or with 0 (lines stored
// before the snapshot was read from the stored product could hold the 0 of a
// catalogue copy that hid the cost), counts at the product's current cost,
// and at 0 when the product no longer exists. Stored rows are never rewritten.
namespace qpos::sale_line_cost {

// The unit cost of line "i".
inline const QString kUnitCostSql = QStringLiteral("coalesce(nullif(i.unit_cost_snapshot, 0), p.cost_price, 0)");
// The same cost without the join: the product is looked up only for a line
// that counts at the product's cost (most lines carry their own).
inline const QString kUnitCostLookupSql = QStringLiteral(
    "coalesce(nullif(i.unit_cost_snapshot, 0), (SELECT p.cost_price FROM products p WHERE p.id = i.product_id), 0)");
// 1 when line "i" counts at the product's current cost, else 0.
inline const QString kFallbackSql = QStringLiteral("(coalesce(i.unit_cost_snapshot, 0) = 0)");

}  // namespace qpos::sale_line_cost
