// The checkout's side of the electronics module: the units in stock of a
// product and the units of a stored sale marked sold.
#include "repositories/electronics_repository.h"

#include <QDateTime>
#include <QUuid>
#include <QVariantMap>
#include <optional>

#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "utils/app_error.h"
#include "utils/clock.h"

namespace qpos {

namespace {

const QString kTable = QStringLiteral("electronics_serial_items");

QString dateOnly(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Folds case and outer spaces as the SQL's lower(trim(status)) does, so a stored " Sold " counts
// as sold in both checks.
bool isSoldStatus(const QVariantMap& row) {
    return row.value(QStringLiteral("status")).toString().trimmed().toLower() == QLatin1String("sold");
}

}  // namespace

QList<ElectronicsSerialItem> ElectronicsRepository::availableSerialItemsForProduct(const QString& productId,
                                                                                   const QString& productName) {
    ensureSchema();
    const QString id = productId.trimmed();
    const QString name = productName.trimmed().toLower();
    // Conditions and their values are appended in pairs, so each ? meets its own argument. Joined
    // with OR, a unit that matches by id alone or by name alone is listed.
    QStringList match;
    QVariantList args;
    if (!id.isEmpty()) {
        match << QStringLiteral("product_id = ?");
        args << id;
    }
    if (!name.isEmpty()) {
        match << QStringLiteral("lower(product_name) = ?");
        args << name;
    }
    // With no condition the query would contain an empty "AND ()", which is not valid SQL.
    if (match.isEmpty()) return {};
    // Only the fixed condition text goes in through %1; the caller's values are bound. The 500 is
    // written out here, so a change to kAvailableLimit has to be repeated in this text.
    const auto rows = deps_.db.rawQuery(QStringLiteral("SELECT * FROM electronics_serial_items "
                                                       "WHERE lower(trim(status)) = 'in_stock' AND (%1) "
                                                       "ORDER BY serial_number ASC, imei_number ASC LIMIT 500")
                                            .arg(match.join(QStringLiteral(" OR "))),
                                        args);
    QList<ElectronicsSerialItem> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out << ElectronicsSerialItem::fromMap(row);
    return out;
}

bool ElectronicsRepository::isSold(const QString& serialNumber, const QString& imeiNumber) {
    ensureSchema();
    const QString serial = serialNumber.trimmed().toLower();
    const QString imei = imeiNumber.trimmed().toLower();
    if (serial.isEmpty() && imei.isEmpty()) return false;
    // Each value is bound twice: once to rule out a blank, once to compare. With serial "a1" and
    // no IMEI the second half is false, so rows that have no IMEI themselves don't match.
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT 1 FROM electronics_serial_items WHERE lower(trim(status)) = 'sold' AND "
                       "((? <> '' AND lower(trim(serial_number)) = ?) OR (? <> '' AND lower(trim(imei_number)) = ?)) "
                       "LIMIT 1"),
        {serial, serial, imei, imei});
    return !rows.isEmpty();
}

