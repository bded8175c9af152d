#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "models/customer.h"
#include "models/pos_transaction.h"
#include "repositories/open_bill_repository.h"

class QBoxLayout;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace qpos {

class Clock;
class SettingsViewModel;

// The open bills: a search and status filter over the unpaid bills, and per
// bill view, print the temporary bill, pay and void with a reason. Paying
// goes through the open-bill store, whose lock refuses a bill paid meanwhile
// elsewhere, so a bill is never charged twice.
class OpenBillsScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QList<PosTransaction>()> loadBills;  // required
        std::function<void(const OpenBillRepository::BillPayment&)> pay;
        std::function<void(const QString& billId, const QString& reason)> voidBill;
        // "" when printed, else the message to show.
        std::function<QString(const PosTransaction& bill)> printTemporaryBill;
        std::function<bool(const QString& permission)> can;  // none: every right held
        std::function<QList<Customer>()> customers;          // for a bill paid on credit
        std::function<void(const QString& billId)> viewBill;
        std::function<void(const QString& billId)> openReceipt;  // after a payment
        std::function<void()> changed;                           // the reloads after a payment or void
        SettingsViewModel* settings = nullptr;
        std::function<void(const QString& text)> showMessage;
        const Clock* clock = nullptr;
    };

    explicit OpenBillsScreen(Dependencies deps, QWidget* parent = nullptr);

    void reload();
    void setSearch(const QString& text);
    void setStatusFilter(const QString& status);
    const QList<PosTransaction>& bills() const { return bills_; }
    QList<PosTransaction> shownBills() const;
    // The bill's actions, as its card's buttons run them.
    void payBill(const PosTransaction& bill);
    void voidBill(const PosTransaction& bill);
    void printBill(const PosTransaction& bill);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* card(const PosTransaction& bill, bool grid);
    void message(const QString& text) const;

    Dependencies deps_;
    QList<PosTransaction> bills_;
    QString loadError_;
    QBoxLayout* filters_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* status_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* list_ = nullptr;
    QGridLayout* grid_ = nullptr;
    int columns_ = -1;
    bool refreshing_ = false;
};

}  // namespace qpos
