// Business modules: coffee shop, laundry, queueing and kiosk, order display.
#include <QStringList>
#include <QVariantMap>
#include <initializer_list>

#include "local_db/schema/module_tables.h"
#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

// The settings table must exist before this runs, because its columns are only added here and the
// table is not created. SQLite takes a NOT NULL column in ALTER TABLE ADD COLUMN only with a
// non-null default, so a new entry marked NOT NULL needs a DEFAULT as well.
void ensureOrderDisplayPromotionColumns(SqlRunner& db) {
    // The defaults are also what rows already stored will read: promotions off, the orders-only
    // layout and an empty JSON list of media. Changing a default here therefore changes what
    // existing shops see after the column is added.
    addColumns(db, {
                       {"settings", "order_display_promotions_enabled", "INTEGER NOT NULL DEFAULT 0"},
                       {"settings", "order_display_layout_mode", "TEXT NOT NULL DEFAULT 'orders_only'"},
                       {"settings", "order_display_media_fit_mode", "TEXT NOT NULL DEFAULT 'contain'"},
                       {"settings", "order_display_fallback_message", "TEXT NOT NULL DEFAULT 'Welcome to Quorvel POS'"},
                       {"settings", "order_display_media", "TEXT NOT NULL DEFAULT '[]'"},
                   });
}

// Needs settings and products to exist, since both are only extended here. It makes
// coffee_usage_logs, which ensureCoffeeShopInventorySchema later extends, so on a file without
// that table this step has to run first.
void ensureCoffeeShopSchema(SqlRunner& db) {
    addColumns(db, {
                       {"settings", "enable_coffee_shop", "INTEGER NOT NULL DEFAULT 0"},
                       {"products", "is_coffee_item", "INTEGER NOT NULL DEFAULT 0"},
                       {"products", "coffee_grams_per_unit", "REAL NOT NULL DEFAULT 0"},
                       {"products", "milk_ml_per_unit", "REAL NOT NULL DEFAULT 0"},
                       {"products", "cups_per_unit", "REAL NOT NULL DEFAULT 0"},
                   });
    // The table comes before its index, because CREATE INDEX fails on a table that does not exist,
    // even with IF NOT EXISTS, which only looks at the index name.
    db.exec(createTableIfMissingSql(kCoffeeUsageLogsTable));
    // The usage report and its seven-day trend read a range of days.
    run(db, "CREATE INDEX IF NOT EXISTS idx_coffee_usage_logs_created ON coffee_usage_logs(created_at)");
}

// Works in two passes: the three tables are made in their short base form, then the later columns
// are added. A fresh file and an older one thus take the same route to the same set of columns.
void ensureCoffeeShopInventorySchema(SqlRunner& db) {
    // IF NOT EXISTS leaves a table that is already there untouched, whatever its columns. A column
    // written only into the base text would not reach such a file, so later columns belong in the
    // list below.
    db.exec(createTableIfMissingSql(kCoffeeIngredientsTable));
    db.exec(createTableIfMissingSql(kCoffeeRecipesTable));
    db.exec(createTableIfMissingSql(kCoffeeStockMovementsTable));
    // Has to follow the three creates above, and the last four entries also need coffee_usage_logs
    // to be there. Existing rows take the defaults, so old ingredients start with track_stock 1
    // and old recipes with enabled 1. The created_at and updated_at columns have no default and
    // stay NULL on old rows, which readers must allow for.
    addColumns(db, {
                       {"coffee_ingredients", "category", "TEXT NOT NULL DEFAULT 'other'"},
                       {"coffee_ingredients", "purchase_quantity", "REAL NOT NULL DEFAULT 0"},
                       {"coffee_ingredients", "purchase_unit", "TEXT NOT NULL DEFAULT ''"},
                       {"coffee_ingredients", "purchase_cost", "REAL NOT NULL DEFAULT 0"},
                       {"coffee_ingredients", "base_unit", "TEXT NOT NULL DEFAULT ''"},
                       {"coffee_ingredients", "unit_cost", "REAL NOT NULL DEFAULT 0"},
                       {"coffee_ingredients", "stock_unit", "TEXT NOT NULL DEFAULT ''"},
                       {"coffee_ingredients", "track_stock", "INTEGER NOT NULL DEFAULT 1"},
                       {"coffee_ingredients", "notes", "TEXT NOT NULL DEFAULT ''"},
                       {"coffee_ingredients", "created_at", "TEXT"},
                       {"coffee_ingredients", "updated_at", "TEXT"},
                       {"coffee_recipes", "unit", "TEXT NOT NULL DEFAULT ''"},
                       {"coffee_recipes", "recipe_name", "TEXT NOT NULL DEFAULT ''"},
                       {"coffee_recipes", "computed_cost", "REAL NOT NULL DEFAULT 0"},
                       {"coffee_recipes", "notes", "TEXT NOT NULL DEFAULT ''"},
                       {"coffee_recipes", "enabled", "INTEGER NOT NULL DEFAULT 1"},
                       {"coffee_recipes", "created_at", "TEXT"},
                       {"coffee_recipes", "updated_at", "TEXT"},
                       {"coffee_usage_logs", "ingredient_id", "TEXT NOT NULL DEFAULT ''"},
                       {"coffee_usage_logs", "ingredient_name", "TEXT NOT NULL DEFAULT ''"},
                       {"coffee_usage_logs", "ingredient_unit", "TEXT NOT NULL DEFAULT ''"},
                       {"coffee_usage_logs", "quantity_used", "REAL NOT NULL DEFAULT 0"},
                   });
}

