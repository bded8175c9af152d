/*
 * Builds databases in the shape of earlier versions and offers helpers to fill them and print
 * their rows. A static table records at which version each table and column arrived, while types,
 * defaults and constraints are read from a reference database with the current schema. The two are
 * checked against each other during the build, so a change to the schema that the static table
 * does not follow ends in an exception. The row helpers likewise read the columns from the
 * database, so they work for tables of different shapes.
 */
#include "local_db/schema_test_support.h"

#include <gtest/gtest.h>
#include <QStringList>

#include "local_db/schema/schema.h"
#include "local_db/schema_dump.h"
#include "utils/app_error.h"

namespace qpos::test {

namespace {

// One table of the base schema as earlier releases had it. Each column token
// is "name" (present since version 1), "name@N" (added at version N by the
// upgrade steps or the latest-schema pass itself) or "name@N/family" (added
// at version N by a family's step). The columns are in creation order.
struct OldTable {
    // Used both to look the table up in the reference and to create it in the target, so it must
    // match the reference exactly.
    const char* name;
    const char* since;  // the table itself, same notation ("" = version 1)
    // Tokens are separated by spaces. The part after the slash informs the reader; the code
    // evaluates the number alone.
    const char* columns;
};

// When a column is added to one of these tables in the middle of the current schema, its token
// belongs at the same place here. For version 10, users comes out as id, name, username, password,
// role, pin and is_active, because the remaining columns carry 33.
const OldTable kOldTables[] = {
    {"users", "",
     "id name username password role pin@10 pin_hash@33/role is_active source@33/role sync_status@33/role "
     "remote_user_id@33/role tenant_id@33/role store_id@33/role backend_role@33/role permissions_json@33/role "
     "module_permissions_json@33/role backend_status@33/role sync_enabled@33/role disabled_at@33/role "
     "last_synced_at@33/role backend_updated_at@33/role offline_login_allowed@33/role credential_status@33/role "
     "offline_credential_hash@33/role created_at@33/role updated_at@33/role"},
    {"categories", "", "id name"},
    {"brands", "", "id name"},
    {"products", "",
     "id name barcode sku category_id category_name brand_id brand_name unit cost_price selling_price "
     "wholesale_price@23 wholesale_min_qty@23 stock_qty low_stock_level image_path is_weighted_item@3 "
     "requires_quantity_input@3 has_variants@4 variant_options@4 variant_prices@6 variant_stocks@7 variant_groups@39 "
     "variant_selection_modes@39 variant_required_groups@39 variant_images@39 variant_component_product_ids@39 "
     "variant_component_quantities@39 track_variant_quantity@9 track_stock_quantity@5 is_coffee_item@20/module "
     "coffee_grams_per_unit@20/module milk_ml_per_unit@20/module cups_per_unit@20/module is_laundry_item@24/module "
     "is_serialized_item@39/product serial_number_required@39/product default_warranty_days@39/product "
     "warranty_type@39/product model_number@39/product is_active product_type@39/product"},
    {"combo_components", "@39/product", "id combo_product_id component_product_id qty_used created_at updated_at"},
    {"customers", "",
     "id name mobile_number address tin@39/tax business_name@39/tax email@39/tax notes credit_enabled@39/tax "
     "credit_limit@39/tax current_balance@39/tax available_credit@39/tax credit_status@39/tax "
     "default_due_days@39/tax created_at"},
    {"transactions", "",
     "id invoice_number invoice_type@39/sales branch_id@39/sales terminal_id@39/sales invoice_status@39/sales "
     "cashier_id cashier_name order_type@18 customer_id customer_name delivery_partner@11 rider_name@11 "
     "delivery_fee@12 partner_markup_percent@12 partner_markup_amount@12 subtotal discount_total tax_total "
     "grand_total payment_method cash_received change_amount status notes sync_status kitchen_status@14 "
     "kitchen_sent_at@14 kitchen_completed_at@14 shift_id@28/shift device_id@28/shift device_name@28/shift "
     "z_reading_id@39/shift closed_at@39/shift is_locked@39/shift created_at updated_at@39/sales"},
    {"transaction_items", "",
     "id transaction_id product_id product_name category_id@39/sales category_name@39/sales variant_name@7 "
     "variant_details@39 sku barcode quantity price discount total unit_cost_snapshot@30/sales"},
    {"payments", "",
     "id transaction_id method amount received_amount change_amount notes created_at payment_method_id@39/tax "
     "payment_method_name@39/tax payment_type@39/tax reference_number@39/tax paid_at@39/tax cashier_id@39/tax"},
    {"stock_movements", "",
     "id product_id product_name type quantity note created_at sync_status@36/product last_synced_at@36/product"},
    {"cashier_shifts", "@28/shift",
     "id cashier_user_id cashier_name device_id device_name opening_cash closing_cash expected_cash "
     "cash_sales_total non_cash_sales_total transaction_count difference_amount status opened_at closed_at "
     "opening_notes closing_notes sync_status created_at updated_at"},
    // Made by the cashier-shift step and by the device-reliability step.
    {"cashier_shift_cash_movements", "@28/shift/branch", "id shift_id cashier_user_id type amount note created_at"},
    {"settings", "",
     "id store_name address contact_number receipt_logo_path@2 receipt_header receipt_footer tax_rate "
     "tax_mode@39/tax tax_pricing_mode@39/tax currency dark_mode api_endpoint backend_mode@39/branch "
     "enable_backend_sync@34 auto_sync_sales_to_backend@39/branch sync_interval_minutes@39/branch "
     "sync_on_sale_completed@39/branch sync_on_app_start@39/branch sync_on_reconnect@39/branch "
     "sync_group_key@24/module sync_device_role@24/module printer_connection_type@25 printer_name@8 "
     "printer_mac_address@8 printer_paper_size@13 receipt_template@31 receipt_store_details_font_size@32 "
     "receipt_logo_size@32 receipt_preview_after_payment@31 auto_print_after_payment@31 invoice_title@39/tax "
     "invoice_default_footer@39/tax invoice_show_customer_info@39/tax invoice_print_preview_enabled@39/tax "
     "printer_usb_vendor_id@25 printer_usb_product_id@25 printer_usb_device_name@25 "
     "open_cash_drawer_after_print@39 cash_drawer_open_timing@39 enable_label_printing@39 label_default_size@39 "
     "label_default_copies@39 label_default_paper_type@39 label_show_price@39 label_show_barcode_number@39 "
     "label_show_barcode_image@39 label_show_store_name@39 label_auto_generate_barcode@39 "
     "enable_kitchen_display@15 enable_order_display@39 enable_restaurant_features@39 enable_coffee_shop@20 "
     "enable_wholesale@23 enable_laundry_shop@24 enable_electronics_appliances@39 enable_keyboard_shortcuts@26 "
     "enable_pay_later@26 enable_idle_auto_logout@39 kds_connection_mode@16 kds_local_host_enabled@16 "
     "kds_host_ip@16 kds_port@16 kds_ready_auto_complete_seconds@19 kitchen_output_mode@17 rider_partners@11 "
     "payment_methods@22 order_display_promotions_enabled@27/module order_display_layout_mode@27/module "
     "order_display_media_fit_mode@27/module order_display_fallback_message@27/module "
     "order_display_media@27/module"},
    // The coffee usage log is also made by the last step of the latest-schema
    // pass, but a present module family makes it earlier, at version 20.
    {"coffee_usage_logs", "@20/module",
     "id transaction_id transaction_item_id product_id product_name quantity coffee_grams milk_ml cups created_at"},
    {"coffee_ingredients", "@21/module", "id name unit stock_qty low_stock_level is_active"},
    {"coffee_recipes", "@21/module", "id product_id ingredient_id quantity_per_unit variant_name"},
    {"coffee_stock_movements", "@21/module", "id ingredient_id ingredient_name type quantity note created_at"},
};

// Whether something written in the token notation ("@21/module": brought by
// version 21, through the module family's steps) exists in a file of `version`.
bool presentAt(const QString& tag, int version) {
    // No tag means version 1, so the item exists in every old file.
    if (tag.isEmpty()) return true;
    // For "@28/shift/branch" the leading @ is dropped and the first part, 28, is compared: absent
    // at 27, present from 28 on. A part that is not a number converts to 0 and would count as
    // present.
    return version >= tag.mid(1).split(QLatin1Char('/')).first().toInt();
}

}  // namespace

// Pairs a family with one table that stands for it. None of these names occurs in kOldTables, so a
// database built from that list in an empty target contains none of them, whatever its version.
QList<std::pair<Family, QString>> familyProbeTables() {
    return {{Family::Sales, QStringLiteral("invoice_series")},
            {Family::TaxCustomer, QStringLiteral("tax_breakdowns")},
            {Family::Product, QStringLiteral("product_expiry_batches")},
            {Family::Purchasing, QStringLiteral("purchase_orders")},
            {Family::Role, QStringLiteral("roles")},
            {Family::Branch, QStringLiteral("branches")},
            {Family::Compliance, QStringLiteral("audit_logs")},
            {Family::Shift, QStringLiteral("x_readings")},
            {Family::Module, QStringLiteral("laundry_orders")},
            {Family::SyncBackup, QStringLiteral("sync_logs")}};
}

// Reads from the reference and writes to the target. The target must not yet contain the tables,
// because they are created without IF NOT EXISTS. The reference needs every table that is due at
// the given version, and its columns must begin with those listed in kOldTables, in the same
// order.
void buildOldDatabase(SqlRunner& reference, SqlRunner& target, int version) {
    for (const OldTable& t : kOldTables) {
        const QString table = QLatin1String(t.name);
        // Tables that came later are skipped before their columns are compared, so a low version
        // checks fewer of the lists than a high one.
        if (!presentAt(QLatin1String(t.since), version)) continue;
        QHash<QString, QVariantMap> info;
        QStringList refOrder;
        for (const auto& row :
             reference.select(QStringLiteral("PRAGMA table_info(%1)").arg(SqlRunner::quoteIdentifier(table)))) {
            info.insert(row.value(QStringLiteral("name")).toString(), row);
            refOrder << row.value(QStringLiteral("name")).toString();
        }
        QStringList defs;
        QSet<QString> kept;
        const QStringList tokens = QString::fromLatin1(t.columns).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i < tokens.size(); ++i) {
            const QString token = tokens.at(i);
            // In "pin@10" the sign is at index 3, so the name is "pin" and the tag "@10". A token
            // without the sign gives -1 and is a name as a whole.
            const int at = token.indexOf(QLatin1Char('@'));
            const QString name = at < 0 ? token : token.left(at);
            // The listed columns are the start of the new table, in its order.
            if (i >= refOrder.size() || refOrder.at(i) != name)
                throw AppError::plain(QStringLiteral("old shape of %1 out of step at %2").arg(table, name));
            // Placed after the order check, so a column that is too new for this version is still
            // compared with the reference. Since i counts all tokens, skipped ones included, it
            // stays in step with refOrder.
            if (!presentAt(at < 0 ? QString() : token.mid(at), version)) continue;
            const QVariantMap& c = info.value(name);
            QString def =
                SqlRunner::quoteIdentifier(name) + QLatin1Char(' ') + c.value(QStringLiteral("type")).toString();
            if (c.value(QStringLiteral("notnull")).toInt() == 1) def += QStringLiteral(" NOT NULL");
            if (!c.value(QStringLiteral("dflt_value")).isNull())
                def += QStringLiteral(" DEFAULT ") + c.value(QStringLiteral("dflt_value")).toString();
            // The pk value is the position within the primary key, starting at 1, with 0 for other
            // columns. Writing the key on the column itself suits tables whose key is a single
            // column, which the listed tables have to be.
            if (c.value(QStringLiteral("pk")).toInt() == 1) def += QStringLiteral(" PRIMARY KEY");
            defs << def;
            kept.insert(name);
        }
        // The UNIQUE constraints of the table, where all their columns exist.
        for (const auto& idx :
             reference.select(QStringLiteral("PRAGMA index_list(%1)").arg(SqlRunner::quoteIdentifier(table)))) {
            // Origin "u" marks a UNIQUE constraint. The primary key is already part of its column,
            // and indexes made with CREATE INDEX are not carried over to the old database.
            if (idx.value(QStringLiteral("origin")).toString() != QLatin1String("u")) continue;
            QStringList cols;
            for (const auto& ic :
                 reference.select(QStringLiteral("PRAGMA index_info(%1)")
                                      .arg(SqlRunner::quoteIdentifier(idx.value(QStringLiteral("name")).toString()))))
                cols << ic.value(QStringLiteral("name")).toString();
            // A constraint is kept only when all its columns were kept. Naming a column that this
            // version lacks would make the CREATE TABLE fail.
            bool all = true;
            for (const QString& c : cols) all = all && kept.contains(c);
            if (all) defs << QStringLiteral("UNIQUE(%1)").arg(cols.join(QStringLiteral(", ")));
        }
        target.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                        .arg(SqlRunner::quoteIdentifier(table), defs.join(QStringLiteral(", "))));
    }
    // Set after all tables exist, so a mismatch that throws on the way leaves the target without
    // the version number.
    target.setUserVersion(version);
}

