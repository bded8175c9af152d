#pragma once

// A scratch SQLite file holding the base tables in the shape of an older
// release (only the columns the family steps do not add themselves).

#include <gtest/gtest.h>
#include <vector>

#include "support/scratch_sqlite.h"

namespace qpos::test {

class FamilySchemaDb : public ScratchSqlite {
public:
    FamilySchemaDb() { createLegacyBaseTables(); }

private:
    void createLegacyBaseTables() {
        for (const char* sql : {
                 "CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT NOT NULL, unit TEXT NOT NULL, "
                 "cost_price REAL NOT NULL, selling_price REAL NOT NULL, stock_qty REAL NOT NULL, "
                 "low_stock_level REAL NOT NULL)",
                 "CREATE TABLE customers (id TEXT PRIMARY KEY, name TEXT NOT NULL, created_at TEXT NOT NULL)",
                 "CREATE TABLE \"transactions\" (id TEXT PRIMARY KEY, invoice_number TEXT NOT NULL UNIQUE, "
                 "cashier_id TEXT NOT NULL, cashier_name TEXT NOT NULL, subtotal REAL NOT NULL, "
                 "discount_total REAL NOT NULL, tax_total REAL NOT NULL, grand_total REAL NOT NULL, "
                 "payment_method TEXT NOT NULL, cash_received REAL NOT NULL, change_amount REAL NOT NULL, "
                 "status TEXT NOT NULL, notes TEXT, sync_status TEXT NOT NULL, created_at TEXT NOT NULL)",
                 "CREATE TABLE transaction_items (id TEXT PRIMARY KEY, transaction_id TEXT NOT NULL, "
                 "product_id TEXT NOT NULL, product_name TEXT NOT NULL, quantity REAL NOT NULL, "
                 "price REAL NOT NULL, discount REAL NOT NULL, total REAL NOT NULL)",
                 "CREATE TABLE payments (id TEXT PRIMARY KEY, transaction_id TEXT NOT NULL, method TEXT NOT NULL, "
                 "amount REAL NOT NULL, received_amount REAL NOT NULL, change_amount REAL NOT NULL, "
                 "notes TEXT, created_at TEXT NOT NULL)",
                 "CREATE TABLE stock_movements (id TEXT PRIMARY KEY, product_id TEXT NOT NULL, "
                 "product_name TEXT NOT NULL, type TEXT NOT NULL, quantity REAL NOT NULL, note TEXT NOT NULL, "
                 "created_at TEXT NOT NULL)",
                 "CREATE TABLE settings (id TEXT PRIMARY KEY, store_name TEXT NOT NULL)",
                 "CREATE TABLE coffee_usage_logs (id TEXT PRIMARY KEY, transaction_id TEXT NOT NULL, "
                 "created_at TEXT NOT NULL)",
                 "CREATE TABLE coffee_stock_movements (id TEXT PRIMARY KEY, ingredient_id TEXT NOT NULL, "
                 "created_at TEXT NOT NULL)",
             })
            db().exec(QString::fromLatin1(sql));
    }
};

// Inserts one sale with the NOT NULL columns of the legacy table filled.
inline void insertSale(SqlRunner& db, const QString& id, const QString& invoice, const QString& status) {
    db.exec(QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, "
                           "discount_total, tax_total, grand_total, payment_method, cash_received, change_amount, "
                           "status, sync_status, created_at) VALUES (?, ?, 'u1', 'Ana', 100, 0, 0, 100, 'cash', "
                           "100, 0, ?, 'pending', '2025-02-03T09:05:00.000')"),
            {id, invoice, status});
}

// One schema step: what it must create on the legacy base tables.
struct StepCase {
    const char* name;
    void (*step)(SqlRunner&);
    QStringList tables;
    QStringList indexes;
    // Columns "table.column" the step must add.
    QStringList columns;
};

// Each step alone on fresh legacy base tables creates what it names, and a
// second run leaves schema and data exactly as the first run left them.
inline void expectStepsCreateAndRepeatCleanly(const std::vector<StepCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FamilySchemaDb fx;
        c.step(fx.db());
        for (const auto& t : c.tables) EXPECT_TRUE(fx.hasObject(QStringLiteral("table"), t)) << t.toStdString();
        for (const auto& i : c.indexes) EXPECT_TRUE(fx.hasObject(QStringLiteral("index"), i)) << i.toStdString();
        for (const auto& tc : c.columns) {
            const QStringList parts = tc.split(QLatin1Char('.'));
            EXPECT_TRUE(fx.db().hasColumn(parts.at(0), parts.at(1))) << tc.toStdString();
        }
        const QString first = fx.snapshot();
        c.step(fx.db());
        EXPECT_EQ(fx.snapshot(), first);
    }
}

}  // namespace qpos::test
