#pragma once

#include <QList>
#include <QString>

namespace qpos {

// One entry of the self-service kiosk's menu, read from an active product.
struct KioskCatalogItem {
    QString id{};
    QString name{};
    QString category{};     // the trimmed category name, "Retail" when blank
    QString description{};  // SKU, unit and tracked stock, or "Available menu item."
    double price = 0;
    double stockQuantity = 0;
    bool tracksStock = false;
    bool operator==(const KioskCatalogItem&) const = default;
};

// One line of a kiosk order as the kiosk hands it over: stored as given (the
// caller computes the line total).
struct KioskOrderLineInput {
    QString productId{};
    QString productName{};
    QString categoryName{};
    int quantity = 1;
    double unitPrice = 0;
    double lineTotal = 0;
    QString notes{};
};

// A kiosk order to store: a request the customer pays at the counter. It is
// never a sale (no invoice number, payment, stock movement or kitchen ticket).
struct KioskOrderInput {
    QString customerName{};
    QString phone{};
    QString orderType = QStringLiteral("Dine In");
    QString tableNumber{};
    QString notes{};
    QString paymentMethod = QStringLiteral("Cashier Payment");
    QList<KioskOrderLineInput> lines{};
    double subtotal = 0;
    double total = 0;
};

}  // namespace qpos