void ElectronicsRepository::markSerialsSold(const QString& customerId, const QList<ElectronicsSoldSerialInput>& inputs,
                                            const QString& soldAt, const QString& transactionId) {
    // A sale without serial inputs ends here, before any schema work or transaction.
    if (inputs.isEmpty()) return;
    ensureSchema();
    const Clock& clock = this->clock();
    QList<ElectronicsSerialItem> written;
    // The sold check runs on the same connection as the writes, so it sees units stored earlier in
    // this loop: a serial entered twice in one sale is refused at its second input. The throw
    // leaves the lambda and also skips the posts below.
    deps_.db.transaction([&] {
        for (const ElectronicsSoldSerialInput& in : inputs) {
            const QString serial = in.serialNumber.trimmed();
            const QString imei = in.imeiNumber.trimmed();
            // An input with neither number is skipped even when it names a picked unit.
            if (serial.isEmpty() && imei.isEmpty()) continue;
            const QString now = clock.now().toIso();

            std::optional<QVariantMap> unit;
            if (!in.serialItemId.trimmed().isEmpty()) {
                const auto rows =
                    deps_.db.query(kTable, {}, QStringLiteral("id = ?"), {in.serialItemId.trimmed()}, {}, 1);
                if (!rows.isEmpty()) unit = rows.first();
            } else {
                // The ORDER BY expression is 0 for an unsold unit and 1 for a sold one, so an
                // unsold match is picked first.
                const auto rows = deps_.db.rawQuery(
                    QStringLiteral("SELECT * FROM electronics_serial_items WHERE "
                                   "(? <> '' AND lower(serial_number) = ?) OR (? <> '' AND lower(imei_number) = ?) "
                                   "ORDER BY (lower(trim(status)) = 'sold') ASC LIMIT 1"),
                    {serial.toLower(), serial.toLower(), imei.toLower(), imei.toLower()});
                if (!rows.isEmpty()) unit = rows.first();
            }
            // The picked unit, or any other unit carrying the same serial or
            // IMEI, sold before: this sale would sell it a second time.
            if ((unit && isSoldStatus(*unit)) || isSold(serial, imei))
                throw AppError::state(QString::fromLatin1(kAlreadySold));

            // Unreadable sold-at text falls back to the clock for the warranty dates only; the
            // text itself is stored as given.
            QDateTime when = QDateTime::fromString(soldAt, Qt::ISODateWithMs);
            if (!when.isValid()) when = QDateTime::fromString(soldAt, Qt::ISODate);
            if (!when.isValid()) when = clock.nowDateTime();
            // Calendar days from the sale: sold 2024-01-15 with 30 days ends 2024-02-14. Zero or
            // fewer days give an empty end date.
            const QString warrantyEnd =
                in.warrantyDays > 0 ? dateOnly(when.addDays(in.warrantyDays).date()) : QString();

            ElectronicsSerialItem sold;
            // Starting from the stored row keeps what the sale doesn't set, such as created_at,
            // because the upsert below writes the whole record.
            if (unit) {
                sold = ElectronicsSerialItem::fromMap(*unit);
            } else {
                sold.id = newId();
                sold.productId = in.productId;
                sold.productName = in.productName;
                sold.serialNumber = serial;
                sold.imeiNumber = imei;
                sold.modelNumber = in.modelNumber;
                sold.cost = in.cost;
                sold.sellingPrice = in.sellingPrice;
                sold.createdAt = now;
            }
            // A blank input leaves the field as it is, so a sparse checkout line can't erase
            // stored details.
            auto keepOr = [](QString& field, const QString& value) {
                if (!value.trimmed().isEmpty()) field = value.trimmed();
            };
            keepOr(sold.productId, in.productId);
            keepOr(sold.productName, in.productName);
            keepOr(sold.serialNumber, serial);
            keepOr(sold.imeiNumber, imei);
            keepOr(sold.modelNumber, in.modelNumber);
            // Zero or less counts as not given and keeps the stored amount.
            if (in.cost > 0) sold.cost = in.cost;
            if (in.sellingPrice > 0) sold.sellingPrice = in.sellingPrice;
            // Unlike the fields above, customer and warranty are overwritten even when blank, so
            // nothing from before the sale remains in them.
            sold.customerId = customerId.trimmed().isEmpty() ? QString() : customerId;
            sold.status = QStringLiteral("sold");
            sold.warrantyStartDate = dateOnly(when.date());
            sold.warrantyEndDate = warrantyEnd;
            sold.warrantyType = in.warrantyType;
            sold.soldTransactionId = transactionId;
            sold.soldAt = soldAt;
            // Set before the upsert, so the row counts as unsent until a post is accepted.
            sold.syncStatus = QStringLiteral("pending");
            if (sold.createdAt.trimmed().isEmpty()) sold.createdAt = now;
            sold.updatedAt = now;
            upsert(kTable, electronics_columns::serialItems(), sold.toMap());
            // Collected here and posted only once the transaction has returned, so a refused sale
            // sends nothing.
            written << sold;
        }
    });
    // After the commit, and never waited for: the sale is stored already; a
    // unit the backend does not take now goes with the next load's push.
    for (const ElectronicsSerialItem& unit : written)
        post(kSerialItemsPath, orderedJsonText(unit.toBackendMap(), electronics_columns::serialItems()), kTable,
             unit.id, unit.updatedAt);
}

}  // namespace qpos
