// Schema steps of purchasing: purchase orders, receiving and returns, and the
// supplier master with payables, ledger entries and payments. These steps only
// create tables and indexes; they add no column elsewhere and write no rows.
#include <initializer_list>

#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

// Lays down storage for the path of a purchase: an order with its lines, the receipts that point
// back to them, the returns that point to a receipt line, and the debt to the supplier that may
// follow. The links are plain text ids without foreign keys, so no step needs another's tables,
// and deleting an order neither fails nor removes its receipts. Names and order numbers are copied
// into the dependent rows, so a later rename does not reach them. A repeated run skips what exists
// and does not alter a table already there.
void ensurePurchaseOrderSchema(SqlRunner& db) {
    // po_number is unique over the whole table, not per branch: if MAIN has used a number, an
    // insert of the same number for another branch is refused. Approval and receipt times default
    // to an empty string and cannot be NULL, so a test with IS NULL finds no open order.
    // attachments_json starts as '[]', which parses as an empty array. The totals are stored
    // values that no constraint compares with the item rows. The status index lists the orders of
    // one status newest first.
    run(db, {"CREATE TABLE IF NOT EXISTS purchase_orders ("
             "id TEXT PRIMARY KEY, "
             "po_number TEXT NOT NULL UNIQUE, "
             "branch_id TEXT NOT NULL DEFAULT '', "
             "branch_code TEXT NOT NULL DEFAULT 'MAIN', "
             "supplier_name TEXT NOT NULL, "
             "contact_person TEXT NOT NULL DEFAULT '', "
             "phone TEXT NOT NULL DEFAULT '', "
             "address TEXT NOT NULL DEFAULT '', "
             "terms TEXT NOT NULL DEFAULT '', "
             "status TEXT NOT NULL DEFAULT 'draft', "
             "subtotal REAL NOT NULL DEFAULT 0, "
             "discount_total REAL NOT NULL DEFAULT 0, "
             "tax_total REAL NOT NULL DEFAULT 0, "
             "grand_total REAL NOT NULL DEFAULT 0, "
             "created_by TEXT NOT NULL DEFAULT '', "
             "approved_by TEXT NOT NULL DEFAULT '', "
             "received_by TEXT NOT NULL DEFAULT '', "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL, "
             "approved_at TEXT NOT NULL DEFAULT '', "
             "received_at TEXT NOT NULL DEFAULT '', "
             "notes TEXT NOT NULL DEFAULT '', "
             "attachments_json TEXT NOT NULL DEFAULT '[]')",
             "CREATE TABLE IF NOT EXISTS purchase_order_items ("
             "id TEXT PRIMARY KEY, "
             "purchase_order_id TEXT NOT NULL, "
             "product_id TEXT NOT NULL, "
             "product_name TEXT NOT NULL, "
             "sku TEXT NOT NULL DEFAULT '', "
             "barcode TEXT NOT NULL DEFAULT '', "
             "quantity REAL NOT NULL DEFAULT 0, "
             "unit TEXT NOT NULL DEFAULT 'Piece', "
             "conversion_qty REAL NOT NULL DEFAULT 1, "
             "cost REAL NOT NULL DEFAULT 0, "
             "discount REAL NOT NULL DEFAULT 0, "
             "tax REAL NOT NULL DEFAULT 0, "
             "subtotal REAL NOT NULL DEFAULT 0, "
             "notes TEXT NOT NULL DEFAULT '')",
             "CREATE TABLE IF NOT EXISTS purchase_order_history ("
             "id TEXT PRIMARY KEY, "
             "purchase_order_id TEXT NOT NULL, "
             "po_number TEXT NOT NULL, "
             "action TEXT NOT NULL, "
             "user_name TEXT NOT NULL DEFAULT '', "
             "status TEXT NOT NULL DEFAULT '', "
             "created_at TEXT NOT NULL)",
             "CREATE INDEX IF NOT EXISTS idx_purchase_orders_status "
             "ON purchase_orders(status, created_at DESC)",
             "CREATE INDEX IF NOT EXISTS idx_purchase_orders_supplier "
             "ON purchase_orders(supplier_name, po_number)",
             "CREATE INDEX IF NOT EXISTS idx_purchase_orders_branch "
             "ON purchase_orders(branch_code, po_number)",
             "CREATE INDEX IF NOT EXISTS idx_purchase_order_items_po "
             "ON purchase_order_items(purchase_order_id)"});
}