// Builds the laundry tables in base form, then widens them, then adds the SMS tables.
// ensureLaundryRecipeUsageColumns reads laundry_services and indexes columns added here, such as
// completed_at and keep_on_board, so it depends on this step having run.
void ensureLaundrySchema(SqlRunner& db) {
    // These entries touch only settings and products, which must already exist, so they can go
    // ahead of the laundry tables.
    addColumns(db, {
                       {"settings", "enable_laundry_shop", "INTEGER NOT NULL DEFAULT 0"},
                       {"settings", "sync_group_key", "TEXT NOT NULL DEFAULT ''"},
                       {"settings", "sync_device_role", "TEXT NOT NULL DEFAULT ''"},
                       {"products", "is_laundry_item", "INTEGER NOT NULL DEFAULT 0"},
                   });
    // This is the base form only. The columns for turnaround, billing mode and the two minimums
    // come from the addColumns list further down, so the full shape of a service row is the two
    // read together.
    run(db,
        "CREATE TABLE IF NOT EXISTS laundry_services ("
        "id TEXT PRIMARY KEY, "
        "name TEXT NOT NULL, "
        "pricing_type TEXT NOT NULL DEFAULT 'per_kilo', "
        "price REAL NOT NULL DEFAULT 0, "
        "detergent_ml_per_kg REAL NOT NULL DEFAULT 0, "
        "fabcon_ml_per_kg REAL NOT NULL DEFAULT 0, "
        "plastic_pcs_per_order REAL NOT NULL DEFAULT 0, "
        "is_active INTEGER NOT NULL DEFAULT 1)");
    run(db,
        "CREATE TABLE IF NOT EXISTS laundry_supplies ("
        "id TEXT PRIMARY KEY, "
        "name TEXT NOT NULL, "
        "unit TEXT NOT NULL, "
        "stock_qty REAL NOT NULL DEFAULT 0, "
        "low_stock_level REAL NOT NULL DEFAULT 0, "
        "is_active INTEGER NOT NULL DEFAULT 1)");
    // service_id has no REFERENCES clause, so SQLite does not check that the service exists. The
    // order carries its own service_name, which does not change when the service row is edited.
    // pickup_at may be NULL, while notes defaults to blank text.
    run(db,
        "CREATE TABLE IF NOT EXISTS laundry_orders ("
        "id TEXT PRIMARY KEY, "
        "order_number TEXT NOT NULL, "
        "customer_name TEXT NOT NULL, "
        "contact_number TEXT NOT NULL, "
        "service_id TEXT NOT NULL, "
        "service_name TEXT NOT NULL, "
        "kilos REAL NOT NULL DEFAULT 0, "
        "subtotal REAL NOT NULL DEFAULT 0, "
        "discount REAL NOT NULL DEFAULT 0, "
        "total REAL NOT NULL DEFAULT 0, "
        "status TEXT NOT NULL DEFAULT 'received', "
        "payment_status TEXT NOT NULL DEFAULT 'unpaid', "
        "pickup_at TEXT, "
        "notes TEXT NOT NULL DEFAULT '', "
        "created_at TEXT NOT NULL)");
    // order_id may be NULL, so a log row can stand without an order, but the supply is required.
    // type, unit and note have no default, so each insert must give them, if only as blank text
    // for the note.
    run(db,
        "CREATE TABLE IF NOT EXISTS laundry_supply_logs ("
        "id TEXT PRIMARY KEY, "
        "order_id TEXT, "
        "supply_id TEXT NOT NULL, "
        "supply_name TEXT NOT NULL, "
        "type TEXT NOT NULL, "
        "quantity REAL NOT NULL, "
        "unit TEXT NOT NULL, "
        "note TEXT NOT NULL, "
        "created_at TEXT NOT NULL)");
    // product_id can hold the id of a product or of a laundry service:
    // ensureLaundryRecipeUsageColumns tells the two apart by looking the id up in
    // laundry_services. Nothing here makes a product and supply pair unique, so one product can
    // have several rows for the same supply.
    run(db,
        "CREATE TABLE IF NOT EXISTS laundry_recipes ("
        "id TEXT PRIMARY KEY, "
        "product_id TEXT NOT NULL, "
        "supply_id TEXT NOT NULL, "
        "quantity_per_unit REAL NOT NULL DEFAULT 0, "
        "variant_name TEXT NOT NULL DEFAULT '')");
    // Runs after the creates because it alters their tables. Old rows read the defaults as if they
    // had been stored: an existing service gets 24 turnaround hours and a minimum weight of 1, and
    // an existing order gets paid_amount 0 and balance 0. On such an order those zeros are
    // defaults, not computed figures. The dates and sales_transaction_id stay NULL until something
    // writes them.
    addColumns(db, {
                       {"laundry_supply_logs", "product_id", "TEXT NOT NULL DEFAULT ''"},
                       {"laundry_supply_logs", "product_name", "TEXT NOT NULL DEFAULT ''"},
                       {"laundry_services", "turnaround_hours", "REAL NOT NULL DEFAULT 24"},
                       {"laundry_services", "billing_mode", "TEXT NOT NULL DEFAULT 'actual_weight'"},
                       {"laundry_services", "minimum_billable_weight", "REAL NOT NULL DEFAULT 1"},
                       {"laundry_services", "minimum_charge", "REAL NOT NULL DEFAULT 0"},
                       {"laundry_supplies", "cost_per_unit", "REAL NOT NULL DEFAULT 0"},
                       {"laundry_orders", "customer_id", "TEXT NOT NULL DEFAULT ''"},
                       {"laundry_orders", "quantity_type", "TEXT NOT NULL DEFAULT 'kilo'"},
                       {"laundry_orders", "quantity", "REAL NOT NULL DEFAULT 0"},
                       {"laundry_orders", "rate", "REAL NOT NULL DEFAULT 0"},
                       {"laundry_orders", "add_ons_json", "TEXT NOT NULL DEFAULT '[]'"},
                       {"laundry_orders", "paid_amount", "REAL NOT NULL DEFAULT 0"},
                       {"laundry_orders", "balance", "REAL NOT NULL DEFAULT 0"},
                       {"laundry_orders", "payment_method", "TEXT NOT NULL DEFAULT 'Cash'"},
                       {"laundry_orders", "payment_reference", "TEXT NOT NULL DEFAULT ''"},
                       {"laundry_orders", "washing_supplies_deducted", "INTEGER NOT NULL DEFAULT 0"},
                       {"laundry_orders", "packaging_supplies_deducted", "INTEGER NOT NULL DEFAULT 0"},
                       {"laundry_orders", "sales_transaction_id", "TEXT"},
                       {"laundry_orders", "updated_at", "TEXT"},
                       {"laundry_orders", "completed_at", "TEXT"},
                       {"laundry_orders", "cancelled_at", "TEXT"},
                       {"laundry_orders", "hidden_from_board_at", "TEXT"},
                       {"laundry_orders", "keep_on_board", "INTEGER NOT NULL DEFAULT 0"},
                       {"laundry_supply_logs", "cost", "REAL NOT NULL DEFAULT 0"},
                       {"laundry_supply_logs", "source_type", "TEXT NOT NULL DEFAULT ''"},
                       {"laundry_supply_logs", "source_id", "TEXT NOT NULL DEFAULT ''"},
                       {"laundry_supply_logs", "stage", "TEXT NOT NULL DEFAULT ''"},
                   });
    // A row inserted with nothing but an id has enabled at 0, and of the four send_ flags only
    // send_ready at 1. Turning on enabled alone thus leaves the other three kinds of message off.
    run(db,
        "CREATE TABLE IF NOT EXISTS laundry_sms_settings ("
        "id TEXT PRIMARY KEY, "
        "enabled INTEGER NOT NULL DEFAULT 0, "
        "selected_sim TEXT NOT NULL DEFAULT 'default', "
        "send_order_created INTEGER NOT NULL DEFAULT 0, "
        "send_ready INTEGER NOT NULL DEFAULT 1, "
        "send_payment_reminder INTEGER NOT NULL DEFAULT 0, "
        "send_completed INTEGER NOT NULL DEFAULT 0, "
        "shop_name TEXT NOT NULL DEFAULT 'Quorvel Laundry', "
        "footer TEXT NOT NULL DEFAULT 'Thank you for choosing us.')");
    // Kept out of the CREATE above so that files which already have the table get the column too.
    // The existing settings row reads 15 from then on.
    addColumns(db, {
                       {"laundry_sms_settings", "completed_auto_remove_minutes", "INTEGER NOT NULL DEFAULT 15"},
                   });
    // status has no default, so every insert has to state the outcome, while error_message falls
    // back to blank text. The row stores the phone number and message body themselves, so it does
    // not depend on the order still holding the same values.
    run(db,
        "CREATE TABLE IF NOT EXISTS laundry_sms_logs ("
        "id TEXT PRIMARY KEY, "
        "laundry_order_id TEXT NOT NULL, "
        "order_no TEXT NOT NULL, "
        "customer_name TEXT NOT NULL, "
        "phone_number TEXT NOT NULL, "
        "message_type TEXT NOT NULL, "
        "message_body TEXT NOT NULL, "
        "selected_sim TEXT NOT NULL DEFAULT 'default', "
        "status TEXT NOT NULL, "
        "error_message TEXT NOT NULL DEFAULT '', "
        "sent_by TEXT NOT NULL DEFAULT '', "
        "sent_at TEXT NOT NULL)");
}

