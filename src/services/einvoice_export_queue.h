#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "services/einvoice_document_service.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class Clock;
class PermissionChecker;

// Exports stored sales as e-invoice files and keeps the local preparation
// queue: every export is queued "for future transmission", but nothing here
// sends anything. An export writes its file first, then its export row,
// queue item, both log entries and both audit entries in one transaction,
// so a failure leaves either all of them or none. Ids are the prefix, a
// hyphen and the clock's microseconds; a taken id moves on to the next
// microsecond, so two exports in one tick never overwrite each other.
class EInvoiceExportQueue {
public:
    static constexpr int kListLimit = 50;

    struct Dependencies {
        AppDatabase& db;
        EInvoiceDocumentService& documents;
        AuditRecorder& audit;
        const PermissionChecker* signedIn = nullptr;  // the user named on audit entries; none: "System"
        const Clock* clock = nullptr;                 // none: the system clock
        QString exportFolder{};                       // empty: "e_invoice_exports" in the app-data folder
    };

    explicit EInvoiceExportQueue(Dependencies deps);

    EInvoiceExportPackage exportInvoice(EInvoiceExportFormat format, const QString& saleId);
    // Any item back to "queued" with its count + 1; its "failed" rows become "retried".
    void retryQueue(const QString& queueId);
    // Retries the items behind failedExports(), one call per failed row.
    void retryAllFailed();
    void cancelQueue(const QString& queueId);

    QList<QVariantMap> transmissionLogs();
    QList<QVariantMap> failedExports();
    QList<QVariantMap> exportHistory(int limit = kListLimit);
    QList<QVariantMap> queue();
    QList<QVariantMap> transactionsForExport();
    // queued, failed, last_export, health ("Needs attention", "Queued", "Ready").
    QVariantMap dashboardSummary();

    static QString healthOf(qint64 queued, qint64 failed);

private:
    QString now() const;
    QString freeId(const QString& table, const QString& prefix);
    void log(const QString& action, const QString& exportId, const QString& invoiceNumber, const QString& message,
             const QString& status, const QString& queueId = {});
    void audit(const QString& action, const QString& reference, const std::optional<QVariantMap>& after);
    QString exportFolder() const;
    // The rows of a statement whose one bound value is the row limit.
    QList<QVariantMap> rows(const QString& sql, int limit);
    std::optional<QVariantMap> queueItem(const QString& queueId);

    Dependencies deps_;
};

}  // namespace qpos
