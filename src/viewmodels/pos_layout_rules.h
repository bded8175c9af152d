#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/cart_item.h"
#include "models/product.h"

namespace qpos {

struct StoreSettings;

// The cashier screen's three arrangements, chosen by the window width (not
// the space a shell leaves around the screen).
enum class CashierLayoutMode { desktop, tablet, mobile };

// The rules of the cashier screen that do not need a widget: layout sizes,
// the catalogue's quick filters and counts, the order notes, the typed
// numbers and the texts of tiles, lines and the cart button.
namespace pos_rules {

// ---- layout
CashierLayoutMode layoutModeFor(int windowWidth);
// "CashierLayoutMode.desktop" and so on.
QString layoutModeText(CashierLayoutMode mode);
// The desktop cart column: 0.32 of the window width, held between 370 and 440.
int desktopCartPanelWidth(int windowWidth);

// The order band above the catalogue is narrow below 1060.
inline constexpr double kNarrowBandWidth = 1060;
bool isNarrowBand(double bandWidth);
// The search field of the open band: 0.34 of the band, held between 300 and
// 460; the whole band when narrow.
double orderBandSearchWidth(double bandWidth);
// (width - 8) / 2, the "half" width of narrow band fields.
double orderBandHalfWidth(double bandWidth);

// The product grid: how many columns, how big a tile, how far apart.
struct GridGeometry {
    int columns = 1;
    double tileWidth = 0;
    int tileHeight = 0;
    int spacing = 0;
    bool operator==(const GridGeometry&) const = default;
};
// Compact (phone) grids have a fixed column count; wide ones fit as many
// tiles as their largest tile width allows.
GridGeometry productGridGeometry(bool compact, double width);

// ---- catalogue
inline const QString kFilterAll = QStringLiteral("All");
inline const QString kFilterFavorites = QStringLiteral("Favorites");
inline const QString kFilterBestSellers = QStringLiteral("Best Sellers");
inline const QString kFilterRecent = QStringLiteral("Recent");
const QStringList& quickFilters();
// "Best Sellers" and an empty "Recent" keep at most this many products; the
// recent list never holds more ids.
inline constexpr int kQuickFilterCap = 12;
// The first catalogue limit of the screen.
inline constexpr int kStartItemLimit = 10;
// Typing into the product search filters the grid once the keys pause this
// long (or at Enter): a person's keys come further apart, so the grid still
// follows within a tenth of a second, while a scanner's thirteen digits, a
// few milliseconds apart, never filter or repaint the grid on their way.
inline constexpr int kSearchPauseMsecs = 50;

// The quick filter applied to the filtered catalogue. "Best Sellers" goes by
// stock, highest first (a product carries no sales count), ties by name in
// lower case; "Recent" follows the recent ids, newest first, or gives the
// first 12 products while none was added.
QList<Product> quickFilteredCatalog(const QList<Product>& products, const QString& filter,
                                    const QSet<QString>& favoriteIds, const QStringList& recentIds);
// The id moved to the front, without repeats, cut to 12.
QStringList rememberRecent(QStringList recentIds, const QString& productId);
// "Showing 10 of 25".
QString catalogCountLine(int shown, int total);
// "All" then the distinct trimmed category names of the products, sorted
// ignoring letter case.
QStringList categoryNames(const QList<Product>& products);

// A tile can be added: stock is not tracked or is above 0.
bool isAvailable(const Product& product);
// The quantity of all lines of the product, every variant counted.
double cartQuantityFor(const QList<CartItem>& cart, const QString& productId);
// The cart quantity of each product id that is in the cart.
QHash<QString, double> cartQuantities(const QList<CartItem>& cart);
// The index of the product's line that was added last, or -1.
int lastLineIndexFor(const QList<CartItem>& cart, const QString& productId);

// What a tile says about stock.
enum class StockState { inStock, lowStock, outOfStock };
StockState stockState(const Product& product);
QString stockStateText(StockState state);
// "Stock 12" for tracked products, else "No stock tracking".
QString tileStockLine(const Product& product);
// The category line of a tile: the name, or "Uncategorized" when it is empty.
QString tileCategoryLine(const Product& product);

// ---- order controls
// "Table: 5 | no onions": the table only while dine-in; either part may be empty.
QString orderNotes(const QString& orderType, const QString& tableText, const QString& noteText);
// A typed order or line discount: the number, blanks around it allowed; 0
// for anything else.
double typedDiscount(const QString& text);
// A typed delivery fee: none for blank or unreadable text.
std::optional<double> typedDeliveryFee(const QString& text);
// A typed quantity: the trimmed text read as a number, or none.
std::optional<double> typedQuantity(const QString& text);

// The switches of the order controls and the cart, from the store settings
// (none loaded: every one off) and the user's modules.
struct PosGates {
    bool restaurant = false;   // restaurant features: setting and module
    bool kitchen = false;      // restaurant, the kitchen display setting and module
    bool delivery = false;     // restaurant and the delivery module
    bool wholesale = false;    // the wholesale setting and module
    bool openBills = false;    // the open-bills visibility rule
    bool shortcuts = false;    // enable_keyboard_shortcuts
    bool promoEngine = false;  // the "promo_engine" module
    bool operator==(const PosGates&) const = default;
};
PosGates posGates(const StoreSettings* settings, const std::function<bool(const QString&)>& moduleOn,
                  const QString& role);
// The order type to fall back to when delivery is no longer allowed, or none.
std::optional<QString> orderTypeReset(const QString& orderType, const PosGates& gates);

// Whether this terminal is a client of a local host.
bool isHostClient(const StoreSettings* settings);
// A printer name, Bluetooth address or USB device is set.
bool isPrinterReady(const StoreSettings* settings);

// ---- cart
// "Qty 2" or, for a weighted product, "1.5 kg".
QString cartQuantityLabel(const CartItem& item);
// "0 items", "1 item", "3 items".
QString cartLineCountText(int lines);
// The cart line shown at a display position: newest first.
inline int cartIndexForDisplayRow(int row, int lines) { return lines - 1 - row; }
// The unit price line: "PHP 20.00 each".
QString unitPriceLine(double unitPrice);
// The wholesale note of a line, shown in wholesale mode only.
QString wholesaleLine(const Product& product);
// "Stock left: 4" or "No stock tracking".
QString stockLeftLine(const CartItem& item);
// A promotion entry: "Name (-PHP 50.00)".
QString promoEntryText(const QString& name, double discount);

// The texts of the quantity dialogs.
struct QuantityPrompt {
    QString title;
    QString fieldLabel;
    QString help;  // empty when there is none
    QString startText;
    bool decimals = false;
};
// The dialog of a tap or a long press on a tile.
QuantityPrompt addQuantityPrompt(const Product& product, bool withHelp);
// The dialog of a cart line's quantity button.
QuantityPrompt lineQuantityPrompt(const Product& product, double currentQuantity);

}  // namespace pos_rules
}  // namespace qpos
