/*
 * Brings a store snapshot from the backend into the local database when a terminal connects. The
 * import first makes sure the schema is in place, then downloads the snapshot with the given token
 * and applies it in a continuation. Branches, terminals, stock balances, the catalogue, customers,
 * sales and settings are written in one transaction; users follow after it. Most rows go through
 * one upsert helper that keeps local columns the snapshot does not carry. The settings row is
 * instead rebuilt from the snapshot's values, the stored ones and fixed defaults, and then
 * replaces the stored row.
 */
#include "services/connection_snapshot_import.h"

#include <QDebug>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>

#include "local_db/app_database.h"
#include "models/restaurant_dependants.h"
#include "models/store_settings.h"
#include "models/transaction_bundle.h"
#include "repositories/settings_repository.h"
#include "repositories/transaction_repository.h"
#include "services/backend_login_service.h"
#include "services/backend_user_sync.h"
#include "services/session_service.h"
#include "services/sync/remote_settings_merge.h"
#include "services/sync/store_snapshot.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"

namespace qpos {

namespace S = snapshot;

namespace {

const QString kSettings = QStringLiteral("settings");

// A missing key and a null count the same, while an empty text or a zero counts as present.
bool present(const QVariantMap& m, const QString& key) {
    const auto it = m.constFind(key);
    return it != m.constEnd() && it->isValid() && !it->isNull();
}

// R's value, else L's (a value counts when present and not null).
QVariant rElseL(const QVariantMap& R, const QVariantMap& L, const QString& key) {
    // An empty text in R therefore still wins over a filled one in L. When neither map has the key
    // the result is an invalid variant, which callers turn into their own default.
    if (present(R, key)) return R.value(key);
    return L.value(key);
}

// The business-module rule of this import: a module the snapshot switches
// off stays off, kitchen and order display also when restaurant features
// are off; else the snapshot's settings flag, else the stored one, else off.
int moduleFlag(const QVariantMap& modules, const QString& module, const QVariantMap& R, const QVariantMap& L,
               const QString& key) {
    static const QStringList restaurantOnly{QStringLiteral("kitchen_display"), QStringLiteral("order_display"),
                                            QStringLiteral("open_bills"), QStringLiteral("pay_later"),
                                            QStringLiteral("delivery")};
    // Only an explicit zero for restaurant_features switches these modules off. When the snapshot
    // says nothing about it, the decision falls to the checks below.
    if (restaurantOnly.contains(module) && modules.contains(QStringLiteral("restaurant_features")) &&
        S::flag(modules.value(QStringLiteral("restaurant_features"))) == 0)
        return 0;
    // The snapshot's module list can veto but not switch on. With coffee_shop at 1 there, no
    // enable_coffee_shop in R and 0 in L, the result is 0.
    if (modules.contains(module) && S::flag(modules.value(module)) == 0) return 0;
    if (present(R, key)) return S::flag(R.value(key));
    if (present(L, key)) return S::flag(L.value(key));
    return 0;
}

// Writes a row by id, keeping the stored row's other columns; a stored row
// of another id that holds one of `uniqueKeys` (a set of columns) is replaced.
void upsert(AppDatabase& db, const QString& table, const QStringList& columns, QVariantMap row,
            const QList<QStringList>& uniqueKeys = {}) {
    // Keys that are not columns of the table are dropped, since naming them in the INSERT would
    // make the statement fail.
    QVariantMap kept;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (columns.contains(it.key())) kept.insert(it.key(), it.value());
    // Leaving before the deletes below means that a row without an id changes nothing.
    if (!kept.contains(QStringLiteral("id"))) return;
    const QString id = kept.value(QStringLiteral("id")).toString();
    // ON CONFLICT(id) settles a clash on the id only; a clash on another unique key would fail the
    // insert. So the rival goes first: if branch A is stored with code MAIN and branch B arrives
    // with code MAIN, A is deleted and B then inserted.
    for (const QStringList& key : uniqueKeys) {
        QStringList where;
        QVariantList args;
        bool complete = true;
        for (const QString& c : key) {
            // A key is used only when the row has each of its columns; a partial match could
            // delete unrelated rows. A null value deletes nothing, since = NULL is not true in
            // SQL.
            if (!kept.contains(c)) complete = false;
            where << SqlRunner::quoteIdentifier(c) + QStringLiteral(" = ?");
            args << kept.value(c);
        }
        if (!complete) continue;
        // The id is bound last because its placeholder ends the statement. It spares the row's own
        // stored copy, which the upsert then updates in place.
        args << id;
        db.execute(QStringLiteral("DELETE FROM %1 WHERE %2 AND id <> ?")
                       .arg(SqlRunner::quoteIdentifier(table), where.join(QStringLiteral(" AND "))),
                   bindableList(args));
    }
    QStringList cols, marks, updates;
    QVariantList args;
    // Names, marks and arguments grow together in one pass, which keeps each value under its own
    // column.
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const QString q = SqlRunner::quoteIdentifier(it.key());
        cols << q;
        marks << QStringLiteral("?");
        // Only the columns that arrived are set from the new row, so the others keep what is
        // stored.
        if (it.key() != QLatin1String("id")) updates << QStringLiteral("%1 = excluded.%1").arg(q);
        args << it.value();
    }
    // A row with nothing but an id has no column to set, and an empty SET list would be a syntax
    // error.
    const QString conflict = updates.isEmpty() ? QStringLiteral("DO NOTHING")
                                               : QStringLiteral("DO UPDATE SET ") + updates.join(QStringLiteral(", "));
    // SQLite accepts ON CONFLICT(id) only where id is a primary key or has a unique index, so a
    // table passed here needs one.
    db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(id) %4")
                   .arg(SqlRunner::quoteIdentifier(table), cols.join(QStringLiteral(", ")),
                        marks.join(QStringLiteral(", ")), conflict),
               bindableList(args));
}

}  // namespace

