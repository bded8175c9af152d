#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <initializer_list>
#include <optional>

namespace qpos {

class ApiService;
class SessionService;

// The store snapshot: the backend's full copy of what the terminals of one
// store share (catalogue, branches and terminals, module stock balances,
// shifts, customers, users, recent sales, the settings row, payment methods,
// delivery partners and the business-module switches). The same request and
// the same readers serve the sync cycle's import and the import at account
// connection.
//
// Readers never fail on what the backend sends: a table that is not an array
// reads as empty, elements that are not objects are dropped, a field of the
// wrong type takes its default.
namespace snapshot {

// The value rules every field read goes through.
// The value as text, unchanged; `fallback` when absent or null. Whole numbers
// read as their digits ("7"), other numbers in their shortest form.
QString text(const QVariant& value, const QString& fallback = {});
// The value's text unless it is absent, null, blank or (trimmed, any case)
// the text "null", which give `fallback`. A kept text keeps its blanks.
QString clean(const QVariant& value, const QString& fallback = {});
// The trimmed text of the first key whose value, as text and trimmed, is
// neither empty nor "null" (any case); `fallback` when none is.
QString firstOf(const QVariantMap& row, std::initializer_list<const char*> keys, const QString& fallback = {});
// The value of the first key that is present and not null ("a, else b").
QVariant either(const QVariantMap& row, std::initializer_list<const char*> keys);
// A number as a double; a text parsed as a decimal (0 when it does not
// parse); anything else 0.
double number(const QVariant& value);
// An integer as is, another number truncated toward zero, a text parsed as
// an integer; `fallback` for anything else.
qint64 integer(const QVariant& value, qint64 fallback);
// 1 for true, a non-zero number and the texts "1" and "true" (trimmed, any
// case); 0 for everything else ("yes" and "on" included). `whenAbsent` is
// used only when the value is absent or null.
int flag(const QVariant& value, int whenAbsent = 0);

// The row's id: the first of "id", "uuid", "global_id". None when the row
// has no usable id: such rows are left out (with a debug line), never stored
// under a new random id at every import.
std::optional<QString> rowId(const QVariantMap& row);

// The first name seen for each id of a "categories" or "brands" table.
QHash<QString, QString> namesById(const QList<QVariantMap>& rows);

// Rows of the local tables, built from snapshot rows; `now` stands in for
// missing times. None for a row the import does not use.
std::optional<QVariantMap> branchRow(const QVariantMap& row, const QString& now);
// `stored` is the terminal row already held under that id (empty when none):
// what only this device knows is kept from it.
std::optional<QVariantMap> terminalRow(const QVariantMap& row, const QVariantMap& stored, const QString& now);
std::optional<QVariantMap> moduleBalanceRow(const QVariantMap& row, const QString& now);
std::optional<QVariantMap> cashierShiftRow(const QVariantMap& row, const QString& now);
// A category or brand: id and name.
std::optional<QVariantMap> namedRow(const QVariantMap& row);
std::optional<QVariantMap> assignmentRow(const QVariantMap& row, const QString& now);
std::optional<QVariantMap> customerRow(const QVariantMap& row, const QString& now);

// How the two imports differ when reading a product.
struct ProductRules {
    // "track_stock_quantity" and "is_active" when absent.
    int activeWhenAbsent = 1;
    // Only a clean "image_url" gives the image (else "image_url", "image_path",
    // "image_reference" as text).
    bool imageUrlOnly = false;
};
// The product's id as its variant rows name it ("product_id", "product_uuid",
// "product_global_id").
QString variantProductId(const QVariantMap& variant);
// A `products` row from a snapshot product and its variant rows (in snapshot
// order); the category and brand names come from the row, else from the
// snapshot's tables.
std::optional<QVariantMap> productRow(const QVariantMap& row, const QList<QVariantMap>& variants,
                                      const QHash<QString, QString>& categoryNames,
                                      const QHash<QString, QString>& brandNames, const ProductRules& rules = {});

}  // namespace snapshot

// The tables of one snapshot, each a list of its object rows.
struct StoreSnapshot {
    QList<QVariantMap> categories;
    QList<QVariantMap> brands;
    QList<QVariantMap> products;
    QList<QVariantMap> productVariants;
    QList<QVariantMap> productBranchAssignments;
    QList<QVariantMap> branches;
    QList<QVariantMap> terminals;
    QList<QVariantMap> moduleBalances;
    QList<QVariantMap> cashierShifts;
    QList<QVariantMap> customers;
    // "users", else "pos_users", else "cashiers".
    QList<QVariantMap> users;
    QList<QVariantMap> transactions;
    // "store_settings", else "settings" (an array; an object is ignored).
    QList<QVariantMap> settingsRows;
    QList<QVariantMap> paymentMethods;
    QList<QVariantMap> deliveryPartners;
    // Module key to flag; empty unless it is an object.
    QVariantMap modules;

    bool hasSettingsRow() const { return !settingsRows.isEmpty(); }

    // The tables of an unwrapped snapshot.
    static StoreSnapshot fromTables(const QVariantMap& tables);
    // The table map inside a backend answer: "data" when it is an object;
    // then only "changes" when that is an object; then each entry of a
    // "tables" object that the top level does not already hold.
    static QVariantMap unwrap(const QJsonObject& answer);
    // The object elements of a table value; anything but an array gives none.
    static QList<QVariantMap> tableRows(const QVariant& value);
};

// The request for the store snapshot: POST "api/sync/full" with this device's
// identity, and GET "api/sync/bootstrap" when the backend has no such route
// (404, 405) or is unavailable (5xx). A refusal such as 401 is passed on as
// it is, with no second request.
class StoreSnapshotClient {
public:
    StoreSnapshotClient(ApiService& api, SessionService& session);

    static constexpr const char* kFullPath = "api/sync/full";
    static constexpr const char* kBootstrapPath = "api/sync/bootstrap";
    // The client kind every terminal sends as "app_version".
    static constexpr const char* kClientKind = "quorvel-pos-desktop";

    // "tenant_id" and "store_id" when stored and not blank (sent as stored),
    // then "device_id" and "app_version", in that order.
    QByteArray requestBody() const;
    // The backend's answer object, or the failure of the last request.
    QFuture<QJsonObject> pull(const QString& endpoint, const QString& bearerToken) const;
    // pull, unwrapped and read into tables.
    QFuture<StoreSnapshot> pullSnapshot(const QString& endpoint, const QString& bearerToken) const;

    // Whether a failed full request is tried again as the bootstrap GET.
    static bool fallsBackToBootstrap(const std::exception& failure);

private:
    ApiService& api_;
    SessionService& session_;
};

}  // namespace qpos
