/*
 * Holds table definitions as constant text and turns them into CREATE TABLE statements; nothing
 * here touches a database. A caller picks a definition, passes it to one of the two builders and
 * runs the returned SQL itself. The builders differ only in what happens when the table already
 * exists: one statement fails, the other does nothing. Neither changes an existing table, so a
 * column added to a text here reaches older files only if an ensure step adds it as well.
 */
#pragma once

#include <QString>

// Column lists of the tables that both the creation of a new database and the
// later ensure steps make. Keeping one text per table means a new file and an
// upgraded one end up with the same definition.

namespace qpos::schema {

// Holds plain pointers and owns nothing, so both must point to text that outlives the definition,
// as the string literals below do.
struct TableDefinition {
    // Goes into the SQL without quotes, so it has to be a plain identifier and not an SQL keyword.
    const char* name;
    // The pieces are adjacent literals that the compiler joins into one text. Each piece but the
    // last must end with a comma and a space, and the last must have no comma, or SQLite rejects
    // the statement.
    const char* columns;  // the text between the parentheses of CREATE TABLE
};

// "CREATE TABLE name (columns)": the creation step of a new database.
inline QString createTableSql(const TableDefinition& table) {
    // Without IF NOT EXISTS the statement fails if the table is already there. Both values are
    // filled in by a single arg call, so a percent marker inside a column text would not be
    // replaced in turn.
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(table.name), QLatin1String(table.columns));
}

// "CREATE TABLE IF NOT EXISTS name (columns)": every ensure step.
inline QString createTableIfMissingSql(const TableDefinition& table) {
    // An existing table is matched by name alone and its columns are not compared, so running this
    // again is harmless but does not bring an older table up to date.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
        .arg(QLatin1String(table.name), QLatin1String(table.columns));
}

// closing_cash, closed_at and the two notes may be NULL, so a shift that has not been closed can
// be told from one closed with 0 in the drawer. expected_cash and difference_amount start at 0
// instead, so a 0 there does not show whether they were worked out.
inline constexpr TableDefinition kCashierShiftsTable{"cashier_shifts",
                                                     "id TEXT PRIMARY KEY, "
                                                     "cashier_user_id TEXT NOT NULL, "
                                                     "cashier_name TEXT NOT NULL, "
                                                     "device_id TEXT NOT NULL, "
                                                     "device_name TEXT NOT NULL, "
                                                     "opening_cash REAL NOT NULL DEFAULT 0, "
                                                     "closing_cash REAL, "
                                                     "expected_cash REAL NOT NULL DEFAULT 0, "
                                                     "cash_sales_total REAL NOT NULL DEFAULT 0, "
                                                     "non_cash_sales_total REAL NOT NULL DEFAULT 0, "
                                                     "transaction_count INTEGER NOT NULL DEFAULT 0, "
                                                     "difference_amount REAL NOT NULL DEFAULT 0, "
                                                     "status TEXT NOT NULL DEFAULT 'open', "
                                                     "opened_at TEXT NOT NULL, "
                                                     "closed_at TEXT, "
                                                     "opening_notes TEXT, "
                                                     "closing_notes TEXT, "
                                                     "sync_status TEXT NOT NULL DEFAULT 'pending', "
                                                     "created_at TEXT NOT NULL, "
                                                     "updated_at TEXT NOT NULL"};

// type has no default and no CHECK, so each insert must name it and the database accepts any text.
// amount carries no sign rule either; reading it correctly is up to the code that uses the rows.
inline constexpr TableDefinition kCashierShiftCashMovementsTable{"cashier_shift_cash_movements",
                                                                 "id TEXT PRIMARY KEY, "
                                                                 "shift_id TEXT NOT NULL, "
                                                                 "cashier_user_id TEXT NOT NULL, "
                                                                 "type TEXT NOT NULL, "
                                                                 "amount REAL NOT NULL DEFAULT 0, "
                                                                 "note TEXT NOT NULL DEFAULT '', "
                                                                 "created_at TEXT NOT NULL"};

// ensureCoffeeShopInventorySchema adds four more columns for the ingredient and the quantity used.
// Rows that do not set them hold blank text and 0 there.
inline constexpr TableDefinition kCoffeeUsageLogsTable{"coffee_usage_logs",
                                                       "id TEXT PRIMARY KEY, "
                                                       "transaction_id TEXT NOT NULL, "
                                                       "transaction_item_id TEXT NOT NULL, "
                                                       "product_id TEXT NOT NULL, "
                                                       "product_name TEXT NOT NULL, "
                                                       "quantity REAL NOT NULL, "
                                                       "coffee_grams REAL NOT NULL DEFAULT 0, "
                                                       "milk_ml REAL NOT NULL DEFAULT 0, "
                                                       "cups REAL NOT NULL DEFAULT 0, "
                                                       "created_at TEXT NOT NULL"};

// Only the base columns are here; ensureCoffeeShopInventorySchema adds eleven more, from category
// to updated_at. Code that makes this table from the text alone must let that step run before it
// uses them.
inline constexpr TableDefinition kCoffeeIngredientsTable{"coffee_ingredients",
                                                         "id TEXT PRIMARY KEY, "
                                                         "name TEXT NOT NULL, "
                                                         "unit TEXT NOT NULL, "
                                                         "stock_qty REAL NOT NULL DEFAULT 0, "
                                                         "low_stock_level REAL NOT NULL DEFAULT 0, "
                                                         "is_active INTEGER NOT NULL DEFAULT 1"};

// variant_name is blank, not NULL, for a recipe without a variant. The schema does not stop two
// rows with the same product, ingredient and variant, so code that writes recipes has to avoid
// repeats itself.
inline constexpr TableDefinition kCoffeeRecipesTable{"coffee_recipes",
                                                     "id TEXT PRIMARY KEY, "
                                                     "product_id TEXT NOT NULL, "
                                                     "ingredient_id TEXT NOT NULL, "
                                                     "quantity_per_unit REAL NOT NULL DEFAULT 0, "
                                                     "variant_name TEXT NOT NULL DEFAULT ''"};

// The ingredient's name is stored beside its id, so a movement can still be read after the
// ingredient is renamed or removed. note is required without a default, so a movement with no
// remark must pass blank text.
inline constexpr TableDefinition kCoffeeStockMovementsTable{"coffee_stock_movements",
                                                            "id TEXT PRIMARY KEY, "
                                                            "ingredient_id TEXT NOT NULL, "
                                                            "ingredient_name TEXT NOT NULL, "
                                                            "type TEXT NOT NULL, "
                                                            "quantity REAL NOT NULL, "
                                                            "note TEXT NOT NULL, "
                                                            "created_at TEXT NOT NULL"};

}  // namespace qpos::schema
