#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/invoice_series.h"

namespace qpos {

class AppDatabase;
class AuditTrailService;
class Clock;
class PermissionChecker;

// This terminal's invoice series: chooses the series it numbers from,
// reserves numbers (one database transaction each), logs every number and
// every change to a series, and reports on the numbers issued. Holds no
// state of its own beyond its dependencies; the application builds one.
class InvoiceNumberService {
public:
    struct Dependencies {
        AppDatabase& db;
        AuditTrailService* audit = nullptr;   // default: a trail over db
        std::function<QString()> deviceId{};  // this device's identifier; empty: no terminal lookup
        std::function<QString()> uuid{};      // default: QUuid v4
        const Clock* clock = nullptr;         // default: Clock::system()
        // Who changes series: the acting user of every series change; none
        // refuses them all.
        const PermissionChecker* signedIn = nullptr;
    };
    static constexpr const char* kSeriesRefused = "You do not have permission to change invoice series.";
    explicit InvoiceNumberService(Dependencies deps);

    // Reserves and returns the next number of this terminal's series. A
    // number already on a stored sale or already in the number log is
    // skipped (and the skip logged), so a collision never blocks the terminal.
    QString reserveInvoiceNumber();
    // Marks a number used by the stored sale / voided with its sale.
    void markInvoiceNumberUsed(const QString& invoiceNumber, const std::optional<QString>& transactionId = {},
                               const std::optional<QString>& userId = {}, const std::optional<QString>& userName = {});
    // The same for a sale being stored, inside its open transaction (no
    // savepoint), so the number is used exactly when the sale is committed. A
    // number that was never logged gets its log row from the active series;
    // when there is none to log it under, the sale still stands and a warning
    // says so. A blank number logs nothing. Returns whether the number is
    // logged as used.
    bool markInvoiceNumberUsedInSale(const QString& invoiceNumber, const QString& transactionId, const QString& userId,
                                     const QString& userName);
    // Start-up repair after an interrupted run: every number still "reserved"
    // in the log although a stored sale carries it becomes "used" by that
    // sale, and queueRecord(number, saleId) is called for it (the caller
    // queues the sale's "invoice" record). Returns the numbers repaired.
    QStringList repairNumbersOfStoredSales(
        const std::function<void(const QString& invoiceNumber, const QString& transactionId)>& queueRecord = {});
    void markInvoiceNumberVoided(const QString& invoiceNumber, const std::optional<QString>& transactionId = {},
                                 const std::optional<QString>& userId = {},
                                 const std::optional<QString>& userName = {});

    struct SeriesInput {
        std::optional<QString> id;  // absent or blank: a new series
        QString branchId;
        QString terminalId;
        QString prefix;
        qint64 startingNumber = 1;
        qint64 currentNumber = 0;
        int numberPadding = 7;
        QString resetPolicy;
        QString status;
    };
    // Creates or edits a series; returns the cleaned record. A series that has
    // issued numbers keeps its identity (codes, prefix, start and padding).
    // Only the signed-in owner or admin, or a holder of admin.manage_settings,
    // changes series (kSeriesRefused otherwise; nothing is written); the
    // change log and the audit entry name that user.
    InvoiceSeries saveSeries(const SeriesInput& input);
    // All series, newest created_at first.
    QList<InvoiceSeries> getSeries();
    InvoiceNumberReport report(const QString& branchId, const QString& terminalId);

    // What saveSeries stores of the input's codes, numbers, policy and status
    // (no id, user or times): codes cleaned, padding 4..12, start at least 1,
    // current at least 0, a blank policy "never".
    static InvoiceSeries cleanedSeries(const SeriesInput& input);
    // Trimmed, upper-cased, only A-Z and 0-9 kept; empty gives the fallback.
    static QString cleanCode(const QString& value, const QString& fallback);
    // "inactive" and "closed" stay; everything else is "active".
    static QString normalizeStatus(const QString& value);

private:
    InvoiceSeries activeSeries();
    void markNumber(const QString& invoiceNumber, const std::optional<QString>& transactionId,
                    const std::optional<QString>& userId, const std::optional<QString>& userName, const QString& reason,
                    const QString& status);
    bool numberTaken(const QString& number, const InvoiceSeries& series, const QString& now);
    QString newId() const;
    QString nowText() const;
    void insertNumberLog(const InvoiceSeries& series, const QString& now, const QString& number,
                         const QVariant& transactionId, const QVariant& userId, const QVariant& userName,
                         const QString& reason, const QString& status);
    void insertSeriesLog(const QString& seriesId, const QString& now, const QVariant& userId, const QVariant& userName,
                         const QString& action, const QString& oldValue, const QString& newValue,
                         const QString& reason);

    Dependencies deps_;
};

}  // namespace qpos
