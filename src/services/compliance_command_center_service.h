#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace qpos {

namespace doc {
class Document;
}

class AppDatabase;
class Clock;
class PermissionChecker;

// An insertion-ordered list of named values (the order is what the exports print).
using OrderedValues = QList<QPair<QString, QVariant>>;

// One read-only picture of the store's compliance state. Figure sections keep
// their key order; row lists hold the columns as stored.
struct CommandCenterSnapshot {
    QString generatedAt;  // empty: no snapshot yet
    OrderedValues sales, compliance, invoices, terminals, audit, backup, sync, xReading, zReading, drawer, shifts;
    QList<QVariantMap> recentInvoices, recentAudit, recentXReadings, recentZReadings, terminalRows;
    OrderedValues profile;  // empty without a BIR profile
    QList<QVariantMap> invoiceSeriesRows, invoiceNumberLogs, correctionRows, reprintRows, exportRows;
    OrderedValues configuration;  // empty without a configuration row
    QStringList alerts;

    bool isEmpty() const { return generatedAt.isEmpty(); }
    // The figure sections in export order, "alerts" last with its one metric "items".
    QList<QPair<QString, OrderedValues>> flatSections() const;
};

// The value of `key` in an ordered section (an invalid QVariant when absent).
QVariant orderedValue(const OrderedValues& values, const QString& key);

enum class CommandCenterExportFormat { pdf, csv, excel };

// Gathers the command center's snapshot: one reader per section, in the
// order the exports print them, each from the tables of the part that owns
// them (through its repository where it has one). Every read is guarded: a
// missing table or column (or a closed database) yields no rows and the
// figure its default, so the snapshot never fails on the database. Reads
// need "financial.view_sales".
class ComplianceCommandCenterService {
public:
    static inline const QString kPermission = QStringLiteral("financial.view_sales");

    ComplianceCommandCenterService(AppDatabase& db, const Clock& clock, const PermissionChecker* user = nullptr);

    // Throws a state error when a checker is given and the user lacks the permission.
    CommandCenterSnapshot snapshot();

    // The document bytes (UTF-8, no byte-order mark).
    static QByteArray exportSnapshot(const CommandCenterSnapshot& snapshot, CommandCenterExportFormat format);
    static QString csv(const CommandCenterSnapshot& snapshot);
    static QString html(const CommandCenterSnapshot& snapshot);
    static QByteArray pdf(const CommandCenterSnapshot& snapshot);
    // The PDF's layout (A4 portrait, 2 cm margins), for printing.
    static doc::Document document(const CommandCenterSnapshot& snapshot);
    // Lists and maps as compact JSON in their order, reals with a decimal
    // ("100.0"), flags "true"/"false", nothing "null".
    static QString exportValue(const QVariant& value);

    // "SI-MAIN-001-0000042": prefix, branch, terminal and the current number
    // padded to number_padding digits (clamped to 1..12).
    static QString seriesNumber(const QVariantMap& series);
    // The last "-" piece as a number, -1 when blank or not a number.
    static qint64 runningNumber(const QString& invoiceNumber);
    // Numbers missing between the sorted used numbers of one series.
    static qint64 skippedNumbers(QList<qint64> used);

private:
    AppDatabase& db_;
    const Clock& clock_;
    const PermissionChecker* user_;
};

}  // namespace qpos
