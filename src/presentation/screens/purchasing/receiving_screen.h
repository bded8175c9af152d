#pragma once
#include <QWidget>
#include <functional>

#include "models/stock_receipt.h"
#include "presentation/screens/purchasing/purchasing_widgets.h"

class QLabel;
class QPushButton;

namespace qpos {

class EmptyState;
class InventoryCenterNav;
class KpiCard;
class ModalPanel;
class ReceivingViewModel;
class SearchField;

// "/receiving": the receiving summary, how many approved orders are ready,
// the receipts (searched by number, PO number and supplier) with a text
// preview and a return action each; the receive sheet and the return sheet.
class ReceivingScreen : public QWidget {
    Q_OBJECT
public:
    enum ReceiptButton { previewButton, returnButton };

    struct Dependencies {
        ReceivingViewModel* receiving = nullptr;
        PurchasingUser user;
        // Opens a route of the inventory centre strip (none: the strip opens nothing).
        std::function<void(const QString&)> openRoute{};
    };
    explicit ReceivingScreen(Dependencies deps, QWidget* parent = nullptr);

    PurchasingPage* page() const { return page_; }
    RecordCardList* list() const { return list_; }
    QPushButton* receiveButton() const { return receive_; }
    InventoryCenterNav* nav() const { return nav_; }
    QLabel* readyLabel() const { return ready_; }

    // The receive sheet, or null (and a message) with nothing to receive.
    ModalPanel* openReceiveSheet();
    ModalPanel* openReturnSheet(const StockReceipt& receipt);
    ModalPanel* showPreview(const StockReceipt& receipt);

private:
    void rebuild();

    Dependencies deps_;
    PurchasingPage* page_;
    InventoryCenterNav* nav_;
    QList<KpiCard*> metrics_;
    QLabel* ready_;
    QPushButton* receive_;
    SearchField* search_;
    EmptyState* empty_;
    RecordCardList* list_;
};

}  // namespace qpos