namespace {

// queue_tickets in its current form: a ticket number is unique per local day
// (the unique index below), not over the whole table.
const char* const kQueueTicketsColumns =
    "(id TEXT PRIMARY KEY, "
    "ticket_number TEXT NOT NULL, "
    "service_id TEXT NOT NULL DEFAULT \"\", "
    "service_name TEXT NOT NULL, "
    "customer_name TEXT NOT NULL DEFAULT \"Walk-in Customer\", "
    "phone TEXT NOT NULL DEFAULT \"\", "
    "priority TEXT NOT NULL DEFAULT \"Normal\", "
    "status TEXT NOT NULL DEFAULT \"waiting\", "
    "counter_id TEXT NOT NULL DEFAULT \"\", "
    "counter_name TEXT NOT NULL DEFAULT \"\", "
    "transfer_history TEXT NOT NULL DEFAULT \"[]\", "
    "created_at TEXT NOT NULL, "
    "called_at TEXT NOT NULL DEFAULT \"\", "
    "served_at TEXT NOT NULL DEFAULT \"\", "
    "completed_at TEXT NOT NULL DEFAULT \"\", "
    "skipped_at TEXT NOT NULL DEFAULT \"\", "
    "cancelled_at TEXT NOT NULL DEFAULT \"\", "
    "updated_at TEXT NOT NULL)";

// Shared by the normal schema step and the rebuild of queue_tickets, so both end with the same
// indexes. IF NOT EXISTS compares names only: a changed definition under an old name would not
// reach files that already have that index, so it needs a new name or a drop first.
void ensureQueueTicketIndexes(SqlRunner& db) {
    // Equality on status comes first and created_at second, so the tickets of one status can be
    // read in time order without a sort.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_queue_tickets_status "
        "ON queue_tickets(status, created_at)");
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_queue_tickets_service "
        "ON queue_tickets(service_name, status)");
    // created_at is local ISO text, so its first ten characters are the
    // local date: one number per day, and the day's numbers of one prefix
    // are a range of this index (the next number of the day reads there).
    run(db,
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_queue_tickets_day_number "
        "ON queue_tickets(substr(created_at, 1, 10), ticket_number)");
    // Call next: the oldest waiting ticket of each priority.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_queue_tickets_call "
        "ON queue_tickets(status, priority, created_at)");
    // The screen's newest tickets.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_queue_tickets_created "
        "ON queue_tickets(created_at)");
}

}  // namespace

