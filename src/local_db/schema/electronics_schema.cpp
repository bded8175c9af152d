// Schema steps of the electronics module: its serialised units, warranty
// claims, repair jobs, trade-ins and A4 document templates.
#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

// Creates the table of serialised units and its three lookup indexes. It stands apart from
// ensureElectronicsSchema so that a caller can have the units without the claims, repairs and
// trade-ins; the latest-schema pass runs it on its own and again through that wider step. IF NOT
// EXISTS leaves a table that is already there as it is, so a column added to this text reaches new
// databases only; existing ones also need it added as a column.
void ensureElectronicsSerialSchema(SqlRunner& db) {
    // The two lower(...) indexes serve a query only when it compares the same expression:
    // lower(serial_number) = lower(?) can use one, while serial_number = ? cannot. 'SN-Ab1' and
    // 'sn-aB1' both sit under 'sn-ab1'. Neither index is unique, so units that share a serial, or
    // leave it at the default '', are all accepted, and a lookup may find several rows. An insert
    // must give created_at and updated_at, which have no default; a row with just those and an id
    // starts as 'in_stock', with cost 0 and an empty sold_transaction_id rather than NULL.
    run(db, {"CREATE TABLE IF NOT EXISTS electronics_serial_items ("
             "id TEXT PRIMARY KEY, "
             "branch_id TEXT, "
             "product_id TEXT, "
             "customer_id TEXT, "
             "product_name TEXT NOT NULL DEFAULT '', "
             "serial_number TEXT NOT NULL DEFAULT '', "
             "imei_number TEXT NOT NULL DEFAULT '', "
             "model_number TEXT NOT NULL DEFAULT '', "
             "supplier_name TEXT NOT NULL DEFAULT '', "
             "cost REAL NOT NULL DEFAULT 0, "
             "selling_price REAL NOT NULL DEFAULT 0, "
             "status TEXT NOT NULL DEFAULT 'in_stock', "
             "warranty_start_date TEXT NOT NULL DEFAULT '', "
             "warranty_end_date TEXT NOT NULL DEFAULT '', "
             "warranty_type TEXT NOT NULL DEFAULT '', "
             "sold_transaction_id TEXT NOT NULL DEFAULT '', "
             "sold_at TEXT NOT NULL DEFAULT '', "
             "sync_status TEXT NOT NULL DEFAULT 'pending', "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL)",
             // The capture looks units up by product, and by serial or IMEI in any case.
             "CREATE INDEX IF NOT EXISTS idx_electronics_serial_items_product ON electronics_serial_items(product_id)",
             "CREATE INDEX IF NOT EXISTS idx_electronics_serial_items_serial "
             "ON electronics_serial_items(lower(serial_number))",
             "CREATE INDEX IF NOT EXISTS idx_electronics_serial_items_imei "
             "ON electronics_serial_items(lower(imei_number))"});
}