// Lets a test name just the values it cares about. Columns that are nullable or have a default are
// left out of the statement, so the database fills them itself. A key in extra that is not a
// column of the table makes the insert fail.
void insertMinimalRow(SqlRunner& db, const QString& table, const QString& id, const QVariantMap& extra) {
    QVariantMap values = extra;
    for (const auto& c : db.select(QStringLiteral("PRAGMA table_info(%1)").arg(SqlRunner::quoteIdentifier(table)))) {
        const QString name = c.value(QStringLiteral("name")).toString();
        // The id argument wins over an "id" entry in extra. In a table without such a column it
        // goes unused.
        if (name == QLatin1String("id"))
            values.insert(name, id);
        else if (!values.contains(name) && c.value(QStringLiteral("notnull")).toInt() == 1 &&
                 c.value(QStringLiteral("dflt_value")).isNull())
            values.insert(name, QStringLiteral("x"));
    }
    QStringList cols, marks;
    QVariantList args;
    // Names, marks and arguments are collected in the same pass, so the n-th mark belongs to the
    // n-th column. Names have to be quoted into the text, while values are bound.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << SqlRunner::quoteIdentifier(it.key());
        marks << QStringLiteral("?");
        args << it.value();
    }
    db.exec(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(SqlRunner::quoteIdentifier(table), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        args);
}

// Prints one line per row, grouped by table name, so two states of a database can be compared as
// text. An empty table leaves no line and cannot be told from a missing one.
QString dumpContents(SqlRunner& db) {
    QStringList out;
    const auto tables =
        db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                 "ESCAPE '\\' ORDER BY name"));
    for (const auto& t : tables) {
        const QString table = t.value(QStringLiteral("name")).toString();
        // Without an ORDER BY, SQLite does not promise any order, and equal contents could print
        // differently. Sorting by rowid requires ordinary tables, not ones declared WITHOUT ROWID.
        for (const auto& row :
             db.select(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(SqlRunner::quoteIdentifier(table)))) {
            QStringList cells;
            // The row is a map sorted by key, so cells appear in alphabetical order of their
            // column names. Tables whose columns were added in a different order therefore still
            // print the same. NULL is spelled out, while an empty string leaves nothing after the
            // equals sign.
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                cells << it.key() + QLatin1Char('=') +
                             (it.value().isNull() ? QStringLiteral("NULL") : it.value().toString());
            out << table + QStringLiteral(": ") + cells.join(QStringLiteral(", "));
        }
    }
    return out.join(QLatin1Char('\n'));
}

}  // namespace qpos::test
