#pragma once

#include <QPointer>

#include "viewmodels/kiosk_viewmodel.h"
#include "widgets/page_scaffold.h"

class QListView;
class QScrollArea;
class QStackedLayout;

namespace qpos {

class KioskRepository;
class KioskBottomSummary;
class KioskCustomerInfoPanel;
class KioskProductDelegate;
class KioskProductModel;
class KioskTopBar;
class KioskTotalsPanel;
class ModalPanel;

// The self-service kiosk: a customer picks an order type, browses the menu
// by category, fills a cart, adds optional details and a payment choice and
// places the order, which is stored to be paid at the counter (never a
// sale). Then the order number and a fixed progress view.
//
// On "/self-service-kiosk" it has an app bar with the QR menu preview; as the
// home shell's body on a kiosk terminal (`embedded`) it fills the body
// without one. The menu is read once after the screen is first shown; the
// product grid is model/view, so a catalogue of thousands opens at once.
// Each step is built when it is entered; adding to the cart touches only the
// top bar and the bottom summary.
class SelfServiceKioskScreen : public PageScaffold {
    Q_OBJECT
public:
    SelfServiceKioskScreen(KioskViewModel::Dependencies deps, bool embedded, QWidget* parent = nullptr);
    // The screen over the application's kiosk repository.
    static SelfServiceKioskScreen* create(KioskRepository& repository, bool embedded, QWidget* parent = nullptr);

    KioskViewModel& viewModel() { return vm_; }
    bool isEmbedded() const { return embedded_; }
    // The product grid of the menu step (null on other steps).
    QListView* productGrid() const { return grid_; }
    // Opens the details sheet of a product (as its card's "Details" does).
    void showProductDetails(const kiosk::Product& product);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QWidget* buildHome();
    QWidget* buildMenu();
    QWidget* buildCart();
    QWidget* buildConfirm();
    QWidget* buildTracking();
    QWidget* buildLoadFailed();
    QWidget* buildCategoryRail();
    QWidget* scrolling(QWidget* content, const QString& name);
    void refreshCart();
    void layoutGrid();
    int contentWidth() const;

    KioskViewModel vm_;
    bool embedded_;
    bool loadStarted_ = false;
    QWidget* page_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    int builtWidthClass_ = -1;
    // Parts of the step shown now (null when another step is shown).
    KioskTopBar* topBar_ = nullptr;
    KioskBottomSummary* summary_ = nullptr;
    KioskTotalsPanel* totals_ = nullptr;
    QWidget* cartLines_ = nullptr;
    QListView* grid_ = nullptr;
    KioskProductModel* model_ = nullptr;
    KioskProductDelegate* delegate_ = nullptr;
    QPointer<ModalPanel> sheet_;
};

}  // namespace qpos
