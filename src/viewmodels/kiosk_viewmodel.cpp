/*
 * Holds the state of a kiosk session and moves it from step to step, leaving the cart arithmetic
 * and menu building to the kiosk functions. load() fills the menu through the catalogue callback,
 * cart calls replace cart_ with the list those functions return, and placeOrder() hands a snapshot
 * of cart, texts and choices to the order callback. Methods change their fields first and emit
 * afterwards, so a directly connected slot reads the new values.
 */
#include "viewmodels/kiosk_viewmodel.h"

#include <QLoggingCategory>
#include <exception>
#include <stdexcept>

#include "utils/log_categories.h"

namespace qpos {

using namespace kiosk;

// Nothing is read here: the menu stays in the loading state until load() is called.
KioskViewModel::KioskViewModel(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

void KioskViewModel::load() {
    menuState_ = MenuState::loading;
    loadError_.clear();
    // Announces the loading state while the products of an earlier load are still in place, so a
    // listener must go by menuState() and not by the product list.
    emit menuChanged();
    // Entries are collected in a local list, so a read that throws halfway leaves no partial menu
    // behind.
    QList<kiosk::Product> loaded;
    try {
        const QList<KioskCatalogItem> items = deps_.catalog ? deps_.catalog() : QList<KioskCatalogItem>{};
        loaded.reserve(items.size());
        for (const KioskCatalogItem& item : items) loaded.append(fromCatalogItem(item));
    } catch (const std::exception& e) {
        products_.clear();
        categories_.clear();
        byCategory_.clear();
        shown_.clear();
        demo_ = false;
        loadError_ = QStringLiteral("Unable to load the menu. Please try again.");
        menuState_ = MenuState::failed;
        qCWarning(lcUi).noquote() << QStringLiteral("Kiosk menu load failed: ") + QString::fromUtf8(e.what());
        emit menuChanged();
        return;
    }
    demo_ = loaded.isEmpty();
    products_ = demo_ ? demoMenu() : std::move(loaded);
    categories_ = buildCategories(products_);
    byCategory_.clear();
    for (int i = 0; i < products_.size(); ++i) byCategory_[products_.at(i).category].append(i);
    // Each successful load goes back to the first category, dropping the customer's earlier
    // selection. This must follow buildCategories and come before indexCategory, which reads the
    // selection.
    selectedCategory_ = firstCategory(categories_);
    indexCategory();
    menuState_ = MenuState::ready;
    emit menuChanged();
}

// shown_ is a copy, so this has to run again whenever the index or the selection changes.
void KioskViewModel::indexCategory() { shown_ = byCategory_.value(selectedCategory_); }

void KioskViewModel::selectCategory(const QString& name) {
    if (name == selectedCategory_) return;
    selectedCategory_ = name;
    indexCategory();
    emit menuChanged();
}

// Stays silent when the step does not change; qrMenuPreview therefore emits stepChanged itself
// when the menu is already open.
void KioskViewModel::setStep(const QString& step) {
    if (step == step_) return;
    step_ = step;
    emit stepChanged();
}

void KioskViewModel::setLanguage(const QString& language) {
    language_ = language;
    emit choicesChanged();
}

void KioskViewModel::startOrder(const QString& orderType) {
    orderType_ = orderType;
    emit choicesChanged();
    setStep(kStepMenu);
}

void KioskViewModel::qrMenuPreview() {
    orderType_ = kTableQr;
    emit choicesChanged();
    if (step_ == kStepMenu)
        emit stepChanged();  // the top bar's title and subtitle change
    else
        setStep(kStepMenu);
}

void KioskViewModel::openCart() {
    if (step_ == kStepMenu) setStep(kStepCart);
}

// From home and confirm there is no way back, so a placed order cannot be walked back into the
// cart.
void KioskViewModel::back() {
    if (step_ == kStepMenu)
        setStep(kStepHome);
    else if (step_ == kStepCart)
        setStep(kStepMenu);
    else if (step_ == kStepTracking)
        setStep(kStepConfirm);
}

void KioskViewModel::trackOrder() {
    if (step_ == kStepConfirm) setStep(kStepTracking);
}

// Does not check the current step, and leaves the last order's number and status in place until
// another order is stored.
void KioskViewModel::newOrder() {
    cart_.clear();
    customerName_.clear();
    customerPhone_.clear();
    tableNumber_.clear();
    orderNotes_.clear();
    emit cartChanged();
    emit customerCleared();
    setStep(kStepHome);
}

void KioskViewModel::addToCart(const kiosk::Product& product, int quantity) {
    // Returns before the signal when nothing can be added, so cartChanged is not emitted for a
    // sold-out product.
    if (quantity <= 0 || addableQuantity(product) <= 0) return;
    // The kiosk:: prefix is required, since the bare name would find this member function. The
    // cart is moved in and the result assigned back, which spares a copy.
    cart_ = kiosk::addToCart(std::move(cart_), product, quantity);
    emit cartChanged();
}

void KioskViewModel::changeQuantity(int index, int delta) {
    if (index < 0 || index >= cart_.size()) return;
    if (delta > 0 && !canIncrease(index)) return;
    cart_ = kiosk::changeQuantity(std::move(cart_), index, delta);
    emit cartChanged();
}

bool KioskViewModel::canIncrease(int index) const {
    return index >= 0 && index < cart_.size() && addableQuantity(cart_.at(index).product) > 0;
}

// Emits no signal; placeOrder() reads these four fields, so the texts must be set before it is
// called.
void KioskViewModel::setCustomer(const QString& name, const QString& phone, const QString& table,
                                 const QString& notes) {
    customerName_ = name;
    customerPhone_ = phone;
    tableNumber_ = table;
    orderNotes_ = notes;
}

void KioskViewModel::setPaymentMethod(const QString& method) {
    paymentMethod_ = method;
    emit choicesChanged();
}

KioskViewModel::PlaceResult KioskViewModel::placeOrder() {
    if (!canPlace()) return PlaceResult::ignored;
    // Set before the signal and the callback, so a call to placeOrder() from within either finds
    // canPlace() false and returns ignored.
    placing_ = true;
    emit choicesChanged();
    KioskOrderInput order;
    order.customerName = customerName_;
    order.phone = customerPhone_;
    order.orderType = orderType_;
    order.tableNumber = tableNumber_;
    order.notes = orderNotes_;
    order.paymentMethod = paymentMethod_;
    order.lines = orderLines(cart_);
    order.subtotal = subtotal();
    order.total = total();
    PlaceResult result = PlaceResult::failed;
    try {
        // A missing callback is thrown into the handler below, so it ends like a failed store:
        // logged, cart kept, placeFailed emitted.
        if (!deps_.placeOrder) throw std::runtime_error("no order store");
        // Assigned only if the callback returns; after a throw the previous order's number
        // remains.
        lastOrderNumber_ = deps_.placeOrder(order);
        result = PlaceResult::placed;
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Kiosk order failed: ") + QString::fromUtf8(e.what());
    }
    placing_ = false;
    emit choicesChanged();
    if (result == PlaceResult::placed) {
        // The order is stored: nothing of it waits for the next customer to place again.
        lastOrderStatus_ = QStringLiteral("received");
        cart_.clear();
        customerName_.clear();
        customerPhone_.clear();
        tableNumber_.clear();
        orderNotes_.clear();
        emit cartChanged();
        emit customerCleared();
        // Comes last, so listeners to stepChanged find the new order number and status set and the
        // cart already empty.
        setStep(kStepConfirm);
    } else {
        emit placeFailed(kPlaceFailedMessage);
    }
    return result;
}

}  // namespace qpos
