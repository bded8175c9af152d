/*
 * Tests how electronics records take two forms: rows for local storage and JSON objects for the
 * backend. fromMap accepts loose values and fills in defaults, toMap writes flags as 0 or 1, and
 * toBackendMap writes real booleans and leaves local columns out. The same field can therefore
 * differ between the two outputs, and a change to one needs a look at the other.
 */
#include "models/electronics_records.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonValue>
#include <nlohmann/json.hpp>

using namespace qpos;

namespace {
// Uses ordered_json because it keeps members in the order of the text; a QJsonObject would return
// them sorted by key and hide a wrong order.
QStringList electronicsMemberOrder(const QByteArray& json) {
    QStringList keys;
    const auto doc = nlohmann::ordered_json::parse(json.toStdString());
    for (auto it = doc.begin(); it != doc.end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}
}  // namespace

TEST(ElectronicsRecords, TemplateFlagsReadLeniently) {
    struct Case {
        QVariant stored;
        bool shows;
    };
    // Null, empty text and the text "null" all count as missing, and a missing flag is true. A
    // word that is not recognised, such as maybe, is false.
    const Case cases[] = {
        {QVariant(), true},
        {QVariant::fromValue(nullptr), true},
        {QString(""), true},
        {QString("null"), true},
        {QString("Yes"), true},
        {QString(" enabled "), true},
        {1, true},
        {true, true},
        {0, false},
        {QString("0"), false},
        {QString("no"), false},
        {QString("off"), false},
        {QString("maybe"), false},
        {false, false},
    };
    for (const Case& c : cases) {
        const auto t = ElectronicsPrintTemplate::fromMap({{"show_qr", c.stored}, {"is_active", c.stored}});
        EXPECT_EQ(t.showQr, c.shows) << c.stored.toString().toStdString();
        EXPECT_EQ(t.isActive, c.shows) << c.stored.toString().toStdString();
    }
    // is_active keeps its default of true, so the two flags show both values in each output form.
    ElectronicsPrintTemplate hidden;
    hidden.showQr = false;
    EXPECT_EQ(hidden.toMap().value("show_qr"), QVariant(0));
    EXPECT_EQ(hidden.toMap().value("is_active"), QVariant(1));
    EXPECT_EQ(hidden.toBackendMap().value("show_qr"), QJsonValue(false));
    EXPECT_EQ(hidden.toBackendMap().value("is_active"), QJsonValue(true));
}

TEST(ElectronicsRecords, AmountsReadAsNumbersOrDecimalText) {
    struct Case {
        QVariant stored;
        double amount;
    };
    // The text must be a number in full once trimmed: a decimal comma or trailing letters give 0,
    // not the 12 that a partial parse would.
    const Case cases[] = {
        {QString(" 12.50 "), 12.5},
        {QString("12,5"), 0},
        {QString("12abc"), 0},
        {QVariant(), 0},
        {QString("null"), 0},
        {7, 7},
        {2.25, 2.25},
        {QString("-3"), -3},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ElectronicsRepairJob::fromMap({{"labor_fee", c.stored}}).laborFee, c.amount)
            << c.stored.toString().toStdString();
}

TEST(ElectronicsRecords, MissingTextsTakeTheirDefaults) {
    // One row mixes null, empty and "null" texts and serves several record types, so a shared
    // column such as status shows each type's own default.
    const QVariantMap nulls{{"status", "null"},       {"warranty_status", QVariant()}, {"condition_grade", ""},
                            {"paper_size", "null"},   {"sync_status", QVariant()},     {"product_name", " "},
                            {"customer_name", "null"}};
    EXPECT_EQ(ElectronicsSerialItem::fromMap(nulls).status, "in_stock");
    EXPECT_EQ(ElectronicsWarrantyClaim::fromMap(nulls).status, "received");
    EXPECT_EQ(ElectronicsWarrantyClaim::fromMap(nulls).warrantyStatus, "checking");
    EXPECT_EQ(ElectronicsRepairJob::fromMap(nulls).status, "received");
    EXPECT_EQ(ElectronicsTradeIn::fromMap(nulls).status, "received");
    EXPECT_EQ(ElectronicsTradeIn::fromMap(nulls).conditionGrade, "good");
    EXPECT_EQ(ElectronicsPrintTemplate::fromMap(nulls).paperSize, "A4");
    // A backend object without sync_status came from the backend.
    EXPECT_EQ(ElectronicsSerialItem::fromMap(nulls).syncStatus, "synced");
    EXPECT_EQ(ElectronicsPrintTemplate::fromMap({}).syncStatus, "synced");
    // Texts are kept as they are, spaces included; "null" is no name.
    EXPECT_EQ(ElectronicsSerialItem::fromMap(nulls).productName, " ");
    EXPECT_EQ(ElectronicsTradeIn::fromMap(nulls).customerName, "");
    EXPECT_EQ(ElectronicsSerialItem::fromMap({{"status", " In_Stock "}}).status, " In_Stock ");
}

TEST(ElectronicsRecords, EmptyReferencesAndDatesGoAsNull) {
    ElectronicsSerialItem unit;
    unit.id = "u1";
    unit.branchId = "";
    unit.customerId = " ";
    unit.soldAt = "";
    unit.serialNumber = "SN-1";
    unit.cost = 100;
    const QJsonObject backend = unit.toBackendMap();
    EXPECT_TRUE(backend.value("branch_id").isNull());
    EXPECT_TRUE(backend.value("sold_at").isNull());
    EXPECT_EQ(backend.value("customer_id"), QJsonValue(" ")) << "only the empty text becomes null";
    EXPECT_EQ(backend.value("cost"), QJsonValue(100.0));
    for (const char* local : {"sync_status", "created_at", "updated_at"}) EXPECT_FALSE(backend.contains(local));

    const QVariantMap row = unit.toMap();
    EXPECT_TRUE(row.value("branch_id").isNull()) << "a nullable column stores NULL";
    EXPECT_EQ(row.value("sold_at"), QVariant(QString())) << "a NOT NULL column stores the empty text";
    // A record built in code starts as pending, while one read without sync_status counts as
    // synced.
    EXPECT_EQ(row.value("sync_status").toString(), "pending");

    // Every record's backend object lists its columns in table order.
    const QStringList order = electronicsMemberOrder(orderedJsonText(backend, electronics_columns::serialItems()));
    // The expected order stops three columns short of the full list, matching the three local
    // columns that are not sent.
    EXPECT_EQ(order, electronics_columns::serialItems().mid(0, electronics_columns::serialItems().size() - 3));
}
