#pragma once
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/purchase_order.h"
#include "presentation/screens/purchasing/purchasing_widgets.h"
#include "viewmodels/purchasing_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qpos {

class AppTextField;
class ModalPanel;
class ProductViewModel;
class PurchaseOrderViewModel;
class SwitchButton;

// The sheet in which an order is created (no order) or edited: the supplier
// header, the lines with their units and amounts, the request for approval
// and the running totals. Saving validates the supplier and the lines,
// then saves through the view model; a failed save keeps every input and
// shows "Unable to save purchase order.".
class PurchaseOrderEditor : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        PurchaseOrderViewModel* orders = nullptr;
        ProductViewModel* products = nullptr;
        PurchasingUser user;
    };
    PurchaseOrderEditor(Dependencies deps, std::optional<PurchaseOrder> edited, QWidget* parent = nullptr);

    // Opens the editor as a sheet over the host's window.
    static ModalPanel* open(QWidget* host, Dependencies deps, std::optional<PurchaseOrder> edited);

    const QList<purchasing::PoLineDraft>& lines() const { return lines_; }
    void addLine();
    void removeLine(int index);
    // The user picks a product / types into a line's field (as the widgets do).
    void chooseProduct(int line, const QString& productId);
    // Validates and saves; true when the order was saved.
    bool save();
    QPushButton* saveButton() const { return save_; }

private:
    struct LineWidgets {
        QWidget* card = nullptr;
        QComboBox* product = nullptr;
        QLineEdit* quantity = nullptr;
        QComboBox* unit = nullptr;
        QLineEdit* conversion = nullptr;
        QLineEdit* cost = nullptr;
        QLineEdit* discount = nullptr;
        QLineEdit* tax = nullptr;
        QLabel* total = nullptr;
        QPushButton* remove = nullptr;
    };
    void rebuildLines();
    QWidget* makeLine(int index);
    void fillProducts(int index);
    void updateTotals();
    void updateButtons();
    QList<Product> productList() const;

    Dependencies deps_;
    std::optional<PurchaseOrder> edited_;
    QList<purchasing::PoLineDraft> lines_;
    QList<LineWidgets> lineWidgets_;
    AppTextField *supplier_, *contact_, *phone_, *terms_, *address_, *notes_;
    SwitchButton* submit_;
    QVBoxLayout* linesBox_;
    QLabel *subtotal_, *discount_, *tax_, *total_;
    QPushButton *cancel_, *save_;
    bool saving_ = false;
};

}  // namespace qpos
