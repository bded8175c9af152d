/*
 * Checks the schema steps for customer invoice details, the customer ledger, taxes, payment
 * methods and invoice settings. The first test hands all five to a shared helper together with the
 * objects they must create. The others cover what a list of names cannot show: how available
 * credit is filled in, which duplicate rows are refused, how an older table is extended and which
 * values a new settings row reads.
 */
#include <gtest/gtest.h>

#include "local_db/family_schema_fixture.h"
#include "local_db/schema/schema.h"

using namespace qpos;
using qpos::test::FamilySchemaDb;

TEST(TaxCustomerSchemaTest, StepsCreateTheirObjectsAndRepeatCleanly) {
    // Each entry holds a label, the step, its tables, its indexes and its columns written as
    // table.column. An entry with two empty lists, such as the invoice settings, names only
    // columns on tables that other code creates.
    test::expectStepsCreateAndRepeatCleanly({
        {"customer invoice details",
         &schema::ensureCustomerInvoiceInfoSchema,
         {},
         {},
         {"transactions.customer_tin", "transactions.customer_email", "customers.tin", "customers.business_name",
          "customers.email", "settings.customer_invoice_checkout_enabled", "settings.customer_invoice_save_to_list"}},
        {"customer ledger",
         &schema::ensureCustomerLedgerSchema,
         {"customer_ledger_entries"},
         {"idx_customer_ledger_customer", "idx_customer_ledger_due", "idx_customer_ledger_sale_debit"},
         {"customers.credit_enabled", "customers.available_credit", "customers.default_due_days",
          "transactions.due_date", "transactions.amount_due"}},
        {"tax engine",
         &schema::ensureTaxEngineSchema,
         {"tax_breakdowns", "tax_audit_logs"},
         {"idx_tax_breakdowns_transaction"},
         {"products.tax_type", "settings.tax_mode", "settings.tax_pricing_mode"}},
        {"payment methods",
         &schema::ensurePaymentMethodSchema,
         {"payment_method_audit_logs"},
         {},
         {"transactions.payment_method_id", "transactions.payment_reference", "payments.payment_method_id",
          "payments.reference_number", "payments.paid_at", "payments.cashier_id"}},
        {"invoice settings",
         &schema::ensureInvoiceSettingsSchema,
         {},
         {},
         {"settings.invoice_title", "settings.invoice_default_footer", "settings.invoice_show_customer_info",
          "settings.invoice_print_preview_enabled"}},
    });
}

// A zero available_credit is replaced by limit minus balance, held at 0. So c1 gets 5000 - 1200 =
// 3800, c2 would get -1000 and stays at 0, c4 keeps its 250 because it is not zero, and c5 has no
// limit and stays at 0 despite owing 300.
TEST(TaxCustomerSchemaTest, AvailableCreditFixUp) {
    struct Case {
        const char* id;
        double limit, balance, available;
        double want;
    };
    const std::vector<Case> cases = {
        {"c1", 5000, 1200, 0, 3800},  {"c2", 5000, 6000, 0, 0}, {"c3", 0, 0, 0, 0},
        {"c4", 5000, 1200, 250, 250}, {"c5", 0, 300, 0, 0},
    };
    FamilySchemaDb fx;
    // This run only prepares the table: the inserts below name available_credit, a column this
    // step adds.
    schema::ensureCustomerLedgerSchema(fx.db());
    for (const auto& c : cases)
        fx.db().exec(QStringLiteral("INSERT INTO customers (id, name, created_at, credit_limit, current_balance, "
                                    "available_credit) VALUES (?, 'Cust', 't', ?, ?, ?)"),
                     {QString::fromLatin1(c.id), c.limit, c.balance, c.available});
    // The run under test, since it is the first to meet customer rows.
    schema::ensureCustomerLedgerSchema(fx.db());
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(fx.db()
                             .scalar(QStringLiteral("SELECT available_credit FROM customers WHERE id = ?"),
                                     {QString::fromLatin1(c.id)})
                             .toDouble(),
                         c.want)
            << c.id;
    // Another run must leave the result alone. c2 is the telling row: it still has a limit and
    // zero credit, so it looks unfilled again and must come out as 0 once more.
    const QString first = fx.snapshot();
    schema::ensureCustomerLedgerSchema(fx.db());
    EXPECT_EQ(fx.snapshot(), first);
}