// These tables write their text defaults in double quotes, as the files already
// in use have them; SQLite stores a quoted word in a DEFAULT clause as its text.
void ensureQueueingKioskSchema(SqlRunner& db) {
    // name is unique over the whole table, so adding a second service with the same name fails.
    // prefix has no such rule, and two services left on the default both use A.
    run(db,
        "CREATE TABLE IF NOT EXISTS queue_services ("
        "id TEXT PRIMARY KEY, "
        "name TEXT NOT NULL UNIQUE, "
        "prefix TEXT NOT NULL DEFAULT \"A\", "
        "icon_name TEXT NOT NULL DEFAULT \"\", "
        "color_value INTEGER NOT NULL DEFAULT 0, "
        "status TEXT NOT NULL DEFAULT \"active\", "
        "sort_order INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)");
    // A counter without a ticket has blank text in current_ticket_id, not NULL, because the column
    // is NOT NULL with a blank default. A query for free counters has to compare with blank text;
    // IS NULL would match nothing.
    run(db,
        "CREATE TABLE IF NOT EXISTS queue_counters ("
        "id TEXT PRIMARY KEY, "
        "name TEXT NOT NULL UNIQUE, "
        "assigned_service_id TEXT NOT NULL DEFAULT \"\", "
        "status TEXT NOT NULL DEFAULT \"open\", "
        "current_ticket_id TEXT NOT NULL DEFAULT \"\", "
        "current_ticket_number TEXT NOT NULL DEFAULT \"\", "
        "served_count INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)");
    // Uses the same column text as the rebuild in ensureQueueTicketDailyNumbers, so a table made
    // here is already in the form the rebuild would give. An existing table with the older unique
    // rule passes through unchanged and is left to that function.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS queue_tickets %1").arg(QLatin1String(kQueueTicketsColumns)));
    // Ticket numbers can come back on another day, so ticket_id is what ties an event to its
    // ticket; ticket_number is there to be read. The rebuild of queue_tickets copies the ids,
    // which keeps these rows matched.
    run(db,
        "CREATE TABLE IF NOT EXISTS queue_ticket_events ("
        "id TEXT PRIMARY KEY, "
        "ticket_id TEXT NOT NULL, "
        "ticket_number TEXT NOT NULL, "
        "event_type TEXT NOT NULL, "
        "from_status TEXT NOT NULL DEFAULT \"\", "
        "to_status TEXT NOT NULL DEFAULT \"\", "
        "counter_name TEXT NOT NULL DEFAULT \"\", "
        "note TEXT NOT NULL DEFAULT \"\", "
        "created_at TEXT NOT NULL)");
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_queue_tickets_status "
        "ON queue_tickets(status, created_at)");
    // Must come after queue_tickets is created, since every index in the helper is on that table.
    ensureQueueTicketIndexes(db);
    // Unlike a ticket number, order_number is unique over the whole table and not per day. A
    // numbering that began again each morning would fail on its first repeated number.
    run(db,
        "CREATE TABLE IF NOT EXISTS kiosk_orders ("
        "id TEXT PRIMARY KEY, "
        "order_number TEXT NOT NULL UNIQUE, "
        "customer_name TEXT NOT NULL DEFAULT \"\", "
        "phone TEXT NOT NULL DEFAULT \"\", "
        "order_type TEXT NOT NULL DEFAULT \"Dine In\", "
        "table_number TEXT NOT NULL DEFAULT \"\", "
        "notes TEXT NOT NULL DEFAULT \"\", "
        "payment_method TEXT NOT NULL DEFAULT \"Cashier Payment\", "
        "payment_status TEXT NOT NULL DEFAULT \"pending_counter_payment\", "
        "status TEXT NOT NULL DEFAULT \"received\", "
        "subtotal REAL NOT NULL DEFAULT 0, "
        "tax REAL NOT NULL DEFAULT 0, "
        "discount REAL NOT NULL DEFAULT 0, "
        "total REAL NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)");
    // order_id is not declared as a foreign key, so deleting an order does not remove its items;
    // code that deletes orders has to delete these rows as well. product_name and unit_price are
    // stored on the line itself and do not follow later edits of the product.
    run(db,
        "CREATE TABLE IF NOT EXISTS kiosk_order_items ("
        "id TEXT PRIMARY KEY, "
        "order_id TEXT NOT NULL, "
        "product_id TEXT NOT NULL DEFAULT \"\", "
        "product_name TEXT NOT NULL, "
        "category_name TEXT NOT NULL DEFAULT \"\", "
        "quantity INTEGER NOT NULL DEFAULT 1, "
        "unit_price REAL NOT NULL DEFAULT 0, "
        "line_total REAL NOT NULL DEFAULT 0, "
        "notes TEXT NOT NULL DEFAULT \"\", "
        "created_at TEXT NOT NULL)");
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_kiosk_orders_status "
        "ON kiosk_orders(status, created_at)");
    // Finds the lines of one order directly; without it, each such lookup would scan the items of
    // all orders.
    run(db,
        "CREATE INDEX IF NOT EXISTS idx_kiosk_order_items_order "
        "ON kiosk_order_items(order_id)");
}

