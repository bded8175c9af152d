#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/product.h"
#include "widgets/modal_panel.h"

class QComboBox;
class QPushButton;

namespace qpos {

class AppTextField;
class InventoryViewModel;
class ModalPanel;
class ProductViewModel;
class SettingsViewModel;

struct StockAdjustmentContext {
    QWidget* host = nullptr;
    InventoryViewModel* inventory = nullptr;
    ProductViewModel* products = nullptr;   // reloaded after a save; may be null
    SettingsViewModel* settings = nullptr;  // keyboard shortcuts; may be null
};

// "Update Inventory": stock in, stock out or a final count for one of the
// candidate products (the first preselected). The change gets its
// idempotency key when the dialog opens, and Save is disabled while a save
// runs, so a double click applies the change once. A refused or failed save
// keeps the dialog open with its inputs and shows the message.
class StockAdjustmentForm : public QWidget {
    Q_OBJECT
public:
    StockAdjustmentForm(const StockAdjustmentContext& context, const QList<Product>& candidates,
                        QWidget* parent = nullptr);

    QComboBox* productBox() const { return product_; }
    QComboBox* actionBox() const { return action_; }
    AppTextField* quantityField() const { return quantity_; }
    AppTextField* noteField() const { return note_; }
    AppTextField* pinField() const { return pin_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    void setPanel(ModalPanel* panel) { panel_ = panel; }

    // The save steps; true when the change was applied and the dialog closed
    // before it returns. A manager PIN is checked on a worker first: then it
    // returns false, Save stays disabled, and the change is applied (and the
    // dialog closed) or the refusal shown once the check is done.
    bool save();
    void cancel();

private:
    void actionChanged();

    StockAdjustmentContext context_;
    QList<Product> candidates_;
    QString movementId_;
    QPointer<ModalPanel> panel_;
    QComboBox* product_;
    QComboBox* action_;
    AppTextField* quantity_;
    AppTextField* note_;
    AppTextField* pin_ = nullptr;
    QPushButton* cancel_;
    QPushButton* save_;
};

// Opens the dialog; never call it with an empty list.
ModalPanel* openStockAdjustmentDialog(const StockAdjustmentContext& context, const QList<Product>& candidates);

}  // namespace qpos
