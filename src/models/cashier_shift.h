#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos {

// A cashier's shift on one device: one row of `cashier_shifts`. Status is
// "open" until the shift is closed.
struct CashierShift {
    QString id{};
    QString cashierUserId{};
    QString cashierName{};
    QString deviceId{};
    QString deviceName{};
    double openingCash = 0.0;
    std::optional<double> closingCash{};
    double expectedCash = 0.0;
    double cashSalesTotal = 0.0;
    double nonCashSalesTotal = 0.0;
    int transactionCount = 0;
    QString status = QStringLiteral("open");
    QString openedAt{};
    std::optional<QString> closedAt{};

    bool isOpen() const { return status.trimmed().compare(QLatin1String("open"), Qt::CaseInsensitive) == 0; }

    // Reads a row leniently (missing numbers are 0, missing texts empty).
    static CashierShift fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    bool operator==(const CashierShift&) const = default;
};

}  // namespace qpos