// Files made before ticket numbers were unique per day hold queue_tickets
// with a table-wide unique ticket_number. The table is built again in its
// current form with every row kept; a file already in that form is left
// alone. Runs inside the caller's transaction.
void ensureQueueTicketDailyNumbers(SqlRunner& db) {
    // With no table there is nothing to convert, and the index helper would fail on the missing
    // table.
    if (!db.tableExists(QStringLiteral("queue_tickets"))) return;
    bool tableWideUnique = false;
    // SQLite reports origin u for an index that comes from a UNIQUE constraint in the table
    // definition, c for one made by CREATE INDEX and pk for the primary key. The per-day unique
    // index therefore does not count here. Adding any UNIQUE constraint to kQueueTicketsColumns
    // would make this test true on every run and rebuild the table each time.
    for (const QVariantMap& index : db.select(QStringLiteral("PRAGMA index_list(queue_tickets)")))
        if (index.value(QStringLiteral("origin")).toString() == QLatin1String("u")) tableWideUnique = true;
    if (!tableWideUnique) {
        // A table already in the current form can still lack a newer index, so the indexes are
        // ensured on this path too.
        ensureQueueTicketIndexes(db);
        return;
    }
    // Read before the rename, while the old table still has this name; afterwards the same call
    // describes the new table.
    const QStringList kept = db.columnNames(QStringLiteral("queue_tickets"));
    // SQLite cannot drop a UNIQUE constraint from a table in place, so the old table is moved
    // aside to free its name. Its indexes move with it and keep their own names.
    db.exec(QStringLiteral("ALTER TABLE queue_tickets RENAME TO queue_tickets_before_daily_numbers"));
    // No IF NOT EXISTS here: if the name were still taken, the step should stop with an error
    // before any rows are copied.
    db.exec(QStringLiteral("CREATE TABLE queue_tickets %1").arg(QLatin1String(kQueueTicketsColumns)));
    // Collects the columns found in both tables. A column only in the new table takes its default,
    // and one only in the old table is not carried over. A new column that is NOT NULL without a
    // default would make the copy fail for files that lack it.
    QStringList columns;
    for (const QString& c : db.columnNames(QStringLiteral("queue_tickets")))
        if (kept.contains(c)) columns << SqlRunner::quoteIdentifier(c);
    const QString list = columns.join(QStringLiteral(", "));
    // Both %1 markers are replaced by the same list, so each value lands in the column of its own
    // name even where the two tables order their columns differently.
    db.exec(
        QStringLiteral("INSERT INTO queue_tickets (%1) SELECT %1 FROM queue_tickets_before_daily_numbers").arg(list));
    // Index names are shared by the whole database, and the old table still holds them. Were the
    // indexes ensured before this drop, IF NOT EXISTS would skip those names, and the drop would
    // then remove them, leaving the new table without them.
    db.exec(QStringLiteral("DROP TABLE queue_tickets_before_daily_numbers"));
    ensureQueueTicketIndexes(db);
}

}  // namespace qpos::schema

