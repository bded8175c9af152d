#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos {

// One numbered run of invoice numbers of a branch and a terminal (a row of
// invoice_series). Only an active series issues numbers; its reset policy is
// stored and shown, never applied.
struct InvoiceSeries {
    QString id;
    QString branchId = QStringLiteral("MAIN");
    QString terminalId = QStringLiteral("001");
    QString prefix = QStringLiteral("SI");
    qint64 startingNumber = 1;
    qint64 currentNumber = 0;  // last number reserved; 0 while none was issued
    int numberPadding = 7;
    QString resetPolicy = QStringLiteral("never");
    QString status = QStringLiteral("active");
    std::optional<QString> createdBy;
    std::optional<QString> updatedBy;
    QString createdAt;
    QString updatedAt;

    // Numbers of any type (or numeric text) are truncated to integers;
    // absent fields take the defaults above.
    static InvoiceSeries fromMap(const QVariantMap& map);
    // All thirteen columns; absent creator/editor as NULL.
    QVariantMap toMap() const;

    // The number the next reservation takes: the starting number while the
    // current one is below it, else current + 1.
    qint64 nextNumber() const;
    // "SI-MAIN-001-0000001": prefix, branch, terminal and the number
    // zero-padded to the padding (never cut). Without a number: the next one.
    QString formatNumber(std::optional<qint64> number = std::nullopt) const;

    bool operator==(const InvoiceSeries&) const = default;
};

// The numbers issued by a terminal, as the settings screens show them.
struct InvoiceNumberReport {
    QString beginningNumber;
    QString endingNumber;
    int usedCount = 0;
    int cancelledCount = 0;
    int voidedCount = 0;
    int refundedCount = 0;

    bool operator==(const InvoiceNumberReport&) const = default;
};

}  // namespace qpos
