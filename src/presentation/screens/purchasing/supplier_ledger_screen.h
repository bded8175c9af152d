#pragma once
#include <QDate>
#include <QWidget>
#include <functional>

#include "models/payment_method_config.h"
#include "models/supplier_ledger.h"
#include "presentation/screens/purchasing/purchasing_widgets.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qpos {

class AppTextField;
class Clock;
class EmptyState;
class InventoryCenterNav;
class KpiCard;
class ModalPanel;
class SearchField;
class SupplierLedgerViewModel;

// The sheet that pays one supplier: the amount ("," as a thousands
// separator), the method among the offered ones, the reference (labelled by
// the method), the payment date and notes. Refusals are shown as they are;
// the sheet keeps its input.
class SupplierPaymentSheet : public QWidget {
    Q_OBJECT
public:
    SupplierPaymentSheet(SupplierLedgerViewModel* ledger, SupplierProfile supplier, QList<PaymentMethodConfig> methods,
                         QString userName, QDate paymentDate, QWidget* parent = nullptr);
    static ModalPanel* open(QWidget* host, SupplierLedgerViewModel* ledger, const SupplierProfile& supplier,
                            const QList<PaymentMethodConfig>& methods, const QString& userName, QDate paymentDate);

    void selectMethod(int index);
    void setPaymentDate(const QDate& date);
    QDate paymentDate() const { return date_; }
    QString referenceLabel() const;
    SupplierPaymentInput input() const;
    bool save();
    // Opens the date picker (2020-01-01 to 2100-01-01) at the current date.
    ModalPanel* pickDate();

private:
    void setSaving(bool saving);

    SupplierLedgerViewModel* ledger_;
    SupplierProfile supplier_;
    QList<PaymentMethodConfig> methods_;
    QString userName_;
    QDate date_;
    int method_ = 0;
    QLineEdit* amount_;
    QComboBox* methodPicker_;
    QLabel* referenceCaption_;
    QLineEdit* reference_;
    QPushButton* dateButton_;
    AppTextField* notes_;
    QPushButton *cancel_, *save_;
    bool saving_ = false;
};

// "/supplier-ledger": the summary cards, the suppliers (searched by name,
// code and phone) with "Pay" and "Statement", and every payable. Pay needs
// a balance above 0 and "supplier_ledger.add_payment", Statement
// "supplier_ledger.export_statement"; both are shown disabled otherwise.
class SupplierLedgerScreen : public QWidget {
    Q_OBJECT
public:
    enum SupplierButton { payButton, statementButton };

    struct Dependencies {
        SupplierLedgerViewModel* ledger = nullptr;
        PurchasingUser user;
        // The payment methods of the store settings (empty: none set).
        std::function<QList<PaymentMethodConfig>()> paymentMethods;
        const Clock* clock = nullptr;  // default: the system clock
        // Opens a route of the inventory centre strip (none: the strip opens nothing).
        std::function<void(const QString&)> openRoute{};
    };
    explicit SupplierLedgerScreen(Dependencies deps, QWidget* parent = nullptr);

    PurchasingPage* page() const { return page_; }
    InventoryCenterNav* nav() const { return nav_; }
    RecordCardList* supplierList() const { return suppliers_; }
    RecordCardList* payableList() const { return payables_; }

    ModalPanel* openPaymentSheet(const SupplierProfile& supplier);
    ModalPanel* showStatement(const SupplierProfile& supplier);

private:
    void rebuild();

    Dependencies deps_;
    PurchasingPage* page_;
    InventoryCenterNav* nav_;
    QList<KpiCard*> metrics_;
    SearchField* search_;
    EmptyState* noSuppliers_;
    RecordCardList* suppliers_;
    EmptyState* noPayables_;
    RecordCardList* payables_;
};

}  // namespace qpos