// The system clock stands in when the caller supplies none, so deps_.now can be called without a
// check later on.
ConnectionSnapshotImport::ConnectionSnapshotImport(Dependencies deps) : deps_(std::move(deps)) {
    if (!deps_.now) deps_.now = systemNow;
}

// R is the snapshot's settings row and L the stored one. The result holds only the keys set here;
// apply lays it over L, so a column not mentioned keeps its stored value. Each key follows one of
// a few rules: the local value first, the snapshot first, or a rule of its own.
QVariantMap ConnectionSnapshotImport::settingsRow(const QVariantMap& R, const QVariantMap& L,
                                                  const QVariantMap& modules, const QString& endpoint,
                                                  const std::optional<QString>& storeName,
                                                  const QList<QVariantMap>& paymentMethods,
                                                  const QList<QVariantMap>& deliveryPartners) {
    QVariantMap out;
    // The fallback replaces a missing or null value only. An empty text is kept as it is.
    auto textOr = [](const QVariant& v, const QString& fallback) {
        if (!v.isValid() || v.isNull()) return fallback;
        return v.toString();
    };
    // R is not consulted for these keys, so what this terminal has set for its printer, labels or
    // displays outlasts the import. The fallback fills in only what the stored row lacks.
    auto fromL = [&](const char* key, const QVariant& fallback) {
        const QString k = QLatin1String(key);
        out.insert(k, present(L, k) ? L.value(k) : fallback);
    };
    // For these keys the snapshot's value replaces the local one, and the stored value serves only
    // when R has none.
    auto fromRL = [&](const char* key, const QString& fallback) {
        const QString k = QLatin1String(key);
        out.insert(k, textOr(rElseL(R, L, k), fallback));
    };
    out.insert(QStringLiteral("id"), textOr(rElseL(R, L, QStringLiteral("id")), QStringLiteral("default")));
    // The first name that is not empty wins: the snapshot's, the one passed in by the caller, the
    // stored one, then the fixed default. An empty name in the snapshot thus does not wipe the
    // stored one.
    QString name = S::clean(R.value(QStringLiteral("store_name")));
    if (name.isEmpty() && storeName) name = storeName->trimmed();
    if (name.isEmpty()) name = S::clean(L.value(QStringLiteral("store_name")));
    out.insert(QStringLiteral("store_name"), name.isEmpty() ? QStringLiteral("Quorvel POS") : name);
    fromRL("address", {});
    fromRL("contact_number", {});
    fromL("receipt_logo_path", QString());
    for (const char* key : {"receipt_header", "receipt_footer"})
        out.insert(QLatin1String(key), S::clean(rElseL(R, L, QLatin1String(key))));
    out.insert(QStringLiteral("tax_rate"), S::number(rElseL(R, L, QStringLiteral("tax_rate"))));
    fromRL("tax_mode", QStringLiteral("non_vat"));
    fromRL("tax_pricing_mode", QStringLiteral("inclusive"));
    fromRL("currency", QStringLiteral("PHP"));
    fromL("dark_mode", 0);
    // The endpoint is always the one being connected to, whatever R or L hold.
    out.insert(QStringLiteral("api_endpoint"), endpoint);
    // The endpoint decides the mode only while the stored row has none.
    fromL("backend_mode", BackendLoginService::backendModeForEndpoint(endpoint));
    fromL("enable_backend_sync", 1);
    fromL("sync_group_key", QString());
    fromL("sync_device_role", QStringLiteral("cashier"));
    fromL("printer_connection_type", QStringLiteral("bluetooth"));
    for (const char* key : {"printer_name", "printer_mac_address", "printer_usb_vendor_id", "printer_usb_product_id",
                            "printer_usb_device_name", "kds_host_ip"})
        fromL(key, QString());
    fromL("printer_paper_size", QStringLiteral("58mm"));
    fromL("receipt_template", QStringLiteral("standard"));
    fromL("receipt_store_details_font_size", QStringLiteral("medium"));
    fromL("receipt_logo_size", QStringLiteral("medium"));
    fromL("open_cash_drawer_after_print", 0);
    fromL("cash_drawer_open_timing", QStringLiteral("after_print"));
    fromL("enable_label_printing", 1);
    fromL("label_default_size", QStringLiteral("50x30"));
    fromL("label_default_copies", 1);
    fromL("label_default_paper_type", QStringLiteral("thermal"));
    for (const char* key :
         {"label_show_price", "label_show_barcode_number", "label_show_barcode_image", "label_auto_generate_barcode"})
        fromL(key, 1);
    fromL("label_show_store_name", 0);
    const std::pair<const char*, const char*> moduleKeys[] = {
        {"enable_kitchen_display", "kitchen_display"}, {"enable_order_display", "order_display"},
        {"enable_coffee_shop", "coffee_shop"},         {"enable_wholesale", "wholesale"},
        {"enable_laundry_shop", "laundry_shop"},       {"enable_electronics_appliances", "electronics_appliances"},
    };
    // The names of the settings columns differ from the module names in the snapshot, so the pairs
    // above link the two for moduleFlag.
    for (const auto& [key, module] : moduleKeys)
        out.insert(QLatin1String(key), moduleFlag(modules, QLatin1String(module), R, L, QLatin1String(key)));
    // The key is written only when the stored row has it. The check for restaurantOff further down
    // allows for its absence in the same way.
    if (L.contains(QStringLiteral("enable_restaurant_features")))
        out.insert(QStringLiteral("enable_restaurant_features"),
                   moduleFlag(modules, QStringLiteral("restaurant_features"), R, L,
                              QStringLiteral("enable_restaurant_features")));
    fromL("enable_idle_auto_logout", 0);
    fromL("kds_connection_mode", QStringLiteral("backend"));
    fromL("kds_local_host_enabled", 0);
    fromL("kds_port", 8456);
    out.insert(QStringLiteral("kds_ready_auto_complete_seconds"),
               S::integer(rElseL(R, L, QStringLiteral("kds_ready_auto_complete_seconds")), 10));
    fromRL("kitchen_output_mode", QStringLiteral("kitchen_device"));
    fromL("order_display_promotions_enabled", 0);
    fromL("order_display_layout_mode", QStringLiteral("orders_only"));
    fromL("order_display_fallback_message", QStringLiteral("Welcome to Quorvel POS"));
    fromL("order_display_media", QStringLiteral("[]"));
    // The lists by the sync cycle's rules: the snapshot's own tables, else
    // the received list with its unnamed entries left out, else the stored one.
    out.insert(QStringLiteral("rider_partners"),
               settingsListText(mergedDeliveryPartners(deliveryPartners, R.value(QStringLiteral("rider_partners")),
                                                       L.value(QStringLiteral("rider_partners")))));
    out.insert(QStringLiteral("payment_methods"),
               settingsListText(mergedPaymentMethods(paymentMethods, R.value(QStringLiteral("payment_methods")),
                                                     L.value(QStringLiteral("payment_methods")))));

    // Restaurant features off: the switches that need them go off with them,
    // by the one rule every settings save uses.
    const bool restaurantOff = (modules.contains(QStringLiteral("restaurant_features")) &&
                                S::flag(modules.value(QStringLiteral("restaurant_features"))) == 0) ||
                               (out.contains(QStringLiteral("enable_restaurant_features")) &&
                                S::flag(out.value(QStringLiteral("enable_restaurant_features"))) == 0);
    // Either source can switch the features off: the snapshot's module list, or the flag worked
    // out above. This has to come after the other keys are set, because it overrides some of them.
    if (restaurantOff) {
        // The rule needs the settings as they will be saved, so the new values are laid over the
        // stored row before it is read into StoreSettings.
        QVariantMap whole = L;
        for (auto it = out.cbegin(); it != out.cend(); ++it) whole.insert(it.key(), it.value());
        StoreSettings before = StoreSettings::fromMap(whole);
        // Set by hand because the module list may say off while the row carries no such flag, in
        // which case fromMap could not know.
        before.enableRestaurantFeatures = false;
        const StoreSettings after = withRestaurantDependants(before);
        auto settle = [&out](const char* key, bool now) { out.insert(QLatin1String(key), now ? 1 : 0); };
        // This is the one place that sets enable_pay_later. With restaurant features on, the
        // stored value passes through untouched when apply merges the rows.
        settle("enable_pay_later", after.enablePayLater);
        settle("enable_kitchen_display", after.enableKitchenDisplay);
        settle("enable_order_display", after.enableOrderDisplay);
        settle("kds_local_host_enabled", after.kdsLocalHostEnabled);
        settle("order_display_promotions_enabled", after.orderDisplayPromotionsEnabled);
        // The connection mode and host address set earlier are overwritten too, so the kitchen
        // display settings agree with the switches.
        out.insert(QStringLiteral("kds_connection_mode"), after.kdsConnectionMode);
        out.insert(QStringLiteral("kds_host_ip"), after.kdsHostIp);
    }
    return out;
}

