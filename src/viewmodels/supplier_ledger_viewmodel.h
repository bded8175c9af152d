#pragma once
#include <QList>

#include "models/supplier_ledger.h"
#include "viewmodels/purchasing_list_viewmodel.h"
#include "viewmodels/purchasing_rules.h"

namespace qpos {

class SupplierLedgerRepository;

// The supplier ledger screen's state: the suppliers (filtered in memory by
// name, code and phone), every payable of every supplier (paid ones too,
// never filtered) and the summary. One payment at a time.
class SupplierLedgerViewModel : public PurchasingListViewModel {
    Q_OBJECT
public:
    inline static const QString kPaymentInProgress = QStringLiteral("Payment is already in progress.");

    explicit SupplierLedgerViewModel(SupplierLedgerRepository& repository, QObject* parent = nullptr);

    const QList<SupplierProfile>& suppliers() const { return filtered_; }
    const QList<SupplierPayable>& payables() const { return payables_; }
    const SupplierLedgerSummary& summary() const { return summary_; }

    SupplierPayment addPayment(const SupplierPaymentInput& input);
    QString statementText(const QString& supplierId);

protected:
    void readAll() override;
    void applyFilter() override;
    bool hasData() const override { return !all_.all().isEmpty() || !payables_.isEmpty(); }

private:
    SupplierLedgerRepository& repository_;
    purchasing::KeyedList<SupplierProfile> all_;
    QList<SupplierProfile> filtered_;
    QList<SupplierPayable> payables_;
    SupplierLedgerSummary summary_;
};

}  // namespace qpos
