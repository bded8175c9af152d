#include "viewmodels/kiosk_rules.h"

#include <algorithm>
#include <cmath>

#include "utils/money.h"

namespace qpos::kiosk {

CategoryLook categoryLook(const QString& name) {
    struct Rule {
        const char* keyword;
        const char* icon;
        StatusTone tone;
    };
    // Order decides when a name holds two keywords: "Coffee & Tea" stops at the coffee row and
    // never reaches tea. Keywords must be lower case, since the name is lower-cased before the
    // search. The icons are string literals, so the returned pointers stay valid for the whole
    // run.
    static const Rule rules[] = {
        {"coffee", "coffee", StatusTone::info},
        {"tea", "cup", StatusTone::pending},
        {"food", "silverware-variant", StatusTone::ready},
        {"meal", "silverware-variant", StatusTone::ready},
        {"dessert", "cake-layered", StatusTone::error},
        {"laundry", "tshirt-crew", StatusTone::primary},
    };
    const QString lower = name.toLower();
    for (const Rule& r : rules)
        if (lower.contains(QLatin1String(r.keyword))) return {r.icon, r.tone};
    return {"shopping", StatusTone::primary};
}

Product fromCatalogItem(const KioskCatalogItem& item) {
    // Filled by position, so this list must follow the field order of Product; a field inserted in
    // the middle there would shift the values here.
    return {item.id,    item.name, item.category, item.description, item.price, categoryLook(item.category).icon,
            item.tracksStock, item.stockQuantity};
}

namespace {
// Whole units on hand; a hair below a whole number (a sum of decimals) counts as it.
int unitsOnHand(double stock) { return stock <= 0 ? 0 : int(std::floor(stock + 1e-9)); }
}  // namespace

// Sums over the whole cart by product id rather than trusting one matching line. With 5.5 on hand
// and 3 in the cart, 5 whole units less 3 leave 2.
int addableQuantity(const Product& product, const QList<CartLine>& cart) {
    if (!product.tracksStock) return INT_MAX;
    int inCart = 0;
    for (const CartLine& line : cart)
        if (line.product.id == product.id) inCart += line.quantity;
    // Stock may have dropped below what the cart holds, for example 2 on hand against 3 in the
    // cart; the floor at 0 keeps callers from getting a negative quantity.
    return std::max(0, unitsOnHand(product.stock) - inCart);
}

bool outOfStock(const Product& product) { return product.tracksStock && unitsOnHand(product.stock) < 1; }

const QList<Product>& demoMenu() {
    static const QList<Product> menu = {
        {"demo-iced-coffee", "Iced Coffee", "Coffee", kDemoDescription, 129.00, "coffee"},
        {"demo-americano", "Hot Americano", "Coffee", kDemoDescription, 95.00, "coffee-to-go"},
        {"demo-milk-tea", "Classic Milk Tea", "Milk Tea", kDemoDescription, 115.00, "cup"},
        {"demo-burger-meal", "Burger Meal", "Food", kDemoDescription, 185.00, "food"},
        {"demo-chocolate-cake", "Chocolate Cake", "Desserts", kDemoDescription, 88.00, "cake-variant"},
        {"demo-laundry", "Laundry Wash + Dry", "Laundry", kDemoDescription, 80.00, "tshirt-crew"},
    };
    return menu;
}

// Gathers names in menu order, then sorts and drops repeats. The comparison is case-sensitive, so
// "Food" and "food" stay two categories.
QList<Category> buildCategories(const QList<Product>& products) {
    QStringList names;
    QString last;
    for (const Product& p : products) {
        const QString name = p.category.trimmed();
        // The catalogue comes sorted by category: skip runs cheaply.
        if (name.isEmpty() || name == last) continue;
        last = name;
        names << name;
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    // std::unique removes only neighbouring repeats, so the sort must come first. It also catches
    // a category that came back after another one, which the run check above lets through.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    QList<Category> out;
    out.reserve(names.size());
    for (const QString& name : names) {
        const CategoryLook look = categoryLook(name);
        out.append({name, look.icon, look.tone});
    }
    return out;
}

QString firstCategory(const QList<Category>& categories) {
    return categories.isEmpty() ? QStringLiteral("Retail") : categories.first().name;
}

QString money(double amount) {
    const qint64 c = toCentavos(amount);
    // The sign is split off because integer division would lose it: -5 centavos gives 0 whole
    // pesos, yet must read "PHP -0.05". The remainder is padded to two digits, so 7 centavos print
    // as "07".
    const qint64 a = c < 0 ? -c : c;
    return QStringLiteral("PHP %1%2.%3")
        .arg(c < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Cuts the request down to what stock still allows, then merges or appends. With 5 on hand and 3
// in the cart, asking for 4 adds 2 and the line ends at 5. A request of zero or less, or no units
// left, returns the cart as it came.
QList<CartLine> addToCart(QList<CartLine> cart, const Product& product, int quantity) {
    quantity = std::min(quantity, addableQuantity(product, cart));
    if (quantity <= 0) return cart;
    for (CartLine& line : cart)
        if (line.product.id == product.id) {
            // The line keeps the product it was first added with, so its price and name stay those
            // of the first add even if the passed product differs.
            line = {line.product, line.quantity + quantity};
            return cart;
        }
    cart.append({product, quantity});
    return cart;
}

QList<CartLine> changeQuantity(QList<CartLine> cart, int index, int delta) {
    if (index < 0 || index >= cart.size()) return cart;
    // Only a rise is limited; a fall must always be possible, even when stock has shrunk below the
    // quantity in the cart. If no unit is left the rise becomes 0 and the cart returns unchanged.
    if (delta > 0) delta = std::min(delta, addableQuantity(cart.at(index).product, cart));
    if (delta == 0) return cart;
    // A fall larger than the quantity, such as 2 with a delta of -5, also ends at or below 0 and
    // removes the line, which keeps each remaining quantity at 1 or more.
    const int next = cart.at(index).quantity + delta;
    if (next > 0)
        cart[index] = {cart.at(index).product, next};
    else
        cart.removeAt(index);
    return cart;
}

int cartCount(const QList<CartLine>& cart) {
    int n = 0;
    for (const CartLine& line : cart) n += line.quantity;
    return n;
}

// The price is turned into centavos before multiplying, exactly as in subtotal, so the line totals
// shown add up to the subtotal.
double lineTotal(const CartLine& line) { return fromCentavos(toCentavos(line.product.price) * line.quantity); }

double subtotal(const QList<CartLine>& cart) {
    qint64 centavos = 0;
    for (const CartLine& line : cart) centavos += toCentavos(line.product.price) * line.quantity;
    return fromCentavos(centavos);
}

QList<KioskOrderLineInput> orderLines(const QList<CartLine>& cart) {
    QList<KioskOrderLineInput> out;
    for (const CartLine& line : cart)
        out.append({line.product.id, line.product.name, line.product.category, line.quantity, line.product.price,
                    lineTotal(line), QString()});
    return out;
}

QString menuSubtitle(const QString& orderType) {
    return orderType == kTableQr ? QStringLiteral("Table QR menu preview") : QStringLiteral("Choose your items");
}

QString cartSubtitle(int lineCount) { return QStringLiteral("%1 item types").arg(lineCount); }

QString shownOrderNumber(const std::optional<QString>& number) { return number ? *number : QStringLiteral("KIOSK001"); }

QString detailsAddLabel(double price, int quantity) {
    return QStringLiteral("Add ") + money(fromCentavos(toCentavos(price) * quantity));
}

bool showsTableField(const QString& orderType) {
    return orderType == QLatin1String("Dine In") || orderType == kTableQr;
}

// The last field is the order type and may differ from the title: "Delivery Ready" carries
// "Delivery". showsTableField compares the order type, so a change to "Dine In" here must be made
// there too.
const QList<OrderOption>& orderOptions() {
    static const QList<OrderOption> options = {
        {"Dine In", "Eat inside the store", "silverware", "Dine In"},
        {"Take Out", "Order and bring it out", "food-fork-drink", "Take Out"},
        {"Pickup", "Pickup order flow", "shopping", "Pickup"},
        {"Delivery Ready", "Future online delivery support", "truck-delivery", "Delivery"},
    };
    return options;
}

const QStringList& languages() {
    static const QStringList list = {"English", "Filipino", "Bisaya"};
    return list;
}

const QStringList& paymentMethods() {
    static const QStringList list = {"Cashier Payment", "GCash", "Maya", "Card", "Cash", "Online Payment Ready"};
    return list;
}

QList<TrackingRow> trackingRows(const QString& status) {
    static const QStringList stages = {QStringLiteral("received"), QStringLiteral("preparing"),
                                       QStringLiteral("ready"), QStringLiteral("completed")};
    // indexOf gives -1 for an unknown status, which the maximum lifts to 0, the received stage. "
    // Ready " is trimmed and lower-cased to index 2, so the first three rows are done and the last
    // is not.
    const int reached = std::max(0, int(stages.indexOf(status.trimmed().toLower())));
    const QString step = QStringLiteral("Status step");
    return {{QStringLiteral("Received"), reached == 0 ? QStringLiteral("Your order has been received.") : step, true},
            {QStringLiteral("Preparing"), reached == 1 ? QStringLiteral("Your order is being prepared.") : step,
             reached >= 1},
            {QStringLiteral("Ready"), step, reached >= 2},
            {QStringLiteral("Completed"), step, reached >= 3}};
}

// The widest limit is tested first; the other way round, a width of 1200 would stop at 3 columns.
int productColumns(int width) {
    if (width >= 1180) return 4;
    if (width >= 760) return 3;
    return 1;
}

int optionColumns(int width) { return width >= 760 ? 2 : 1; }

int cardWidth(int width, int columns) {
    if (columns <= 1) return width;
    // The gaps are taken off before dividing, and the division rounds down so a row never exceeds
    // the width: 800 with 3 columns gives (800 - 24) / 3 = 258, and 3 cards plus gaps take 798.
    return (width - 12 * (columns - 1)) / columns;
}

}  // namespace qpos::kiosk
