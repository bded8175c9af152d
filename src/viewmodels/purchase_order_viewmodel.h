#pragma once
#include <QList>
#include <functional>

#include "models/purchase_order.h"
#include "utils/worker.h"
#include "viewmodels/purchasing_list_viewmodel.h"
#include "viewmodels/purchasing_rules.h"

namespace qpos {

class PurchaseOrderRepository;

// The purchase orders screen's state: every order with its lines as last
// loaded, the store-wide summary, and the list filtered by the search text
// (number, supplier, contact person, phone) and the status ("" any). The
// status changes and the save run the repository's operation, which checks
// rights and statuses itself.
class PurchaseOrderViewModel : public PurchasingListViewModel {
    Q_OBJECT
public:
    inline static const QString kSaveInProgress = QStringLiteral("Save already in progress.");

    explicit PurchaseOrderViewModel(PurchaseOrderRepository& repository, QObject* parent = nullptr);

    // What one load reads.
    struct Read {
        QList<PurchaseOrder> orders;
        PurchaseOrderSummary summary;
    };
    // Reads on a worker thread with its own connection (set by the
    // application): a load returns at once, isLoading holds until the answer
    // is in, and the newest load's answer wins. Without one, loads read here.
    void setBackgroundReader(std::function<Read()> read) { backgroundRead_ = std::move(read); }

    // The orders the filters let through, newest first.
    const QList<PurchaseOrder>& orders() const { return filtered_; }
    const QList<PurchaseOrder>& allOrders() const { return all_.all(); }
    const PurchaseOrderSummary& summary() const { return summary_; }
    const QString& status() const { return status_; }

    void setStatus(const QString& status);

    PurchaseOrder save(const PurchaseOrderInput& input);
    PurchaseOrder submitForApproval(const PurchaseOrder& order, const QString& userName);
    PurchaseOrder approve(const PurchaseOrder& order, const QString& userName);
    PurchaseOrder cancel(const PurchaseOrder& order, const QString& userName);
    PurchaseOrder close(const PurchaseOrder& order, const QString& userName);
    QString printable(const PurchaseOrder& order, bool supplierCopy = true);

protected:
    void readAll() override;
    bool readInBackground() override;
    void applyFilter() override;
    bool hasData() const override { return !all_.all().isEmpty(); }

private:
    PurchaseOrderRepository& repository_;
    purchasing::KeyedList<PurchaseOrder> all_;
    QList<PurchaseOrder> filtered_;
    PurchaseOrderSummary summary_;
    QString status_;
    std::function<Read()> backgroundRead_;
    NewestAnswer answers_;
};

}  // namespace qpos
