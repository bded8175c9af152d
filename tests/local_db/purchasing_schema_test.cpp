/*
 * Checks the schema steps for purchase orders, receiving and the supplier ledger, from the objects
 * they create to the rules their tables enforce. Most tests call the steps directly on a fixture
 * database, in the order purchase orders, receiving, ledger, and then insert rows to see what is
 * refused or filled in. The last test goes through AppDatabase instead, to show that its receiving
 * call also brings the purchase order tables with it.
 */
#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "local_db/family_schema_fixture.h"
#include "local_db/schema/schema.h"
#include "support/temp_app_data.h"

using namespace qpos;
using qpos::test::FamilySchemaDb;

TEST(PurchasingSchemaTest, StepsCreateTheirObjectsAndRepeatCleanly) {
    // The last list of each row is empty because these steps are checked for whole tables and
    // their indexes, not for columns added to tables from elsewhere.
    test::expectStepsCreateAndRepeatCleanly({
        {"purchase orders",
         &schema::ensurePurchaseOrderSchema,
         {"purchase_orders", "purchase_order_items", "purchase_order_history"},
         {"idx_purchase_orders_status", "idx_purchase_orders_supplier", "idx_purchase_orders_branch",
          "idx_purchase_order_items_po"},
         {}},
        {"receiving",
         &schema::ensureReceivingSchema,
         {"stock_receipts", "stock_receipt_items", "supplier_returns"},
         {"idx_stock_receipts_po", "idx_stock_receipts_number", "idx_stock_receipt_items_receipt",
          "idx_stock_receipt_items_po_item", "idx_supplier_returns_receipt"},
         {}},
        {"supplier ledger",
         &schema::ensureSupplierLedgerSchema,
         {"suppliers", "supplier_payables", "supplier_ledger_entries", "supplier_payments"},
         {"idx_supplier_payables_receipt", "idx_suppliers_name", "idx_supplier_payables_supplier",
          "idx_supplier_payables_reference", "idx_supplier_ledger_supplier", "idx_supplier_ledger_reference",
          "idx_supplier_payments_supplier"},
         {}},
    });
}