namespace qpos::schema {

namespace {

// Gives the fallback for a piece that is missing, empty or only spaces. For "per_load|", piece 1
// is empty and becomes the fallback. With a non-empty fallback the result is never blank, which
// the caller needs, as a blank usage column marks a row as not split yet.
QString recipePiece(const QStringList& parts, int index, const char* fallback) {
    const QString p = index < parts.size() ? parts.at(index).trimmed() : QString();
    return p.isEmpty() ? QString::fromLatin1(fallback) : p;
}

}  // namespace

void ensureLaundryRecipeUsageColumns(SqlRunner& db) {
    // Only laundry_recipes is tested, yet the code below also uses laundry_services,
    // laundry_orders and laundry_supply_logs, so those must exist whenever this table does.
    if (!db.tableExists(QStringLiteral("laundry_recipes"))) return;
    // The blank default is the marker for unsplit rows that the query below looks for. A real
    // default such as per_kilo would hide every old row from it.
    addColumns(db, "laundry_recipes",
               {{"usage_basis", "TEXT NOT NULL DEFAULT ''"}, {"usage_stage", "TEXT NOT NULL DEFAULT ''"}});
    // Rows written before the two columns held "basis|stage" in variant_name,
    // a product row followed by "|" and its variant; a plain text is a
    // product variant as it is. Only rows not split yet are read, so the
    // step finds nothing to do once it has run.
    const auto rows = db.select(QStringLiteral(
        "SELECT r.id, r.variant_name, EXISTS (SELECT 1 FROM laundry_services s WHERE s.id = r.product_id) AS service "
        "FROM laundry_recipes r WHERE r.usage_basis = '' OR r.usage_stage = ''"));
    // For a product row holding "per_load| packaging |Large|XL", the basis becomes per_load, the
    // stage packaging and the variant "Large|XL", because everything after the second bar is
    // joined again. A plain "Large" gives per_kilo, washing and the variant "Large".
    for (const QVariantMap& row : rows) {
        const QString stored = row.value(QStringLiteral("variant_name")).toString();
        const QStringList parts = stored.split(QLatin1Char('|'));
        const bool split = parts.size() > 1;
        const QString basis = split ? recipePiece(parts, 0, "per_kilo") : QStringLiteral("per_kilo");
        const QString stage = split ? recipePiece(parts, 1, "washing") : QStringLiteral("washing");
        // A service row keeps its stored text whole, bars included; only its basis and stage are
        // copied out to the new columns.
        QString variant = stored;
        if (row.value(QStringLiteral("service")).toInt() == 0)
            variant = split ? parts.mid(2).join(QLatin1Char('|')).trimmed() : stored.trimmed();
        // A text such as "per_kilo|washing" leaves no variant, and joining an empty list can give
        // a null QString. That may be bound as SQL NULL, which the NOT NULL variant_name refuses,
        // so an empty string is sent instead. Writing basis and stage in the same statement takes
        // the row out of the next run.
        db.exec(QStringLiteral(
                    "UPDATE laundry_recipes SET variant_name = ?, usage_basis = ?, usage_stage = ? WHERE id = ?"),
                {variant.isNull() ? QStringLiteral("") : variant, basis, stage, row.value(QStringLiteral("id"))});
    }
    // The reads of the laundry board, today's figures, the stage deduction's
    // repeat check and a recipe's rows; the history pages of one status (the
    // cancelled orders, few among many) in created-time order.
    run(db, {"CREATE INDEX IF NOT EXISTS idx_laundry_orders_created ON laundry_orders(created_at)",
             "CREATE INDEX IF NOT EXISTS idx_laundry_orders_status_created ON laundry_orders(status, created_at)",
             "CREATE INDEX IF NOT EXISTS idx_laundry_orders_status ON laundry_orders(status, completed_at)",
             "CREATE INDEX IF NOT EXISTS idx_laundry_orders_owing ON laundry_orders(payment_status, status)",
             "CREATE INDEX IF NOT EXISTS idx_laundry_orders_kept ON laundry_orders(keep_on_board) "
             "WHERE keep_on_board = 1",
             "CREATE INDEX IF NOT EXISTS idx_laundry_supply_logs_order ON laundry_supply_logs(order_id, supply_id)",
             "CREATE INDEX IF NOT EXISTS idx_laundry_supply_logs_created ON laundry_supply_logs(created_at)",
             "CREATE INDEX IF NOT EXISTS idx_laundry_recipes_product ON laundry_recipes(product_id)"});
}

}  // namespace qpos::schema
