#pragma once

// A scratch SQLite file with the few base tables that the role, branch and
// compliance schema steps extend, in their older form.

#include <string>

#include "support/scratch_sqlite.h"

namespace qpos::test {

class ScratchSchemaDb : public ScratchSqlite {
public:
    // Older base tables: only the columns the steps do not add themselves.
    void createBaseTables() {
        for (const char* sql : {
                 "CREATE TABLE users (id TEXT PRIMARY KEY, name TEXT NOT NULL, username TEXT NOT NULL UNIQUE, "
                 "password TEXT NOT NULL, role TEXT NOT NULL, pin TEXT, is_active INTEGER NOT NULL DEFAULT 1)",
                 "CREATE TABLE settings (id TEXT PRIMARY KEY, store_name TEXT NOT NULL, api_endpoint TEXT NOT NULL)",
                 "CREATE TABLE cashier_shifts (id TEXT PRIMARY KEY, cashier_user_id TEXT NOT NULL, "
                 "cashier_name TEXT NOT NULL, device_id TEXT NOT NULL, device_name TEXT NOT NULL, "
                 "opening_cash REAL NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'open', "
                 "opened_at TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
                 "CREATE TABLE \"transactions\" (id TEXT PRIMARY KEY, invoice_number TEXT NOT NULL UNIQUE, "
                 "terminal_id TEXT, cashier_id TEXT NOT NULL, payment_method TEXT NOT NULL, "
                 "total REAL NOT NULL, created_at TEXT NOT NULL)",
                 "CREATE TABLE transaction_items (id TEXT PRIMARY KEY, transaction_id TEXT NOT NULL)",
                 "CREATE TABLE stock_movements (id TEXT PRIMARY KEY, created_at TEXT NOT NULL)",
                 "CREATE TABLE x_readings (id TEXT PRIMARY KEY, business_date TEXT NOT NULL)",
                 "CREATE TABLE z_readings (id TEXT PRIMARY KEY, business_date TEXT NOT NULL)",
             })
            db().exec(QString::fromLatin1(sql));
    }

    std::string snapshot() { return ScratchSqlite::snapshot().toStdString(); }
};

}  // namespace qpos::test
