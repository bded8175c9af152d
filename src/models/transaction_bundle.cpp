/*
 * Packs a sale, its lines and its payment into one nested map, and unpacks the several shapes
 * peers send. Reading tries the main key first, then the alternative, and passes over values of
 * the wrong type.
 */
#include "models/transaction_bundle.h"

#include "utils/lenient.h"

namespace qpos {

namespace {

inline QString k(const char* key) { return QString::fromLatin1(key); }

bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; }
bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList; }

}  // namespace

QVariantMap TransactionBundle::toMap() const {
    QVariantList lines;
    lines.reserve(items.size());
    for (const TransactionItem& item : items) lines << item.toMap();
    return {{k("transaction"), transaction.toMap()},
            {k("items"), lines},
            {k("payment"), payment ? QVariant(payment->toMap()) : QVariant()}};
}

TransactionBundle TransactionBundle::fromMap(const QVariantMap& map, const Clock* clock) {
    TransactionBundle bundle;

    QVariant lines = map.value(k("items"));
    if (isMissing(lines)) lines = map.value(k("transaction_items"));
    if (isList(lines)) {
        // Elements that are not maps are dropped, so the bundle can hold fewer lines than the
        // list.
        for (const QVariant& element : lines.toList())
            if (isMap(element)) bundle.items << TransactionItem::fromMap(element.toMap());
    }

    QVariant sale = map.value(k("transaction"));
    // A flat sale has no "transaction" key. If the key holds something other than a map, an empty
    // map is read instead.
    if (isMissing(sale)) sale = map;
    bundle.transaction = PosTransaction::fromMap(isMap(sale) ? sale.toMap() : QVariantMap{}, clock);

    QVariant payment = map.value(k("payment"));
    if (isMissing(payment)) {
        const QVariant payments = map.value(k("payments"));
        if (isList(payments)) {
            const QVariantList list = payments.toList();
            // Only the first payment is kept; later ones are ignored.
            if (!list.isEmpty()) payment = list.first();
        }
    }
    if (isMap(payment)) bundle.payment = Payment::fromMap(payment.toMap(), clock);
    return bundle;
}

}  // namespace qpos
