#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <climits>
#include <optional>

#include "models/kiosk_order.h"
#include "utils/app_theme.h"

// The rules of the self-service kiosk screen, free of widgets: the menu's
// products and categories, the cart, the texts and the layout choices.
namespace qpos::kiosk {

inline const QString kStepHome = QStringLiteral("home");
inline const QString kStepMenu = QStringLiteral("menu");
inline const QString kStepCart = QStringLiteral("cart");
inline const QString kStepConfirm = QStringLiteral("confirm");
inline const QString kStepTracking = QStringLiteral("tracking");
inline const QString kTableQr = QStringLiteral("Table QR");
inline const QString kPlaceFailedMessage = QStringLiteral("Unable to place kiosk order. Please try again.");
inline constexpr int kPlaceFailedMsecs = 4000;

// One product on the menu. `icon` is a glyph name of the icon font.
struct Product {
    QString id{};
    QString name{};
    QString category{};
    QString description{};
    double price = 0;
    const char* icon = "shopping";
    // The product's stock tracking and its stock on hand: a tracked product is
    // sold only as far as its whole units on hand go.
    bool tracksStock = false;
    double stock = 0;
    bool operator==(const Product& o) const {
        return id == o.id && name == o.name && category == o.category && description == o.description &&
               price == o.price && QByteArrayView(icon) == QByteArrayView(o.icon) && tracksStock == o.tracksStock &&
               stock == o.stock;
    }
};

struct Category {
    QString name{};
    const char* icon = "shopping";
    StatusTone tone = StatusTone::primary;
};

// A cart line: a product and a whole quantity of at least 1.
struct CartLine {
    Product product{};
    int quantity = 1;
};

// The icon and tone of a category name: the first keyword its lower-cased
// name contains ("coffee" info, "tea" pending, "food" and "meal" ready,
// "dessert" error, "laundry" primary), else a shopping bag in the primary
// tone. "Steaks" contains "tea".
struct CategoryLook {
    const char* icon;
    StatusTone tone;
};
CategoryLook categoryLook(const QString& name);

// A menu product from a catalogue entry, with its category's icon.
Product fromCatalogItem(const KioskCatalogItem& item);
// The six demo products shown when the store has no active product.
const QList<Product>& demoMenu();
inline const QString kDemoDescription = QStringLiteral("Demo item. Add real products to show live kiosk menu.");

// The distinct trimmed non-empty categories, sorted by character code.
QList<Category> buildCategories(const QList<Product>& products);
// The first category's name, "Retail" when there is none.
QString firstCategory(const QList<Category>& categories);

// "PHP 1234.50": two decimals, no grouping, rounded to the centavo.
QString money(double amount);

// How many more units of the product the cart may take: the whole units on
// hand less those already in the cart for a stock-tracked product (never
// below 0), no limit (INT_MAX) for an untracked one.
int addableQuantity(const Product& product, const QList<CartLine>& cart);
// A stock-tracked product with no whole unit on hand.
bool outOfStock(const Product& product);
inline const QString kOutOfStock = QStringLiteral("Out of stock");

// Adds the quantity to the line of the same product id, or appends a new
// line. Two products that share a name stay two lines with their own prices.
// A stock-tracked product is added only up to its units on hand.
QList<CartLine> addToCart(QList<CartLine> cart, const Product& product, int quantity = 1);
// Changes the line at `index` by `delta`; a quantity that reaches 0 removes
// the line, a rise stops at the units on hand of a stock-tracked product. An
// index out of range changes nothing.
QList<CartLine> changeQuantity(QList<CartLine> cart, int index, int delta);
int cartCount(const QList<CartLine>& cart);  // the sum of the quantities
// Price × quantity summed in whole centavos.
double subtotal(const QList<CartLine>& cart);
double lineTotal(const CartLine& line);

// The order's lines in cart order, with empty notes.
QList<KioskOrderLineInput> orderLines(const QList<CartLine>& cart);

// Texts.
QString menuSubtitle(const QString& orderType);                  // "Table QR menu preview" / "Choose your items"
QString cartSubtitle(int lineCount);                             // "1 item types"
QString shownOrderNumber(const std::optional<QString>& number);  // "KIOSK001" without one
QString detailsAddLabel(double price, int quantity);             // "Add PHP 258.00"
bool showsTableField(const QString& orderType);                  // "Dine In" and "Table QR" only

struct OrderOption {
    QString title;
    QString subtitle;
    const char* icon;
    QString orderType;
};
const QList<OrderOption>& orderOptions();
const QStringList& languages();       // "English", "Filipino", "Bisaya"
const QStringList& paymentMethods();  // "Cashier Payment" … "Online Payment Ready"

struct TrackingRow {
    QString title;
    QString subtitle;
    bool done;
};
// "Received", "Preparing", "Ready", "Completed": done only up to the stage
// the order has reached (its stored status; a status that is none of the
// stages, such as a new order's "received", counts as received), so an
// order nobody has started is not shown as being prepared.
QList<TrackingRow> trackingRows(const QString& status = QStringLiteral("received"));

// Layout: product grid columns by available width (4 from 1180, 3 from 760,
// else 1; never 2), order option cards per row (2 from 760), and a card's
// width for a row of `columns` with 12 between cards.
int productColumns(int width);
int optionColumns(int width);
int cardWidth(int width, int columns);

}  // namespace qpos::kiosk
