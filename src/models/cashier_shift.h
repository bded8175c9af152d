#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace qpos {

// A cashier's shift on one device: one row of `cashier_shifts`. Status is
// "open" until the shift is closed; a closed shift never opens again. The
// same map is the row, the body a client terminal sends to the local host
// and the shape the host serves back.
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
    double cashInTotal = 0.0;
    double cashOutTotal = 0.0;
    int transactionCount = 0;
    double differenceAmount = 0.0;
    QString status = QStringLiteral("open");
    QString openedAt{};
    std::optional<QString> closedAt{};
    std::optional<QString> openingNotes{};
    std::optional<QString> closingNotes{};
    QString syncStatus = QStringLiteral("pending");
    QString createdAt{};
    QString updatedAt{};
    std::optional<double> expectedHours{};

    bool isOpen() const { return status.toLower() == QLatin1String("open"); }
    // opened_at / closed_at as local times; none when absent or unreadable.
    std::optional<QDateTime> openedDate() const;
    std::optional<QDateTime> closedDate() const;
    // Closed (or now, while open) less opened; zero without an opening time.
    qint64 durationSeconds(const QDateTime& now = QDateTime::currentDateTime()) const;

    // Reads a row or a received body. Numbers take a number or a numeric text
    // (anything else is 0); the count takes a whole number (a text with a
    // decimal point is 0, a number is truncated). closed_at and the notes must
    // be texts or absent: any other value is a format error.
    static CashierShift fromMap(const QVariantMap& map);
    // All 23 columns; absent optional values are written as null.
    QVariantMap toMap() const;

    // The recomputed totals, everything else copied; updated_at = now.
    CashierShift copyWith(int transactionCount, double cashInTotal, double cashOutTotal, double cashSalesTotal,
                          double expectedCash, double nonCashSalesTotal, const QString& now) const;

    bool operator==(const CashierShift&) const = default;

    // The number and integer rules shared with the shift repository.
    static double toDouble(const QVariant& value);
    static int toInt(const QVariant& value);
};

}  // namespace qpos