// Inserts pairs of rows that differ only in id, so a refused second row points to a unique rule on
// a number, code or receipt and not to the primary key.
TEST(PurchasingSchemaTest, NumbersAndCodesAreUnique) {
    FamilySchemaDb fx;
    schema::ensurePurchaseOrderSchema(fx.db());
    schema::ensureReceivingSchema(fx.db());
    schema::ensureSupplierLedgerSchema(fx.db());
    struct Case {
        const char* name;
        const char* sql;  // bound with an id
        const char* firstId;
        const char* secondId;
        // False marks a pair where both rows must be accepted, which lets the same loop check
        // where a unique rule stops.
        bool secondRefused;
    };
    // All cases share one database and rows stay in place between them. The two payable cases
    // write to the same table, so their ids run from pay1 to pay4 without repeats. The last pair
    // leaves out stock_receipt_id and shares the reference 'ADJ', yet both rows are accepted: the
    // limit of one payable per receipt does not reach rows without a receipt, and a reference
    // number may repeat.
    const std::vector<Case> cases = {
        {"po number",
         "INSERT INTO purchase_orders (id, po_number, supplier_name, created_at, updated_at) "
         "VALUES (?, 'PO-1', 'Acme', 't', 't')",
         "po1", "po2", true},
        {"receipt number",
         "INSERT INTO stock_receipts (id, receipt_number, purchase_order_id, po_number, "
         "received_at) VALUES (?, 'RR-1', 'po1', 'PO-1', 't')",
         "rr1", "rr2", true},
        {"return number",
         "INSERT INTO supplier_returns (id, return_number, stock_receipt_id, "
         "stock_receipt_item_id, purchase_order_id, po_number, product_id, product_name, "
         "returned_at) VALUES (?, 'RT-1', 'rr1', 'ri1', 'po1', 'PO-1', 'p1', 'Soap', 't')",
         "rt1", "rt2", true},
        {"supplier code",
         "INSERT INTO suppliers (id, supplier_code, name, created_at, updated_at) "
         "VALUES (?, 'SUP-1', 'Acme', 't', 't')",
         "s1", "s2", true},
        {"payable of one receipt",
         "INSERT INTO supplier_payables (id, supplier_id, supplier_name, "
         "stock_receipt_id, reference_number, created_at, updated_at) "
         "VALUES (?, 's1', 'Acme', 'rr1', 'RR-1', 't', 't')",
         "pay1", "pay2", true},
        {"payables without receipt",
         "INSERT INTO supplier_payables (id, supplier_id, supplier_name, "
         "reference_number, created_at, updated_at) "
         "VALUES (?, 's1', 'Acme', 'ADJ', 't', 't')",
         "pay3", "pay4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted first row proves that the statement itself is valid, so a refusal of the
        // second can be put down to the repeated value.
        EXPECT_FALSE(fx.refused(QString::fromLatin1(c.sql), {QString::fromLatin1(c.firstId)}));
        EXPECT_EQ(fx.refused(QString::fromLatin1(c.sql), {QString::fromLatin1(c.secondId)}), c.secondRefused);
    }
}

TEST(PurchasingSchemaTest, BareRowsReadTheDefaults) {
    FamilySchemaDb fx;
    schema::ensurePurchaseOrderSchema(fx.db());
    schema::ensureReceivingSchema(fx.db());
    schema::ensureSupplierLedgerSchema(fx.db());
    // Each insert names only some columns and leaves the ones queried below to their defaults.
    // Parents come before the rows that refer to them, as in po1, pi1, rr1, ri1, rt1 and then s1,
    // pay1. One row per table lets the queries do without a WHERE clause.
    for (const char* sql : {
             "INSERT INTO purchase_orders (id, po_number, supplier_name, created_at, updated_at) "
             "VALUES ('po1', 'PO-1', 'Acme', 't', 't')",
             "INSERT INTO purchase_order_items (id, purchase_order_id, product_id, product_name) "
             "VALUES ('pi1', 'po1', 'p1', 'Soap')",
             "INSERT INTO stock_receipts (id, receipt_number, purchase_order_id, po_number, received_at) "
             "VALUES ('rr1', 'RR-1', 'po1', 'PO-1', 't')",
             "INSERT INTO stock_receipt_items (id, stock_receipt_id, purchase_order_item_id, product_id, "
             "product_name) VALUES ('ri1', 'rr1', 'pi1', 'p1', 'Soap')",
             "INSERT INTO supplier_returns (id, return_number, stock_receipt_id, stock_receipt_item_id, "
             "purchase_order_id, po_number, product_id, product_name, returned_at) "
             "VALUES ('rt1', 'RT-1', 'rr1', 'ri1', 'po1', 'PO-1', 'p1', 'Soap', 't')",
             "INSERT INTO suppliers (id, supplier_code, name, created_at, updated_at) "
             "VALUES ('s1', 'SUP-1', 'Acme', 't', 't')",
             "INSERT INTO supplier_payables (id, supplier_id, supplier_name, reference_number, created_at, "
             "updated_at) VALUES ('pay1', 's1', 'Acme', 'RR-1', 't', 't')",
         })
        fx.db().exec(QString::fromLatin1(sql));
    struct Case {
        const char* query;
        const char* want;
    };
    // The columns are joined with '|' so one string covers several defaults, and a NULL in any of
    // them makes the whole result NULL. The wanted "1.0" also pins the type of conversion_qty,
    // since SQLite writes a real one as "1.0" and an integer one as "1".
    const std::vector<Case> cases = {
        {"SELECT status || '|' || branch_code || '|' || attachments_json FROM purchase_orders", "draft|MAIN|[]"},
        {"SELECT unit || '|' || conversion_qty FROM purchase_order_items", "Piece|1.0"},
        {"SELECT status || '|' || branch_code || '|' || attachments_json FROM stock_receipts", "received|MAIN|[]"},
        {"SELECT unit || '|' || conversion_qty FROM stock_receipt_items", "Piece|1.0"},
        {"SELECT status || '|' || unit FROM supplier_returns", "returned|Piece"},
        {"SELECT credit_terms || '|' || status FROM suppliers", "Cash|active"},
        {"SELECT status FROM supplier_payables", "not_due"},
    };
    // The query is added to the failure message because the loop sets no trace to tell the cases
    // apart.
    for (const auto& c : cases)
        EXPECT_EQ(fx.db().scalar(QString::fromLatin1(c.query)).toString(), QString::fromLatin1(c.want)) << c.query;
}

TEST(PurchasingSchemaTest, PublicReceivingEnsureMakesPurchaseOrderTablesFirst) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    // Dropping both tables means that only the call below can bring them back. IF EXISTS keeps the
    // setup independent of what the fresh database already holds.
    db.execute(QStringLiteral("DROP TABLE IF EXISTS purchase_orders"));
    db.execute(QStringLiteral("DROP TABLE IF EXISTS stock_receipts"));
    // One call has to be enough here, whereas the tests above run the purchase order step
    // themselves before the receiving step.
    db.ensureReceivingSchema();
    EXPECT_TRUE(db.instance().tableExists(QStringLiteral("purchase_orders")));
    EXPECT_TRUE(db.instance().tableExists(QStringLiteral("purchase_order_history")));
    EXPECT_TRUE(db.instance().tableExists(QStringLiteral("stock_receipts")));
    EXPECT_TRUE(db.instance().tableExists(QStringLiteral("supplier_returns")));
}
