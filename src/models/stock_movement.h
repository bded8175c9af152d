#pragma once
#include <QString>
#include <QVariantMap>

namespace qpos {

namespace movement_types {
inline const QString kStockIn = QStringLiteral("stock_in");
inline const QString kStockOut = QStringLiteral("stock_out");
inline const QString kAdjustment = QStringLiteral("adjustment");
}  // namespace movement_types

// One row of stock_movements without its two sync columns.
struct StockMovement {
    QString id{};
    QString productId{};
    QString productName{};
    QString type{};
    double quantity = 0;
    QString note{};
    QString createdAt{};

    static StockMovement fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};

}  // namespace qpos
