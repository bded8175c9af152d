// Schema step of the electronics module's serialised units.
#include "local_db/schema/schema.h"
#include "local_db/schema/schema_support.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

void ensureElectronicsSerialSchema(SqlRunner& db) {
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

}  // namespace qpos::schema