// Receipts are kept apart from orders because one order may arrive in several deliveries:
// purchase_order_id is indexed but not unique. For a line of 100 pieces delivered as 60 and then
// 40, two stock_receipt_items rows carry the same purchase_order_item_id, and their received_qty
// adds up to 100. The index on that column finds those rows without reading the whole table.
// Making either link unique would refuse the second delivery.
void ensureReceivingSchema(SqlRunner& db) {
    // The received, damaged, missing and rejected amounts are independent columns, and no
    // constraint makes them agree with ordered_qty; the writer has to. A supplier return has no
    // item table: each row is one product line with its own unique return_number, so sending back
    // two products from a receipt takes two rows and two numbers. received_at and returned_at have
    // no default, so an insert that omits them fails, while an omitted status already reads
    // 'received' or 'returned'.
    run(db, {"CREATE TABLE IF NOT EXISTS stock_receipts ("
             "id TEXT PRIMARY KEY, "
             "receipt_number TEXT NOT NULL UNIQUE, "
             "purchase_order_id TEXT NOT NULL, "
             "po_number TEXT NOT NULL, "
             "branch_id TEXT NOT NULL DEFAULT '', "
             "branch_code TEXT NOT NULL DEFAULT 'MAIN', "
             "supplier_name TEXT NOT NULL DEFAULT '', "
             "status TEXT NOT NULL DEFAULT 'received', "
             "freight REAL NOT NULL DEFAULT 0, "
             "additional_charges REAL NOT NULL DEFAULT 0, "
             "discount_total REAL NOT NULL DEFAULT 0, "
             "total_received_cost REAL NOT NULL DEFAULT 0, "
             "received_by TEXT NOT NULL DEFAULT '', "
             "received_at TEXT NOT NULL, "
             "notes TEXT NOT NULL DEFAULT '', "
             "attachments_json TEXT NOT NULL DEFAULT '[]')",
             "CREATE TABLE IF NOT EXISTS stock_receipt_items ("
             "id TEXT PRIMARY KEY, "
             "stock_receipt_id TEXT NOT NULL, "
             "purchase_order_item_id TEXT NOT NULL, "
             "product_id TEXT NOT NULL, "
             "product_name TEXT NOT NULL, "
             "ordered_qty REAL NOT NULL DEFAULT 0, "
             "received_qty REAL NOT NULL DEFAULT 0, "
             "damaged_qty REAL NOT NULL DEFAULT 0, "
             "missing_qty REAL NOT NULL DEFAULT 0, "
             "rejected_qty REAL NOT NULL DEFAULT 0, "
             "unit TEXT NOT NULL DEFAULT 'Piece', "
             "conversion_qty REAL NOT NULL DEFAULT 1, "
             "actual_cost REAL NOT NULL DEFAULT 0, "
             "subtotal REAL NOT NULL DEFAULT 0, "
             "reason TEXT NOT NULL DEFAULT '')",
             "CREATE TABLE IF NOT EXISTS supplier_returns ("
             "id TEXT PRIMARY KEY, "
             "return_number TEXT NOT NULL UNIQUE, "
             "stock_receipt_id TEXT NOT NULL, "
             "stock_receipt_item_id TEXT NOT NULL, "
             "purchase_order_id TEXT NOT NULL, "
             "po_number TEXT NOT NULL, "
             "product_id TEXT NOT NULL, "
             "product_name TEXT NOT NULL, "
             "quantity REAL NOT NULL DEFAULT 0, "
             "unit TEXT NOT NULL DEFAULT 'Piece', "
             "conversion_qty REAL NOT NULL DEFAULT 1, "
             "reason TEXT NOT NULL DEFAULT '', "
             "returned_by TEXT NOT NULL DEFAULT '', "
             "returned_at TEXT NOT NULL, "
             "status TEXT NOT NULL DEFAULT 'returned', "
             "note TEXT NOT NULL DEFAULT '')",
             "CREATE INDEX IF NOT EXISTS idx_stock_receipts_po "
             "ON stock_receipts(purchase_order_id, received_at DESC)",
             "CREATE INDEX IF NOT EXISTS idx_stock_receipts_number "
             "ON stock_receipts(receipt_number, po_number)",
             "CREATE INDEX IF NOT EXISTS idx_stock_receipt_items_receipt "
             "ON stock_receipt_items(stock_receipt_id)",
             "CREATE INDEX IF NOT EXISTS idx_stock_receipt_items_po_item "
             "ON stock_receipt_items(purchase_order_item_id)",
             "CREATE INDEX IF NOT EXISTS idx_supplier_returns_receipt "
             "ON supplier_returns(stock_receipt_id, returned_at DESC)"});
}