// Builds on the serial step: it adds the claims, repairs, trade-ins and templates tables, then the
// remaining two indexes of the units table. A database that has had only
// ensureElectronicsSerialSchema therefore lacks the indexes on product name and on updated_at;
// queries still work there, but scan the table.
void ensureElectronicsSchema(SqlRunner& db) {
    // Must come first: the list below ends with indexes on electronics_serial_items, and CREATE
    // INDEX IF NOT EXISTS still fails when the table itself is missing.
    ensureElectronicsSerialSchema(db);
    // Tables come before their indexes in the list. Claims, repairs and trade-ins keep their own
    // copies of customer and product text, so a later change to a unit does not alter them by
    // itself. The repair balance is a plain column: SQLite does not recompute it when a fee or
    // paid_amount changes, so the writer must store it. UNIQUE(template_key) also covers the
    // default '', so only one template can leave its key out. The updated_at indexes order times
    // as text, which matches time order only while writers use one sortable format; SQLite reads
    // them backwards for newest first.
    run(db, {"CREATE TABLE IF NOT EXISTS electronics_warranty_claims ("
             "id TEXT PRIMARY KEY, "
             "branch_id TEXT, "
             "serialized_item_id TEXT, "
             "customer_id TEXT, "
             "claim_number TEXT NOT NULL DEFAULT '', "
             "customer_name TEXT NOT NULL DEFAULT '', "
             "customer_contact TEXT NOT NULL DEFAULT '', "
             "product_name TEXT NOT NULL DEFAULT '', "
             "serial_number TEXT NOT NULL DEFAULT '', "
             "reported_issue TEXT NOT NULL DEFAULT '', "
             "warranty_status TEXT NOT NULL DEFAULT 'checking', "
             "resolution_action TEXT NOT NULL DEFAULT '', "
             "status TEXT NOT NULL DEFAULT 'received', "
             "received_at TEXT NOT NULL DEFAULT '', "
             "released_at TEXT NOT NULL DEFAULT '', "
             "sync_status TEXT NOT NULL DEFAULT 'pending', "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS electronics_repair_jobs ("
             "id TEXT PRIMARY KEY, "
             "branch_id TEXT, "
             "customer_id TEXT, "
             "job_number TEXT NOT NULL DEFAULT '', "
             "customer_name TEXT NOT NULL DEFAULT '', "
             "customer_contact TEXT NOT NULL DEFAULT '', "
             "device_name TEXT NOT NULL DEFAULT '', "
             "serial_number TEXT NOT NULL DEFAULT '', "
             "technician_name TEXT NOT NULL DEFAULT '', "
             "reported_issue TEXT NOT NULL DEFAULT '', "
             "diagnosis TEXT NOT NULL DEFAULT '', "
             "diagnostic_fee REAL NOT NULL DEFAULT 0, "
             "labor_fee REAL NOT NULL DEFAULT 0, "
             "parts_total REAL NOT NULL DEFAULT 0, "
             "paid_amount REAL NOT NULL DEFAULT 0, "
             "balance REAL NOT NULL DEFAULT 0, "
             "status TEXT NOT NULL DEFAULT 'received', "
             "received_at TEXT NOT NULL DEFAULT '', "
             "released_at TEXT NOT NULL DEFAULT '', "
             "sync_status TEXT NOT NULL DEFAULT 'pending', "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS electronics_trade_ins ("
             "id TEXT PRIMARY KEY, "
             "branch_id TEXT, "
             "customer_id TEXT, "
             "trade_number TEXT NOT NULL DEFAULT '', "
             "customer_name TEXT NOT NULL DEFAULT '', "
             "customer_contact TEXT NOT NULL DEFAULT '', "
             "product_name TEXT NOT NULL DEFAULT '', "
             "brand_model TEXT NOT NULL DEFAULT '', "
             "serial_number TEXT NOT NULL DEFAULT '', "
             "imei_number TEXT NOT NULL DEFAULT '', "
             "condition_grade TEXT NOT NULL DEFAULT 'good', "
             "condition_notes TEXT NOT NULL DEFAULT '', "
             "accessories_included TEXT NOT NULL DEFAULT '', "
             "appraisal_value REAL NOT NULL DEFAULT 0, "
             "resale_price REAL NOT NULL DEFAULT 0, "
             "status TEXT NOT NULL DEFAULT 'received', "
             "received_at TEXT NOT NULL DEFAULT '', "
             "listed_at TEXT NOT NULL DEFAULT '', "
             "sold_at TEXT NOT NULL DEFAULT '', "
             "sync_status TEXT NOT NULL DEFAULT 'pending', "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS electronics_print_templates ("
             "id TEXT PRIMARY KEY, "
             "template_key TEXT NOT NULL DEFAULT '', "
             "name TEXT NOT NULL DEFAULT '', "
             "paper_size TEXT NOT NULL DEFAULT 'A4', "
             "terms_text TEXT NOT NULL DEFAULT '', "
             "exclusions_text TEXT NOT NULL DEFAULT '', "
             "signature_name TEXT NOT NULL DEFAULT '', "
             "show_qr INTEGER NOT NULL DEFAULT 1, "
             "is_active INTEGER NOT NULL DEFAULT 1, "
             "sync_status TEXT NOT NULL DEFAULT 'pending', "
             "created_at TEXT NOT NULL, "
             "updated_at TEXT NOT NULL, "
             "UNIQUE(template_key))",
             // The checkout offers a product's units by its id or its name in any case.
             "CREATE INDEX IF NOT EXISTS idx_electronics_serial_items_name "
             "ON electronics_serial_items(lower(product_name))",
             // Lists show the newest rows first.
             "CREATE INDEX IF NOT EXISTS idx_electronics_serial_items_updated ON electronics_serial_items(updated_at)",
             "CREATE INDEX IF NOT EXISTS idx_electronics_warranty_claims_updated "
             "ON electronics_warranty_claims(updated_at)",
             "CREATE INDEX IF NOT EXISTS idx_electronics_repair_jobs_updated ON electronics_repair_jobs(updated_at)",
             "CREATE INDEX IF NOT EXISTS idx_electronics_trade_ins_updated ON electronics_trade_ins(updated_at)"});
}

}  // namespace qpos::schema
