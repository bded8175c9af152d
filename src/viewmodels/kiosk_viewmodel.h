#pragma once

#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

#include "viewmodels/kiosk_rules.h"

namespace qpos {

// The state of one self-service kiosk screen: the step the customer is on,
// the menu, the cart held in memory and the customer's texts. The screen
// makes one over its own KioskRepository (the seams below). Everything runs
// on the UI thread; `placing` keeps a second order out while one is stored.
class KioskViewModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QList<KioskCatalogItem>()> catalog;
        std::function<QString(const KioskOrderInput&)> placeOrder;
    };
    enum class MenuState { loading, ready, failed };
    enum class PlaceResult { placed, ignored, failed };

    explicit KioskViewModel(Dependencies deps, QObject* parent = nullptr);

    // Reads the catalogue. No active product: the demo menu. A failed read
    // shows no menu at all (so nobody orders demo items by accident) but the
    // error, until retried.
    void load();

    MenuState menuState() const { return menuState_; }
    const QString& loadError() const { return loadError_; }
    bool isDemoMenu() const { return demo_; }
    const QList<kiosk::Product>& products() const { return products_; }
    const QList<kiosk::Category>& categories() const { return categories_; }
    const QString& selectedCategory() const { return selectedCategory_; }
    // Indexes into products() of the selected category, in menu order.
    const QList<int>& shownProducts() const { return shown_; }
    void selectCategory(const QString& name);

    const QString& step() const { return step_; }  // unknown values show the home step
    const QString& language() const { return language_; }
    const QString& orderType() const { return orderType_; }
    const QString& paymentMethod() const { return paymentMethod_; }
    const std::optional<QString>& lastOrderNumber() const { return lastOrderNumber_; }
    bool isPlacing() const { return placing_; }

    void setLanguage(const QString& language);
    void startOrder(const QString& orderType);  // home → menu
    void qrMenuPreview();                       // any step → menu as "Table QR", cart kept
    void openCart();                            // menu → cart
    void back();                                // menu → home, cart → menu, tracking → confirm
    void trackOrder();                          // confirm → tracking
    // confirm → home with an empty cart and blank customer texts; order type,
    // language and payment choice stay.
    void newOrder();

    // Cart.
    const QList<kiosk::CartLine>& cart() const { return cart_; }
    // Adds up to the units a stock-tracked product has on hand; nothing for
    // one that is out of stock.
    void addToCart(const kiosk::Product& product, int quantity = 1);
    void changeQuantity(int index, int delta);
    // How many more units the cart may take (INT_MAX: no limit); whether the
    // line at `index` may go up by one.
    int addableQuantity(const kiosk::Product& product) const { return kiosk::addableQuantity(product, cart_); }
    bool canIncrease(int index) const;
    int cartCount() const { return kiosk::cartCount(cart_); }
    double subtotal() const { return kiosk::subtotal(cart_); }
    double total() const { return subtotal(); }  // no discount, no tax
    bool canPlace() const { return !cart_.isEmpty() && !placing_; }

    // Customer texts (stored trimmed; the table number is sent whatever the order type).
    const QString& customerName() const { return customerName_; }
    const QString& customerPhone() const { return customerPhone_; }
    const QString& tableNumber() const { return tableNumber_; }
    const QString& orderNotes() const { return orderNotes_; }
    void setCustomer(const QString& name, const QString& phone, const QString& table, const QString& notes);
    void setPaymentMethod(const QString& method);

    // Stores the cart as a kiosk order; on success empties the cart and the
    // customer texts (the next customer starts afresh) and shows the confirm
    // step. A failure keeps step, cart and texts and emits placeFailed.
    PlaceResult placeOrder();
    // The stored status of the order placed last ("received": a kiosk order
    // waits for the counter until someone takes it up); the tracker shows
    // the stages up to it.
    const QString& lastOrderStatus() const { return lastOrderStatus_; }

signals:
    void menuChanged();  // loading state, products, categories or the selected category
    void stepChanged();
    void cartChanged();
    void choicesChanged();  // language, order type, payment method, placing
    void customerCleared();
    void placeFailed(const QString& message);

private:
    void setStep(const QString& step);
    void indexCategory();

    Dependencies deps_;
    MenuState menuState_ = MenuState::loading;
    QString loadError_;
    bool demo_ = false;
    bool placing_ = false;
    QList<kiosk::Product> products_;
    QList<kiosk::Category> categories_;
    QHash<QString, QList<int>> byCategory_;
    QList<int> shown_;
    QList<kiosk::CartLine> cart_;
    QString step_ = kiosk::kStepHome;
    QString language_ = QStringLiteral("English");
    QString orderType_ = QStringLiteral("Dine In");
    QString selectedCategory_ = QStringLiteral("Coffee");
    QString paymentMethod_ = QStringLiteral("Cashier Payment");
    QString customerName_, customerPhone_, tableNumber_, orderNotes_;
    std::optional<QString> lastOrderNumber_;
    QString lastOrderStatus_ = QStringLiteral("received");
};

}  // namespace qpos