TEST(TaxCustomerSchemaTest, OneDebitPerSaleAndOneBreakdownPerSale) {
    FamilySchemaDb fx;
    schema::ensureCustomerLedgerSchema(fx.db());
    schema::ensureTaxEngineSchema(fx.db());
    const QString entry = QStringLiteral(
        "INSERT INTO customer_ledger_entries (id, customer_id, sale_id, entry_type, created_at) "
        "VALUES (?, 'c1', ?, ?, 't')");
    struct Case {
        const char* id;
        QVariant sale;
        const char* type;
        bool refused;
    };
    // The cases build on each other in one database: e2 is refused because e1 already holds the
    // debit of sale-1. The payments e3 and e4 share that sale and are both accepted, so the key
    // covers debits only. e5 and e6 have no sale, and SQLite does not treat NULLs as equal in a
    // unique index.
    const std::vector<Case> cases = {
        {"e1", QStringLiteral("sale-1"), "debit", false},
        {"e2", QStringLiteral("sale-1"), "debit", true},
        {"e3", QStringLiteral("sale-1"), "payment", false},
        {"e4", QStringLiteral("sale-1"), "payment", false},
        {"e5", QVariant(), "debit", false},
        {"e6", QVariant(), "debit", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fx.refused(entry, {QString::fromLatin1(c.id), c.sale, QString::fromLatin1(c.type)}), c.refused)
            << c.id;

    const QString breakdown = QStringLiteral(
        "INSERT INTO tax_breakdowns (id, transaction_id, created_at, updated_at) VALUES (?, 'sale-1', 't', 't')");
    EXPECT_FALSE(fx.refused(breakdown, {"b1"}));
    // b2 is a new id, so the refusal can only come from the repeated transaction_id.
    EXPECT_TRUE(fx.refused(breakdown, {"b2"}));
}

TEST(TaxCustomerSchemaTest, OldBreakdownTableGainsItsLateColumns) {
    FamilySchemaDb fx;
    // Built by hand before the step runs, with five columns only. A step that merely created the
    // table when absent would leave it this way.
    fx.db().exec(
        QStringLiteral("CREATE TABLE tax_breakdowns (id TEXT PRIMARY KEY, transaction_id TEXT NOT NULL "
                       "UNIQUE, gross_sales REAL NOT NULL DEFAULT 0, created_at TEXT NOT NULL, "
                       "updated_at TEXT NOT NULL)"));
    fx.db().exec(QStringLiteral("INSERT INTO tax_breakdowns VALUES ('b1', 's1', 112, 't', 't')"));
    schema::ensureTaxEngineSchema(fx.db());
    // The order is part of the check: SQLite appends added columns, so the five old ones stay in
    // front and the seven late ones follow in the order they were added.
    EXPECT_EQ(
        fx.db().columnNames(QStringLiteral("tax_breakdowns")),
        (QStringList{"id", "transaction_id", "gross_sales", "created_at", "updated_at", "sale_id", "regular_discount",
                     "senior_discount", "pwd_discount", "promo_discount", "manual_discount", "net_amount_due"}));
    const auto row = fx.db().select(QStringLiteral("SELECT * FROM tax_breakdowns")).first();
    // The row from before the change has no known sale, so sale_id reads NULL, while the amount
    // below reads as 0.
    EXPECT_TRUE(row.value("sale_id").isNull());
    EXPECT_EQ(row.value("net_amount_due").toDouble(), 0.0);
}

TEST(TaxCustomerSchemaTest, NewSettingsRowReadsTheColumnDefaults) {
    FamilySchemaDb fx;
    schema::ensureTaxEngineSchema(fx.db());
    schema::ensureInvoiceSettingsSchema(fx.db());
    schema::ensureCustomerInvoiceInfoSchema(fx.db());
    // All three steps must run first, as each adds columns to settings. The insert names only id
    // and store_name, so the values checked below are column defaults.
    fx.db().exec(QStringLiteral("INSERT INTO settings (id, store_name) VALUES ('default', 'Shop')"));
    const auto row = fx.db().select(QStringLiteral("SELECT * FROM settings")).first();
    EXPECT_EQ(row.value("tax_mode").toString(), QStringLiteral("non_vat"));
    EXPECT_EQ(row.value("tax_pricing_mode").toString(), QStringLiteral("inclusive"));
    EXPECT_EQ(row.value("invoice_title").toString(), QStringLiteral("SALES INVOICE"));
    EXPECT_EQ(row.value("invoice_default_footer").toString(), QStringLiteral("BIR Compliance Preparation"));
    EXPECT_EQ(row.value("customer_invoice_checkout_enabled").toInt(), 1);
    EXPECT_EQ(row.value("customer_invoice_require_tin").toInt(), 0);
}
