#include "repositories/electronics_serial_repository.h"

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

ElectronicsSerialItem itemOf(const QVariantMap& row) {
    return {row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("serial_number")).toString(),
            row.value(QStringLiteral("imei_number")).toString(), row.value(QStringLiteral("status")).toString()};
}

QString dateOnly(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

bool isSoldStatus(const QVariantMap& row) {
    return row.value(QStringLiteral("status")).toString().trimmed().toLower() == QLatin1String("sold");
}

}  // namespace

ElectronicsSerialRepository::ElectronicsSerialRepository(Dependencies deps) : deps_(std::move(deps)) {}

void ElectronicsSerialRepository::ensureSchema() {
    if (schemaReady_) return;
    schema::ensureElectronicsSerialSchema(deps_.db.instance());
    schemaReady_ = true;
}

QString ElectronicsSerialRepository::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QList<ElectronicsSerialItem> ElectronicsSerialRepository::availableSerialItemsForProduct(const QString& productId,
                                                                                         const QString& productName) {
    ensureSchema();
    const QString id = productId.trimmed();
    const QString name = productName.trimmed().toLower();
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
    if (match.isEmpty()) return {};
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT id, serial_number, imei_number, status FROM electronics_serial_items "
                                         "WHERE lower(trim(status)) = 'in_stock' AND (%1) "
                                         "ORDER BY serial_number ASC, imei_number ASC LIMIT 500")
                              .arg(match.join(QStringLiteral(" OR "))),
                          args);
    QList<ElectronicsSerialItem> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out << itemOf(row);
    return out;
}

bool ElectronicsSerialRepository::isSold(const QString& serialNumber, const QString& imeiNumber) {
    ensureSchema();
    const QString serial = serialNumber.trimmed().toLower();
    const QString imei = imeiNumber.trimmed().toLower();
    if (serial.isEmpty() && imei.isEmpty()) return false;
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT 1 FROM electronics_serial_items WHERE lower(trim(status)) = 'sold' AND "
                       "((? <> '' AND lower(trim(serial_number)) = ?) OR (? <> '' AND lower(trim(imei_number)) = ?)) "
                       "LIMIT 1"),
        {serial, serial, imei, imei});
    return !rows.isEmpty();
}

void ElectronicsSerialRepository::markSerialsSold(const QString& customerId,
                                                  const QList<ElectronicsSoldSerialInput>& inputs,
                                                  const QString& soldAt, const QString& transactionId) {
    if (inputs.isEmpty()) return;
    ensureSchema();
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    deps_.db.transaction([&] {
        for (const ElectronicsSoldSerialInput& in : inputs) {
            const QString serial = in.serialNumber.trimmed();
            const QString imei = in.imeiNumber.trimmed();
            if (serial.isEmpty() && imei.isEmpty()) continue;
            const QString now = clock.now().toIso();

            std::optional<QVariantMap> unit;
            if (!in.serialItemId.trimmed().isEmpty()) {
                const auto rows =
                    deps_.db.query(kTable, {}, QStringLiteral("id = ?"), {in.serialItemId.trimmed()}, {}, 1);
                if (!rows.isEmpty()) unit = rows.first();
            } else {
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

            QDateTime when = QDateTime::fromString(soldAt, Qt::ISODateWithMs);
            if (!when.isValid()) when = QDateTime::fromString(soldAt, Qt::ISODate);
            if (!when.isValid()) when = clock.nowDateTime();
            const QString warrantyEnd =
                in.warrantyDays > 0 ? dateOnly(when.addDays(in.warrantyDays).date()) : QString();

            QVariantMap row = unit.value_or(QVariantMap{
                {QStringLiteral("id"), newId()},
                {QStringLiteral("branch_id"), QVariant()},
                {QStringLiteral("supplier_name"), QString()},
                {QStringLiteral("product_id"), in.productId},
                {QStringLiteral("product_name"), in.productName},
                {QStringLiteral("serial_number"), serial},
                {QStringLiteral("imei_number"), imei},
                {QStringLiteral("model_number"), in.modelNumber},
                {QStringLiteral("cost"), in.cost},
                {QStringLiteral("selling_price"), in.sellingPrice},
                {QStringLiteral("created_at"), now},
            });
            auto keepOr = [&](const char* column, const QString& value) {
                if (!value.trimmed().isEmpty()) row.insert(QString::fromLatin1(column), value.trimmed());
            };
            keepOr("product_id", in.productId);
            keepOr("product_name", in.productName);
            keepOr("serial_number", serial);
            keepOr("imei_number", imei);
            keepOr("model_number", in.modelNumber);
            if (in.cost > 0) row.insert(QStringLiteral("cost"), in.cost);
            if (in.sellingPrice > 0) row.insert(QStringLiteral("selling_price"), in.sellingPrice);
            row.insert(QStringLiteral("customer_id"),
                       customerId.trimmed().isEmpty() ? QVariant() : QVariant(customerId));
            row.insert(QStringLiteral("status"), QStringLiteral("sold"));
            row.insert(QStringLiteral("warranty_start_date"), dateOnly(when.date()));
            row.insert(QStringLiteral("warranty_end_date"), warrantyEnd);
            row.insert(QStringLiteral("warranty_type"), in.warrantyType);
            row.insert(QStringLiteral("sold_transaction_id"), transactionId);
            row.insert(QStringLiteral("sold_at"), soldAt);
            row.insert(QStringLiteral("sync_status"), QStringLiteral("pending"));
            if (row.value(QStringLiteral("created_at")).toString().trimmed().isEmpty())
                row.insert(QStringLiteral("created_at"), now);
            row.insert(QStringLiteral("updated_at"), now);
            // The table's only key is its id: replacing writes this unit's row.
            deps_.db.insert(kTable, row, AppDatabase::Conflict::Replace);
        }
    });
}

}  // namespace qpos
