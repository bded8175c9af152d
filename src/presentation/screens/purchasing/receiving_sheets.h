#pragma once
#include <QHash>
#include <QList>
#include <QWidget>

#include "models/stock_receipt.h"
#include "repositories/receiving_repository.h"
#include "viewmodels/purchasing_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace qpos {

class AppTextField;
class ModalPanel;
class ReceivingViewModel;

// The sheet that counts one delivery against an approved order: per line
// the received, damaged, missing and rejected quantities, the actual cost,
// the reason and the batch dates; then freight, charges, discount and notes.
// Numbers drop "," as a thousands separator. A refusal is shown as it is
// and the sheet keeps what was typed.
class ReceiveSheet : public QWidget {
    Q_OBJECT
public:
    ReceiveSheet(ReceivingViewModel* receiving, QList<PurchaseOrder> orders, QString userName,
                 QWidget* parent = nullptr);
    static ModalPanel* open(QWidget* host, ReceivingViewModel* receiving, QList<PurchaseOrder> orders,
                            const QString& userName);

    void selectOrder(int index);
    const PurchaseOrder& selectedOrder() const { return orders_.at(selected_); }
    // The typed texts of one line (by its purchase-order line id).
    purchasing::ReceiveLineTexts lineTexts(const QString& lineId) const;
    ReceivingInput input() const;
    bool save();

private:
    struct LineFields {
        QString lineId;
        QLineEdit *received, *damaged, *missing, *rejected, *cost, *expiry, *manufactured, *bestBefore, *reason;
    };
    void resetLines();
    void setSaving(bool saving);

    ReceivingViewModel* receiving_;
    QList<PurchaseOrder> orders_;
    QString userName_;
    int selected_ = 0;
    QComboBox* order_;
    QWidget* linesHost_;
    QVBoxLayout* linesBox_;
    QList<LineFields> lines_;
    QLineEdit *freight_, *charges_, *discount_;
    AppTextField* notes_;
    QPushButton *cancel_, *save_;
    bool saving_ = false;
};

// The sheet that sends part of one receipt line back to the supplier. The
// quantity is a plain decimal in the line's unit ("1,5" is not a number).
class ReturnSheet : public QWidget {
    Q_OBJECT
public:
    ReturnSheet(ReceivingViewModel* receiving, StockReceipt receipt, QString userName, QWidget* parent = nullptr);
    static ModalPanel* open(QWidget* host, ReceivingViewModel* receiving, const StockReceipt& receipt,
                            const QString& userName);

    void selectItem(int index);
    QString quantityLabel() const;
    bool save();

private:
    void setSaving(bool saving);

    ReceivingViewModel* receiving_;
    StockReceipt receipt_;
    QString userName_;
    int selected_ = 0;
    QComboBox* item_;
    QLabel* quantityCaption_;
    QLineEdit* quantity_;
    AppTextField* reason_;
    QPushButton *cancel_, *save_;
    bool saving_ = false;
};

}  // namespace qpos
