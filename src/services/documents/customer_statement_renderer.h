#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "models/customer.h"
#include "models/customer_ledger_entry.h"
#include "utils/doc_layout/doc_layout.h"

namespace qpos {

// What a customer's statement of account shows.
struct CustomerStatement {
    QString storeName;
    QString storeAddress;
    Customer customer;
    QList<CustomerLedgerEntry> entries;  // any order; printed oldest first
    double ledgerBalance = 0;            // the ending balance of the ledger
    double laundryBalance = 0;           // open laundry orders, owed apart
    QDateTime generatedAt;
};

// The statement of account on A4 pages: the store and the customer, one row
// per ledger entry (oldest first, with the balance after each entry), the
// debit and credit totals and the ending balance. A long ledger continues on
// further pages under a repeated header row. Stateless.
class CustomerStatementRenderer {
public:
    doc::Document document(const CustomerStatement& statement) const;
    QByteArray renderPdf(const CustomerStatement& statement) const;
    // "statement_<safe customer name>.pdf".
    static QString fileName(const Customer& customer);
};

}  // namespace qpos
