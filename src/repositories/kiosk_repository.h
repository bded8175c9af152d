#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "models/kiosk_order.h"

namespace qpos {

class AppDatabase;
class Clock;
struct Product;

// The self-service kiosk's data: its menu (the catalogue's active products)
// and the orders customers place, kept in kiosk_orders and kiosk_order_items
// on this terminal only. Nothing else reads or changes those two tables: a
// kiosk order is paid at the counter and never becomes a sale, moves stock,
// prints a kitchen ticket or goes to the local host or the backend.
class KioskRepository {
public:
    struct Dependencies {
        AppDatabase& db;
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
    };
    explicit KioskRepository(Dependencies deps);

    static const QString& emptyOrderMessage();  // "Cannot place an empty kiosk order."

    // The active products (is_active exactly 1: a NULL flag is not listed),
    // ordered by category name then name in the database's byte order.
    // Out-of-stock products are listed. A failed read propagates.
    QList<KioskCatalogItem> getCatalogItems();

    // Stores the order and its lines in one transaction and returns its
    // number, "K-" + the local date as yyMMdd + "-" + the day's sequence
    // padded to four digits ("K-241215-0001"). The number is counted inside
    // the transaction (the write lock is held from its start, so no other
    // writer can take the same number); a number already stored is skipped
    // for the next one. The customer texts are trimmed, the order type,
    // payment method, totals and lines stored as given; "Cashier Payment"
    // is "pending_counter_payment", any other method "pending"; the status is
    // "received". Both inserts are plain: any failure rolls back the order
    // with all its lines and propagates. An empty order is refused with
    // emptyOrderMessage() (a state error) before anything is written.
    QString createOrder(const KioskOrderInput& order);

    // The menu text of a product: "SKU A-1 • Unit: pc • Stock 12", the parts
    // that apply, or "Available menu item.".
    static QString descriptionFor(const Product& product);
    // "K-241215-0001" for the 1st order of 15 Dec 2024.
    static QString orderNumber(const QDate& day, int sequence);

private:
    QString nextOrderNumber(const QDateTime& now);
    QString newId() const;

    Dependencies deps_;
};

}  // namespace qpos
