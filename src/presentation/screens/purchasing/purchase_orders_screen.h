#pragma once
#include <QWidget>
#include <optional>

#include "models/purchase_order.h"
#include "presentation/screens/purchasing/purchase_order_editor.h"
#include "presentation/screens/purchasing/purchasing_widgets.h"
#include "viewmodels/purchasing_rules.h"

class QComboBox;

namespace qpos {

class EmptyState;
class KpiCard;
class ModalPanel;
class ProductViewModel;
class PurchaseOrderViewModel;
class SearchField;

// "/purchase-orders": the summary cards, the search and status filter and one
// card per order with the actions its status and the user's role allow; the
// editor sheet for "New PO" and "Edit", a confirmation before cancelling and
// the plain-text preview of both copies. Refusals of the repository are
// shown as they are.
class PurchaseOrdersScreen : public QWidget {
    Q_OBJECT
public:
    // The view models and the acting user, shared with the editor sheet.
    using Dependencies = PurchaseOrderEditor::Dependencies;
    explicit PurchaseOrdersScreen(Dependencies deps, QWidget* parent = nullptr);

    PurchasingPage* page() const { return page_; }
    RecordCardList* list() const { return list_; }
    // The action of the order's card, as its button runs it; what it opens.
    ModalPanel* runAction(const QString& orderId, purchasing::PoAction action);
    ModalPanel* openEditor(const std::optional<PurchaseOrder>& order);

private:
    void rebuild();
    bool mayApprove() const;

    Dependencies deps_;
    PurchasingPage* page_;
    QList<KpiCard*> metrics_;
    SearchField* search_;
    QComboBox* status_;
    EmptyState* empty_;
    RecordCardList* list_;
};

}  // namespace qpos
