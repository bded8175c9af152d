#pragma once
#include <QList>

#include "models/stock_receipt.h"
#include "repositories/receiving_repository.h"
#include "viewmodels/purchasing_list_viewmodel.h"
#include "viewmodels/purchasing_rules.h"

namespace qpos {

// The receiving screen's state: the purchase orders still to receive, every
// stock receipt (filtered in memory by number, PO number and supplier) and
// the summary. Receiving and returning are exclusive: while one runs, either
// is refused at once.
class ReceivingViewModel : public PurchasingListViewModel {
    Q_OBJECT
public:
    inline static const QString kReceiveInProgress = QStringLiteral("Receiving is already in progress.");
    inline static const QString kReturnInProgress = QStringLiteral("Receiving action is already in progress.");

    explicit ReceivingViewModel(ReceivingRepository& repository, QObject* parent = nullptr);

    const QList<PurchaseOrder>& receivablePurchaseOrders() const { return receivable_; }
    // Newest first.
    const QList<StockReceipt>& receipts() const { return filtered_; }
    const ReceivingSummary& summary() const { return summary_; }

    StockReceipt receivePurchaseOrder(const ReceivingInput& input);
    SupplierReturn returnToSupplier(const StockReceipt& receipt, const StockReceiptItem& item, double quantity,
                                    const QString& reason, const QString& userName);
    QString printable(const StockReceipt& receipt);

protected:
    void readAll() override;
    void applyFilter() override;
    bool hasData() const override { return !receivable_.isEmpty() || !all_.all().isEmpty(); }

private:
    ReceivingRepository& repository_;
    QList<PurchaseOrder> receivable_;
    purchasing::KeyedList<StockReceipt> all_;
    QList<StockReceipt> filtered_;
    ReceivingSummary summary_;
};

}  // namespace qpos