// Running results are stored in three places: the supplier's current_payable_balance, the balance
// of each payable and balance_after in the ledger. No trigger recomputes them, so code that
// records a payment must update them together, best in one transaction, or they drift apart. For
// example, a payable of 1000 with 400 paid needs its balance written as 600. A supplier_payments
// row names the supplier but has no payable id, so the table alone does not tell which payable an
// amount settled.
void ensureSupplierLedgerSchema(SqlRunner& db) {
    // The unique index on supplier_payables is partial so that a receipt creates at most one
    // payable while debts without a receipt stay possible. A second row for receipt 'r1' is
    // refused, but three rows with an empty stock_receipt_id are accepted; a plain UNIQUE would
    // admit just one of those. An upsert that targets this index must repeat its WHERE condition,
    // or SQLite does not match it. Creating the index fails if the table already holds two
    // payables for one receipt.
    run(db, {"CREATE TABLE IF NOT EXISTS suppliers ("
             "id TEXT PRIMARY KEY, "
             "supplier_code TEXT NOT NULL UNIQUE, "
             "name TEXT NOT NULL, "
             "contact_person TEXT NOT NULL DEFAULT '', "
             "phone TEXT NOT NULL DEFAULT '', "
             "address TEXT NOT NULL DEFAULT '', "
             "credit_terms TEXT NOT NULL DEFAULT 'Cash', "
             "credit_limit REAL NOT NULL DEFAULT 0, "
             "current_payable_balance REAL NOT NULL DEFAULT 0, "
             "default_due_days INTEGER NOT NULL DEFAULT 0, "
             "status TEXT NOT NULL DEFAULT 'active', "
             "notes TEXT NOT NULL DEFAULT '', "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS supplier_payables ("
             "id TEXT PRIMARY KEY, "
             "supplier_id TEXT NOT NULL, "
             "supplier_name TEXT NOT NULL, "
             "purchase_order_id TEXT NOT NULL DEFAULT '', "
             "stock_receipt_id TEXT NOT NULL DEFAULT '', "
             "reference_number TEXT NOT NULL, "
             "original_amount REAL NOT NULL DEFAULT 0, "
             "paid_amount REAL NOT NULL DEFAULT 0, "
             "balance REAL NOT NULL DEFAULT 0, "
             "due_date TEXT NOT NULL DEFAULT '', "
             "status TEXT NOT NULL DEFAULT 'not_due', "
             "created_by TEXT NOT NULL DEFAULT '', "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS supplier_ledger_entries ("
             "id TEXT PRIMARY KEY, "
             "supplier_id TEXT NOT NULL, "
             "supplier_name TEXT NOT NULL, "
             "purchase_order_id TEXT NOT NULL DEFAULT '', "
             "stock_receipt_id TEXT NOT NULL DEFAULT '', "
             "reference_number TEXT NOT NULL, "
             "entry_type TEXT NOT NULL, "
             "debit REAL NOT NULL DEFAULT 0, "
             "credit REAL NOT NULL DEFAULT 0, "
             "balance_after REAL NOT NULL DEFAULT 0, "
             "due_date TEXT NOT NULL DEFAULT '', "
             "payment_method TEXT NOT NULL DEFAULT '', "
             "payment_reference TEXT NOT NULL DEFAULT '', "
             "notes TEXT NOT NULL DEFAULT '', "
             "created_by TEXT NOT NULL DEFAULT '', "
             "created_at TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS supplier_payments ("
             "id TEXT PRIMARY KEY, "
             "supplier_id TEXT NOT NULL, "
             "supplier_name TEXT NOT NULL, "
             "amount REAL NOT NULL DEFAULT 0, "
             "payment_method TEXT NOT NULL DEFAULT '', "
             "payment_reference TEXT NOT NULL DEFAULT '', "
             "payment_date TEXT NOT NULL, "
             "notes TEXT NOT NULL DEFAULT '', "
             "created_by TEXT NOT NULL DEFAULT '', "
             "created_at TEXT NOT NULL)",
             "CREATE UNIQUE INDEX IF NOT EXISTS idx_supplier_payables_receipt "
             "ON supplier_payables(stock_receipt_id) WHERE stock_receipt_id <> ''",
             "CREATE INDEX IF NOT EXISTS idx_suppliers_name ON suppliers(name, supplier_code)",
             "CREATE INDEX IF NOT EXISTS idx_supplier_payables_supplier "
             "ON supplier_payables(supplier_id, status, due_date)",
             "CREATE INDEX IF NOT EXISTS idx_supplier_payables_reference "
             "ON supplier_payables(reference_number)",
             "CREATE INDEX IF NOT EXISTS idx_supplier_ledger_supplier "
             "ON supplier_ledger_entries(supplier_id, created_at DESC)",
             "CREATE INDEX IF NOT EXISTS idx_supplier_ledger_reference "
             "ON supplier_ledger_entries(reference_number)",
             "CREATE INDEX IF NOT EXISTS idx_supplier_payments_supplier "
             "ON supplier_payments(supplier_id, payment_date DESC)"});
}

}  // namespace qpos::schema
