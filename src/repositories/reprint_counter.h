#pragma once

#include <QString>

namespace qpos {

class AppDatabase;

// How many reprints of sales documents (receipts and sales invoices) were
// recorded in a span of time. The readings count invoice reprints from the
// reprint records, never from the sales themselves.
class ReprintCounter {
public:
    virtual ~ReprintCounter() = default;
    // Reprint records of receipts and invoices whose time lies in [from, to]
    // (ISO-8601 local-time texts, both bounds included).
    virtual int salesDocumentReprints(const QString& from, const QString& to) = 0;
};

// The reprint records as the reprint control stores them: invoice_reprints
// rows of the document types "receipt" and "invoice", by created_at.
class StoredReprintCounter final : public ReprintCounter {
public:
    explicit StoredReprintCounter(AppDatabase& db) : db_(db) {}
    int salesDocumentReprints(const QString& from, const QString& to) override;

private:
    AppDatabase& db_;
};

}  // namespace qpos
