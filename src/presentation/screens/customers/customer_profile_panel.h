#pragma once

#include <QPointer>
#include <QWidget>

#include "models/customer_activity.h"
#include "models/customer_ledger_entry.h"
#include "presentation/screens/customers/customer_screen_hooks.h"
#include "viewmodels/customer_activity_summary.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace qpos {

class CustomerLineList;
class CustomerViewModel;
class ModalPanel;

// One customer in the shared panel: the credit figures, "Collect Payment"
// and "Edit", and the tabs Overview, Ledger, Payments, Purchases, SOA
// (statement of account, saved as PDF) and Notes. It follows the view model,
// so a collection shows at once. "Collect Payment" settles the ledger
// balance only: laundry balances are shown apart and paid with their orders.
class CustomerProfilePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPaymentsTableWidth = 720;

    struct Dependencies {
        CustomerViewModel* customers = nullptr;
        CustomerScreenHooks hooks;
        CustomerSummary summary;  // the customer it opens with
    };
    explicit CustomerProfilePanel(Dependencies deps, QWidget* parent = nullptr);

    const CustomerSummary& summary() const { return summary_; }
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* collectButton() const { return collect_; }
    QPushButton* editButton() const { return edit_; }
    bool paymentsAsTable() const;

    ModalPanel* collectPayment();
    // Writes the statement of account to `path`; false when it cannot be written.
    bool saveStatement(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void fillHeader();
    QWidget* scrolled(QWidget* content);
    QWidget* buildOverview();
    QWidget* buildLedger();
    QWidget* buildPayments();
    QWidget* buildPurchases();
    QWidget* buildStatement();
    QWidget* buildNotes();
    void updatePaymentsForm();

    Dependencies deps_;
    CustomerSummary summary_;
    QList<CustomerLedgerEntry> entries_;
    QList<CustomerSaleLine> sales_;
    QList<CustomerLaundryLine> laundry_;
    bool entriesFailed_ = false;
    QLabel* name_;
    QLabel* subtitle_;
    QWidget* figures_;
    QLabel* laundryNote_;
    QPushButton* collect_;
    QPushButton* edit_;
    QTabWidget* tabs_;
    QPointer<QStackedWidget> paymentsStack_;
};

// Opens the record-payment dialog for the summary over `host`'s window.
ModalPanel* openRecordPaymentDialog(QWidget* host, CustomerViewModel* customers, const CustomerScreenHooks& hooks,
                                    const CustomerSummary& summary);

}  // namespace qpos