QFuture<void> ConnectionSnapshotImport::importAtConnection(const QString& endpoint, const QString& token,
                                                           const std::optional<QString>& storeName) {
    // Code before the first asynchronous step can throw as well. Turning that into a failed future
    // gives callers one way to learn of an error.
    try {
        deps_.db.ensureBranchTerminalSchema();
        deps_.db.ensureProductBranchSchema();
        deps_.db.ensureModuleBranchInventorySchema();
        const QString bearer = token.trimmed();
        // A blank token is not an error: the schema steps have run, nothing is downloaded, and the
        // future is already finished.
        if (bearer.isEmpty()) return QtFuture::makeReadyFuture();
        // The continuation runs in the thread that context_ belongs to. It captures the endpoint
        // and store name by value, because the caller's references may be gone by the time the
        // download ends. An exception thrown in apply travels on through the returned future.
        return StoreSnapshotClient(deps_.api, deps_.session)
            .pullSnapshot(endpoint, bearer)
            .then(&context_,
                  [this, endpoint, storeName](const StoreSnapshot& snapshot) { apply(snapshot, endpoint, storeName); });
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
}

void ConnectionSnapshotImport::apply(const StoreSnapshot& snap, const QString& endpoint,
                                     const std::optional<QString>& storeName) {
    // The download takes time, and the database may have been closed meanwhile.
    if (!deps_.db.isOpen()) throw AppError::state(QStringLiteral("Database has not been initialized"));
    // These steps must come before the column lists are read below, because upsert drops a value
    // whose column is not in the list.
    deps_.db.ensureBranchTerminalSchema();
    deps_.db.ensureProductBranchSchema();
    deps_.db.ensureModuleBranchInventorySchema();
    AppDatabase& db = deps_.db;
    SqlRunner& sql = db.instance();
    const QString now = isoLocal(deps_.now());
    // The settings row is cut down to the table's real columns before it is saved. A module flag
    // whose column did not exist by then would be lost.
    for (const QString& column : SettingsRepository::moduleSettingColumns())
        sql.ensureColumn(kSettings, column, QStringLiteral("INTEGER NOT NULL DEFAULT 0"));

    // Several tables are emptied and refilled here, so the work belongs in one transaction: a
    // failure halfway must not leave them empty.
    db.transaction([&] {
        const QStringList branchCols = sql.columnNames(QStringLiteral("branches"));
        for (const QVariantMap& r : snap.branches)
            if (const auto row = S::branchRow(r, now))
                upsert(db, QStringLiteral("branches"), branchCols, *row, {{QStringLiteral("code")}});

        const QStringList terminalCols = sql.columnNames(QStringLiteral("terminals"));
        // The stored terminal is read first because terminalRow takes it into account. For a
        // terminal not seen before, stored.value(0) is an empty map.
        for (const QVariantMap& r : snap.terminals) {
            const auto id = S::rowId(r);
            if (!id) continue;
            const auto stored = db.query(QStringLiteral("terminals"), {}, QStringLiteral("id = ?"), {*id}, {}, 1);
            if (const auto row = S::terminalRow(r, stored.value(0), now))
                upsert(db, QStringLiteral("terminals"), terminalCols, *row, {{QStringLiteral("code")}});
        }

        // Only synced balances are cleared. One with another status outlasts this delete and gives
        // way only to a snapshot row with its id, or with the same branch, resource type and
        // resource id.
        db.execute(QStringLiteral("DELETE FROM module_branch_inventory_balances WHERE sync_status = 'synced'"));
        const QStringList balanceCols = sql.columnNames(QStringLiteral("module_branch_inventory_balances"));
        for (const QVariantMap& r : snap.moduleBalances)
            if (auto row = S::moduleBalanceRow(r, now)) {
                row->insert(QStringLiteral("sync_status"), QStringLiteral("synced"));
                upsert(db, QStringLiteral("module_branch_inventory_balances"), balanceCols, *row,
                       {{QStringLiteral("branch_id"), QStringLiteral("resource_type"), QStringLiteral("resource_id")}});
            }

        // Categories and brands are matched by id alone and nothing is deleted, so a stored one
        // that the snapshot lacks stays.
        const QStringList categoryCols = sql.columnNames(QStringLiteral("categories"));
        for (const QVariantMap& r : snap.categories)
            if (const auto row = S::namedRow(r)) upsert(db, QStringLiteral("categories"), categoryCols, *row);
        const QStringList brandCols = sql.columnNames(QStringLiteral("brands"));
        for (const QVariantMap& r : snap.brands)
            if (const auto row = S::namedRow(r)) upsert(db, QStringLiteral("brands"), brandCols, *row);

        // Products: the names of category and brand come from the snapshot's
        // tables; the variant group columns are the terminal's own.
        const QHash<QString, QString> categoryNames = S::namesById(snap.categories);
        const QHash<QString, QString> brandNames = S::namesById(snap.brands);
        // Variants come as one flat list. Grouping them by product first saves a search through
        // the whole list for each product.
        QHash<QString, QList<QVariantMap>> variantsOf;
        for (const QVariantMap& v : snap.productVariants) variantsOf[S::variantProductId(v)] << v;
        // Taking the four names out of the list keeps them out of both the insert and the update
        // in upsert, so an import leaves their stored values alone.
        QStringList productCols = sql.columnNames(QStringLiteral("products"));
        for (const char* own :
             {"variant_groups", "variant_selection_modes", "variant_required_groups", "variant_images"})
            productCols.removeAll(QLatin1String(own));
        S::ProductRules rules;
        rules.activeWhenAbsent = 1;
        rules.imageUrlOnly = true;
        for (const QVariantMap& r : snap.products) {
            const auto id = S::rowId(r);
            if (!id) continue;
            const QList<QVariantMap> variants = variantsOf.value(*id);
            auto row = S::productRow(r, variants, categoryNames, brandNames, rules);
            if (!row) continue;
            // The name is looked up from the row's final category id and replaces what productRow
            // may have set. An id that the snapshot's categories do not hold gives an empty name.
            // The brand below works the same way.
            row->insert(QStringLiteral("category_name"),
                        categoryNames.value(row->value(QStringLiteral("category_id")).toString()));
            row->insert(QStringLiteral("brand_name"),
                        brandNames.value(row->value(QStringLiteral("brand_id")).toString()));
            // One variant with a name that is not blank is enough to treat the product as having
            // options.
            bool named = false;
            for (const QVariantMap& v : variants)
                named = named || !S::clean(v.value(QStringLiteral("name"))).trimmed().isEmpty();
            if (!named) row->insert(QStringLiteral("variant_options"), QString());
            // Prices and stocks are cleared only when there are no variants at all. A product with
            // a single unnamed variant loses its options but keeps the price and stock texts that
            // productRow gave it.
            if (variants.isEmpty()) {
                row->insert(QStringLiteral("variant_prices"), QString());
                row->insert(QStringLiteral("variant_stocks"), QString());
            }
            row->insert(QStringLiteral("track_variant_quantity"), named ? 1 : 0);
            upsert(db, QStringLiteral("products"), productCols, *row);
        }

        // Unlike the balances, the assignments are replaced whole, whatever their sync status. A
        // snapshot without any leaves the table empty.
        db.execute(QStringLiteral("DELETE FROM product_branch_assignments"));
        const QStringList assignmentCols = sql.columnNames(QStringLiteral("product_branch_assignments"));
        for (const QVariantMap& r : snap.productBranchAssignments)
            if (auto row = S::assignmentRow(r, now)) {
                row->insert(QStringLiteral("sync_status"), QStringLiteral("synced"));
                upsert(db, QStringLiteral("product_branch_assignments"), assignmentCols, *row,
                       {{QStringLiteral("product_id"), QStringLiteral("branch_id")}});
            }

        const QStringList customerCols = sql.columnNames(QStringLiteral("customers"));
        for (const QVariantMap& r : snap.customers)
            if (const auto row = S::customerRow(r, now)) upsert(db, QStringLiteral("customers"), customerCols, *row);

        // Recent sales: each one all-or-nothing; a sale this terminal has
        // not pushed yet keeps its own copy.
        for (const QVariantMap& r : snap.transactions) {
            QVariantMap bundle;
            // A sale arrives either nested under "transaction" or flat, with its fields beside the
            // lists. Both are brought to the one bundle shape that TransactionBundle::fromMap is
            // given.
            QVariantMap sale = r.value(QStringLiteral("transaction")).typeId() == QMetaType::QVariantMap
                                   ? r.value(QStringLiteral("transaction")).toMap()
                                   : r;
            // In the flat form the lists sit inside the sale itself, so they are taken out and
            // passed on separately.
            for (const char* key : {"items", "payments", "payment"}) sale.remove(QLatin1String(key));
            bundle.insert(QStringLiteral("transaction"), sale);
            bundle.insert(QStringLiteral("items"), r.value(QStringLiteral("items")).toList());
            QVariant payment = r.value(QStringLiteral("payment"));
            // Without a single payment, the first entry of the payments list that is a map is
            // used: from [null, {A}, {B}] that is A. If there is none, the bundle's payment stays
            // null or invalid.
            if (!present(r, QStringLiteral("payment"))) {
                const QVariantList payments = r.value(QStringLiteral("payments")).toList();
                for (const QVariant& p : payments)
                    if (p.typeId() == QMetaType::QVariantMap) {
                        payment = p;
                        break;
                    }
            }
            bundle.insert(QStringLiteral("payment"), payment);
            deps_.sales.saveTransactionBundleFromRemote(TransactionBundle::fromMap(bundle));
        }

        // Without a settings row in the snapshot the stored settings stay as they are, and the new
        // endpoint is not written to them here either.
        if (snap.hasSettingsRow()) {
            // An empty table still needs an id to build on, so a row with just the default one
            // stands in for it.
            const auto rows = db.query(kSettings);
            const QVariantMap L = rows.isEmpty() ? QVariantMap{{QStringLiteral("id"), QStringLiteral("default")}}
                                                 : SettingsRepository::pickPreferredSettingsRow(rows);
            const QVariantMap built = settingsRow(snap.settingsRows.first(), L, snap.modules, endpoint, storeName,
                                                  snap.paymentMethods, snap.deliveryPartners);
            // Starting from the stored row carries over the columns that settingsRow does not
            // produce.
            QVariantMap whole = L;
            for (auto it = built.cbegin(); it != built.cend(); ++it) whole.insert(it.key(), it.value());
            const QStringList settingsCols = sql.columnNames(kSettings);
            QVariantMap kept;
            for (const QString& c : settingsCols)
                if (whole.contains(c)) kept.insert(c, whole.value(c));
            // The id may change with the snapshot, so an update by id could leave two rows. Stored
            // "default" and received "s1" end as one row, "s1". The stored row was read before
            // this delete and its values live on in the merged map.
            db.execute(QStringLiteral("DELETE FROM settings"));
            db.insert(kSettings, bindableMap(kept), AppDatabase::Conflict::Abort);
        }
    });

    // Users are written after the transaction, so a failure here does not undo the data imported
    // above. An empty list leaves both the stored users and the time of the last user sync alone.
    if (!snap.users.isEmpty()) {
        QList<QJsonObject> users;
        users.reserve(snap.users.size());
        for (const QVariantMap& u : snap.users) users << QJsonObject::fromVariantMap(u);
        deps_.users.upsertBackendUsers(users);
        // The time is saved only once the users are stored; if that step throws, the earlier time
        // stands.
        deps_.session.saveBackendUserLastSyncAt(isoLocal(deps_.now()));
    }
}

}  // namespace qpos
