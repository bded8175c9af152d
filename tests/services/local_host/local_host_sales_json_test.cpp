/*
 * Checks the ways sales travel as JSON between two stores: written from the database, read back
 * from a parsed tree or from raw text, and stored as a reply streams in. Each fast path is run
 * beside a slower path through records on the same input, and the results must match in bytes, in
 * bound values and kinds, or in table rows. The helpers above the tests build awkward sales, the
 * slow reference writing, and flat text forms of prepared rows. Writers under comparison share one
 * FakeClock, since a missing sale time is filled from it.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include "local_db/app_database.h"
#include "local_db/read_connection.h"
#include "models/transaction_bundle.h"
#include "repositories/transaction_repository.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_catalog_receiver.h"
#include "services/local_host/local_host_sales_json.h"
#include "support/future_wait.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"
#include "utils/compact_json.h"
#include "utils/lenient.h"

namespace qpos {
namespace {

// The sales text as the catalogue reply was first written: every row read
// into a map, made a record, and the bundle's map written as JSON.
QByteArray salesJsonThroughRecords(AppDatabase& db, const QStringList& slice, const Clock* clock) {
    QByteArray out;
    // Ids are bound, not spliced into the SQL, so quotes or control characters in them are
    // harmless. An id asked twice gives two marks, but IN still returns its row once; the repeat
    // is made later, by the walk over the slice.
    QVariantList args;
    QStringList marks;
    for (const QString& id : slice) {
        args << id;
        marks << QStringLiteral("?");
    }
    const QString in = marks.join(QLatin1Char(','));
    // Keyed by id because the query returns rows in no promised order. insert replaces, so when
    // two rows share an id the later one read is the one that gets written.
    QHash<QString, QVariantMap> sales;
    for (QVariantMap& row : db.rawQuery(QStringLiteral("SELECT * FROM transactions WHERE id IN (%1)").arg(in), args))
        sales.insert(readText(row.value(QStringLiteral("id"))), std::move(row));
    // Lines are grouped by the sale they name. ORDER BY rowid fixes their order within a sale to
    // the order of storing; without it SQLite could return them in the order of whichever index it
    // used.
    QHash<QString, QList<TransactionItem>> lines;
    for (const QVariantMap& row : db.rawQuery(
             QStringLiteral("SELECT * FROM transaction_items WHERE transaction_id IN (%1) ORDER BY rowid").arg(in),
             args))
        lines[readText(row.value(QStringLiteral("transaction_id")))].append(TransactionItem::fromMap(row));
    QHash<QString, Payment> payments;
    for (const QVariantMap& row : db.rawQuery(
             QStringLiteral("SELECT * FROM payments WHERE transaction_id IN (%1) ORDER BY rowid").arg(in), args)) {
        const QString id = readText(row.value(QStringLiteral("transaction_id")));
        // A bundle holds one payment, and the first by rowid wins. For a1 that is pay-a1; pay-a1-b
        // is read later and passed over.
        if (!payments.contains(id)) payments.insert(id, Payment::fromMap(row));
    }
    // Walking the slice, not the hash, sets the output order: the order asked, with an unknown id
    // giving nothing and a repeated id giving its bundle again.
    for (const QString& id : slice) {
        const auto sale = sales.constFind(id);
        if (sale == sales.constEnd()) continue;
        TransactionBundle bundle;
        bundle.transaction = PosTransaction::fromMap(*sale, clock);
        // value gives an empty list for a sale without lines, and the payment stays unset when
        // none was found, so such a sale is still written.
        bundle.items = lines.value(id);
        if (const auto payment = payments.constFind(id); payment != payments.constEnd()) bundle.payment = *payment;
        // The comma goes before every bundle but the first, so the result is a bare run of objects
        // without brackets. A caller puts it inside an array of its own, and no sales means no
        // bytes at all.
        if (!out.isEmpty()) out += ',';
        appendCompactJson(out, bundle.toMap());
    }
    return out;
}

// Sales whose columns hold what a shop's file may: texts that need escaping,
// numbers written as text and texts in number columns, blank and white-space
// optional columns, missing fall-backs, sales without lines or payment, a
// second payment, and amounts huge, tiny, negative and fractional.
void fillAwkwardSales(AppDatabase& db) {
    // Stores one sale with fixed plain values plus the extra columns given. extraColumns has to
    // begin with a comma, as it is spliced straight after created_at, and extra needs one value
    // for each column it names, in the same order.
    const auto sale = [&](const QString& id, const QString& extraColumns = {}, const QVariantList& extra = {}) {
        QVariantList args{id, QStringLiteral("INV-") + id};
        args << extra;
        QString marks;
        // One more mark for each extra value: the five extras of a4 give ", ?, ?, ?, ?, ?", which
        // follow the id, the invoice number and the fixed values.
        for (qsizetype i = 0; i < extra.size(); ++i) marks += QStringLiteral(", ?");
        db.execute(QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, "
                                  "discount_total, tax_total, grand_total, payment_method, cash_received, "
                                  "change_amount, status, sync_status, created_at%1) "
                                  "VALUES (?, ?, 'c1', 'Ana', 100, 0, 10.71, 100, 'Cash', 120, 20, 'completed', "
                                  "'synced', '2025-01-01T10:00:00.000'%2)")
                       .arg(extraColumns, marks),
                   args);
    };
    // The notes hold a quote, a backslash, a line feed, a tab and control characters, each needing
    // its own kind of JSON escape. The branch is blank, the terminal empty and the invoice type
    // padded, so trimming and fall-backs are met in one sale.
    sale(QStringLiteral("a1"), QStringLiteral(", notes, customer_name, branch_id, terminal_id, invoice_type"),
         {QStringLiteral("say \"hi\"\\ then\nnext\tline \x01\x1f\x7f"), QStringLiteral("Ñoño café ☕ 😀"),
          QStringLiteral("   "), QString(""), QStringLiteral("  sc  ")});
    // The delivery fee is 2 to the 53rd plus 2, in the range where doubles step by two, and the
    // markup percent is small enough to call for an exponent. Both show up any difference in how
    // numbers are turned into text.
    sale(QStringLiteral("a2"),
         QStringLiteral(", grand_total, subtotal, tax_total, delivery_fee, partner_markup_percent, amount_due"),
         {0.1 + 0.2, 1e17, -0.0, 9007199254740994.0, 1e-7, -12.345});
    // QString("") is empty but not null, unlike a default-made QString. The difference matters
    // here because an empty text and a NULL can lead to different fall-backs.
    sale(QStringLiteral("a3"),
         QStringLiteral(", updated_at, payment_method_name, payment_method, is_locked, "
                        "customer_tin, order_type, invoice_status"),
         {QString(""), QString(""), QString(""), QStringLiteral("yes"), 123456789, QStringLiteral(" "), QString("")});
    sale(QStringLiteral("a4"), QStringLiteral(", kitchen_sent_at, device_id, shift_id, is_locked, z_reading_id"),
         {QStringLiteral("2025-01-01T10:05:00.000"), QStringLiteral("till-1"), QStringLiteral("shift-1"), 1,
          QStringLiteral("z-1")});
    sale(QStringLiteral("a5"));  // no lines and no payment
    // The rider name carries U+2028 and U+2029, which JSON allows unescaped inside a string, so
    // the two writers have to agree on whether to escape them. The e-mail column is given a
    // number.
    sale(QStringLiteral("a6"), QStringLiteral(", grand_total, customer_email, rider_name"),
         {QStringLiteral("12.50"), 2.5, QStringLiteral("\u2028sep\u2029")});
    // The insert gives a4 the method 'Cash' and the cashier 'Ana' like the others. This leaves it
    // with a padded method, an empty cashier name and no updated_at.
    db.execute(
        QStringLiteral("UPDATE transactions SET updated_at = NULL, payment_method = ' Card ', "
                       "cashier_name = '' WHERE id = 'a4'"));
    // Neither 'abc' nor '' looks like a number, so SQLite keeps them as text even in a column of
    // numeric type, and the reader has to turn them into some amount.
    db.execute(QStringLiteral("UPDATE transactions SET tax_total = 'abc', cash_received = '' WHERE id = 'a6'"));

    // The one variant argument fills both variant_name and variant_details. Price and total are
    // fixed whatever the quantity is, so a line's sum need not add up; the tests compare what is
    // written and do no arithmetic on it.
    const auto line = [&](const QString& id, const QString& sale, const QVariant& name, const QVariant& variant,
                          const QVariant& quantity, const QVariant& cost) {
        db.execute(QStringLiteral("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, "
                                  "variant_name, variant_details, quantity, price, discount, total, "
                                  "unit_cost_snapshot) VALUES (?, ?, 'p1', ?, ?, ?, ?, 19.99, 0, 39.98, ?)"),
                   {id, sale, name, variant, variant, quantity, cost});
    };
    line(QStringLiteral("l1"), QStringLiteral("a1"), QStringLiteral("Tab\tand \"quote\" ☕"), QStringLiteral("Large"), 2,
         11.5);
    // The second line of a1, stored after l1, so the order of lines within a sale is tested too.
    // Its QVariant() is stored as NULL, which is not the same as the cost of 0 that l4 has.
    line(QStringLiteral("l2"), QStringLiteral("a1"), QStringLiteral("</script>"), QStringLiteral("  "), 0.333,
         QVariant());
    line(QStringLiteral("l3"), QStringLiteral("a2"), QString(""), QVariant(), QStringLiteral("3"), QStringLiteral("x"));
    line(QStringLiteral("l4"), QStringLiteral("a3"), QStringLiteral("Ümlaut"), QString(""), 1e300, 0);
    line(QStringLiteral("l5"), QStringLiteral("a4"), QStringLiteral("x"), QStringLiteral("y"), -1, -0.5);
    // No sale named gone is stored, so this line belongs to no bundle and must not turn up in any
    // writing.
    line(QStringLiteral("l6"), QStringLiteral("gone"), QStringLiteral("orphan"), QVariant(), 1, 1);

    // The parameters come as name, paidAt, notes, while the columns run notes,
    // payment_method_name, paid_at. The value list below puts them in column order, so change both
    // together.
    const auto payment = [&](const QString& id, const QString& sale, const QVariant& method, const QVariant& name,
                             const QVariant& paidAt, const QVariant& notes) {
        db.execute(QStringLiteral("INSERT INTO payments (id, transaction_id, method, amount, received_amount, "
                                  "change_amount, created_at, notes, payment_method_name, paid_at) "
                                  "VALUES (?, ?, ?, 100, 120.75, 20.75, '2025-01-01T10:00:00.000', ?, ?, ?)"),
                   {id, sale, method, notes, name, paidAt});
    };
    payment(QStringLiteral("pay-a1"), QStringLiteral("a1"), QStringLiteral("GCash"), QString(""), QString(""),
            QStringLiteral("ref \"7\""));
    // Must stay after pay-a1: payments are taken by rowid, and this one is here to be passed over.
    payment(QStringLiteral("pay-a1-b"), QStringLiteral("a1"), QStringLiteral("Cash"), QStringLiteral("Cash"),
            QStringLiteral("2025-01-01T11:00:00.000"), QVariant());
    payment(QStringLiteral("pay-a2"), QStringLiteral("a2"), QString(""), QString(""), QString(""), QStringLiteral(" "));
    payment(QStringLiteral("pay-a3"), QStringLiteral("a3"), QStringLiteral("Card"), QStringLiteral("Visa ••••"),
            QStringLiteral("2025-01-02T09:00:00.000"), QString(""));
    // A blank method name beside a real method, an empty paid_at and a number as notes, so the
    // payment's fall-backs are met with blanks as well as with empty texts.
    payment(QStringLiteral("pay-a6"), QStringLiteral("a6"), QStringLiteral("Cash"), QStringLiteral("  "), QString(""),
            5);
}

// The comparison is of bytes, not of parsed values, so key order, number form and choice of
// escapes all count.
TEST(LocalHostSalesJson, WritesTheSameBytesAsTheRecordsAndTheirMaps) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    fillAwkwardSales(db);
    const FakeClock clock;
    // In the order asked, a sale no longer stored skipped, one asked twice written twice.
    const QStringList slice = {"a6", "a1", "missing", "a2", "a3", "a4", "a5", "a1"};
    // Of the eight ids asked, "missing" gives nothing and a1 comes twice, so seven objects are
    // expected, with a6 first and a1 last.
    const QByteArray written = writeSaleBundlesJson(db, slice, &clock);
    EXPECT_EQ(written, salesJsonThroughRecords(db, slice, &clock));
    // A literal check beside the comparison, as two writers could agree and both be wrong. It
    // stops before the 0x7f character that ends the stored notes.
    EXPECT_TRUE(written.contains(R"("notes":"say \"hi\"\\ then\nnext\tline \u0001\u001f)")) << written.toStdString();

    // A null QByteArray equals an empty one, so these two lines ask for no bytes, not for a
    // particular kind of empty. No stray comma or bracket may come from a slice that yields no
    // sale.
    EXPECT_EQ(writeSaleBundlesJson(db, {}, &clock), QByteArray());
    EXPECT_EQ(writeSaleBundlesJson(db, {QStringLiteral("missing")}, &clock), QByteArray());
}

// A reply of many sales (two slices' worth) reads the same through both.
TEST(LocalHostSalesJson, ASliceOfManySalesIsTheSameAsThroughTheRecords) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    QStringList ids;
    // One database transaction around all the inserts saves a commit for each of the many
    // statements.
    db.transaction([&] {
        for (int i = 0; i < 700; ++i) {
            // The number is padded to four digits, so 7 becomes s0007 and the ids sort as text in
            // the order they were made.
            const QString id = QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0'));
            ids << id;
            // Multiples of 1.1 are mostly not exact in binary: for 3 the double is
            // 3.3000000000000003, so the shortest faithful digits matter. The minute wraps at 60,
            // so sale 61 is at 10:01 and many sales share one time.
            db.execute(QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, "
                                      "subtotal, discount_total, tax_total, grand_total, payment_method, "
                                      "cash_received, change_amount, status, sync_status, created_at) VALUES "
                                      "(?, ?, 'c1', 'Ana', ?, 0, 0, ?, 'Cash', 0, 0, 'completed', 'synced', ?)"),
                       {id, QStringLiteral("INV-") + id, i * 1.1, i * 1.1,
                        QStringLiteral("2025-01-01T10:%1:00.000").arg(i % 60, 2, 10, QLatin1Char('0'))});
            // Sales get 0, 1 or 2 lines in turn, 699 lines over the 700 sales, so a sale without
            // lines sits between sales that have some. A line credited to a neighbour would show
            // in the bytes. None of these sales has a payment.
            for (int l = 0; l < i % 3; ++l)
                db.execute(QStringLiteral("INSERT INTO transaction_items (id, transaction_id, product_id, "
                                          "product_name, quantity, price, discount, total) "
                                          "VALUES (?, ?, 'p', 'P', 1, 2, 0, 2)"),
                           {id + QStringLiteral("-%1").arg(l), id});
        }
    });
    const FakeClock clock;
    EXPECT_EQ(writeSaleBundlesJson(db, ids, &clock), salesJsonThroughRecords(db, ids, &clock));
}

// The three sales tables of `db` made again without column types (and the
// sale id without a key), with the indexes the file has: a cell then keeps
// whatever kind of value it is given, as in a file written by some other
// program.
void makeSalesTablesUntyped(AppDatabase& db) {
    // The tables that name a sale go before the sales they name, so a foreign key never points at
    // a table already dropped. Everything stored in them is lost, so call this before storing any
    // sale.
    for (const char* table : {"payments", "transaction_items", "transactions"}) {
        const QStringList columns = test::freshTableColumns(QString::fromLatin1(table));
        db.execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        // The columns are joined as bare names, which leaves them without a type and so without
        // conversion: a text '12.50' stays text in an amount column, and the integer 12345 stays
        // an integer in invoice_number.
        db.execute(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(table), columns.join(QStringLiteral(", "))));
    }
    // A plain index, not a unique one, so two sales can be stored under the same id. The test with
    // the sale stored twice depends on that.
    db.execute(QStringLiteral("CREATE INDEX odd_sale ON transactions(id)"));
    db.execute(QStringLiteral("CREATE INDEX odd_line ON transaction_items(transaction_id)"));
    // A query that finds lines through this index meets them by quantity, not in the order stored,
    // so a writer that needs the storing order has to ask for it.
    db.execute(QStringLiteral("CREATE INDEX odd_line_quantity ON transaction_items(transaction_id, quantity)"));
    db.execute(QStringLiteral("CREATE INDEX odd_payment ON payments(transaction_id)"));
}

// A sale with one line and one payment, every value plain.
void storePlainSale(AppDatabase& db, const QString& id) {
    // The line and payment ids are made from the sale's, so odd-0 gets odd-0-l and odd-0-p, and
    // sales with different ids never clash. Storing the same id again repeats all three ids, which
    // works only where the tables have no keys.
    db.execute(QStringLiteral("INSERT INTO transactions (id, invoice_number, invoice_type, invoice_status, cashier_id, "
                              "cashier_name, order_type, subtotal, discount_total, tax_total, grand_total, "
                              "payment_method, payment_method_name, cash_received, change_amount, status, sync_status, "
                              "kitchen_status, is_locked, created_at, updated_at, notes) VALUES (?, ?, 'normal', "
                              "'normal', 'c1', 'Ana', 'dine_in', 100, 0, 10.71, 100, 'Cash', 'Cash', 120, 20, "
                              "'completed', 'synced', 'new', 0, '2025-01-01T10:00:00.000', "
                              "'2025-01-01T10:01:00.000', 'plain')"),
               {id, QStringLiteral("INV-") + id});
    db.execute(QStringLiteral("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, "
                              "category_id, category_name, variant_name, sku, barcode, quantity, price, discount, "
                              "total, unit_cost_snapshot) VALUES (?, ?, 'p1', 'Latte', 'c', 'Coffee', 'Large', "
                              "'SKU-1', '480', 2, 19.99, 0, 39.98, 11.5)"),
               {id + QStringLiteral("-l"), id});
    db.execute(QStringLiteral("INSERT INTO payments (id, transaction_id, method, amount, received_amount, "
                              "change_amount, created_at, notes, payment_method_id, payment_method_name, "
                              "payment_type, reference_number, paid_at, cashier_id) VALUES (?, ?, 'Cash', 100, "
                              "120.75, 20.75, '2025-01-01T10:00:00.000', 'n', 'm1', 'Cash', 'cash', 'r1', "
                              "'2025-01-01T10:00:30.000', 'c1')"),
               {id + QStringLiteral("-p"), id});
}

// Whatever a cell holds, the sales are written as the records write them:
// each row below holds one odd value (or a few that are read together) in a
// sale otherwise plain. Text, numbers and NULLs of every column kind; blanks
// of ASCII and other white space; escapes, non-ASCII and malformed UTF-8;
// numbers huge, tiny, negative, whole and not, integers and reals; the sale's
// missing created_at taking the clock. (A payment's missing created_at takes
// the system clock, which no two writings share.)
TEST(LocalHostSalesJson, OddStoredValuesAreWrittenAsTheRecordsWriteThem) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    // Has to come before the first sale is stored, since it drops the tables. With typed columns
    // many of the values below would be converted on the way in and the odd kind would be gone.
    makeSalesTablesUntyped(db);
    // The clauses are SQL that SQLite works out: char(160) is a no-break space, x'41FF' a blob,
    // the casts of blobs give text with malformed bytes, and 1e300 * 1e300 overflows to infinity.
    // 9007199254740993 is 2 to the 53rd plus 1, an integer no double can hold, so passing it
    // through a double changes its last digit.
    const struct {
        const char* table;
        const char* set;  // an UPDATE's SET clause
    } cases[] = {
        // Texts: numbers, a blob and NULL in them.
        {"transactions", "invoice_number = 12345"},
        {"transactions", "customer_tin = 12.5"},
        {"transactions", "customer_email = 15.0"},
        {"transactions", "customer_address = 1e300"},
        {"transactions", "customer_contact = -0.0"},
        {"transactions", "customer_business_name = x'41FF'"},
        {"transactions", "customer_tin = NULL"},
        {"transactions", "cashier_name = NULL"},
        {"transactions", "cashier_name = ''"},
        {"transactions", "cashier_name = 7"},
        {"transactions", "invoice_type = '  sc  '"},
        {"transactions", "invoice_type = ' ' || char(9, 10, 11, 12, 13)"},
        {"transactions", "invoice_type = NULL"},
        {"transactions", "invoice_status = char(160) || 'x' || char(12288)"},
        {"transactions", "order_type = ' x' || char(133)"},
        {"transactions", "order_type = 3"},
        {"transactions", "notes = '   '"},
        {"transactions", "notes = ''"},
        {"transactions", "notes = char(160)"},
        {"transactions", "notes = char(12288, 32, 8232)"},
        {"transactions", "notes = ' ' || char(160) || 'a'"},
        {"transactions", "notes = '☕'"},
        {"transactions", "rider_name = ' ' || char(233) || ' '"},
        {"transactions", "notes = 'say \"hi\"\\ then' || char(10, 9, 1, 31, 127, 8, 12, 13, 0) || 'end'"},
        {"transactions", "notes = 'Ñoño café ☕ 😀 ' || char(8232, 8233, 65533, 1114111)"},
        {"transactions", "notes = CAST(x'C0AF' AS TEXT)"},
        {"transactions", "notes = CAST(x'EDA080' AS TEXT)"},
        {"transactions", "notes = CAST(x'EFBFBF' AS TEXT)"},
        {"transactions", "notes = CAST(x'41E282' AS TEXT)"},
        {"transactions", "notes = 0"},
        {"transactions", "branch_id = ''"},
        {"transactions", "terminal_id = 'null'"},
        {"transactions", "kitchen_sent_at = 1.5"},
        // Numbers: texts, a blob and NULL in them.
        {"transactions", "grand_total = '12.50'"},
        {"transactions", "grand_total = 'abc'"},
        {"transactions", "tax_total = ''"},
        {"transactions", "subtotal = ' 7 '"},
        {"transactions", "discount_total = '1,234.5'"},
        {"transactions", "delivery_fee = 'inf'"},
        {"transactions", "amount_due = 'nan'"},
        {"transactions", "cash_received = '1e3'"},
        {"transactions", "change_amount = x'31'"},
        {"transactions", "grand_total = NULL"},
        // Numbers of every size and form.
        {"transactions", "grand_total = 9007199254740993"},
        {"transactions", "subtotal = -9223372036854775808"},
        {"transactions", "tax_total = 1e-7"},
        {"transactions", "delivery_fee = 5e-324"},
        {"transactions", "partner_markup_percent = -12.345"},
        {"transactions", "partner_markup_amount = 0.1 + 0.2"},
        {"transactions", "amount_due = 100.0"},
        {"transactions", "discount_total = 2.0"},
        {"transactions", "cash_received = 1e17"},
        {"transactions", "change_amount = 9007199254740994.0"},
        {"transactions", "grand_total = -0.0"},
        {"transactions", "subtotal = 1e300 * 1e300"},
        {"transactions", "tax_total = 123456789.125"},
        {"transactions", "delivery_fee = 0.0001"},
        {"transactions", "partner_markup_percent = 0.00001"},
        {"transactions", "partner_markup_amount = -1e21"},
        // The flag.
        {"transactions", "is_locked = 'yes'"},
        {"transactions", "is_locked = 'on'"},
        {"transactions", "is_locked = 'off'"},
        {"transactions", "is_locked = ' TRUE '"},
        {"transactions", "is_locked = '1'"},
        {"transactions", "is_locked = 2"},
        {"transactions", "is_locked = 0.0"},
        {"transactions", "is_locked = -1"},
        {"transactions", "is_locked = 0.5"},
        {"transactions", "is_locked = NULL"},
        // The times and the payment's name.
        {"transactions", "created_at = NULL"},
        {"transactions", "created_at = NULL, updated_at = NULL"},
        {"transactions", "created_at = ''"},
        {"transactions", "created_at = 20250101"},
        {"transactions", "updated_at = NULL"},
        {"transactions", "updated_at = '  '"},
        {"transactions", "updated_at = 5"},
        {"transactions", "updated_at = char(160)"},
        {"transactions", "updated_at = char(8364)"},
        {"transactions", "payment_method_name = NULL"},
        {"transactions", "payment_method_name = '', payment_method = NULL"},
        {"transactions", "payment_method_name = NULL, payment_method = ''"},
        {"transactions", "payment_method_name = NULL, payment_method = 'GCash'"},
        {"transactions", "payment_method_name = ' ', payment_method = 'Card'"},
        {"transactions", "payment_method_name = 5"},
        {"transactions", "payment_method_name = NULL, payment_method = 12"},
        // A line.
        {"transaction_items", "unit_cost_snapshot = NULL"},
        {"transaction_items", "unit_cost_snapshot = 'x'"},
        {"transaction_items", "unit_cost_snapshot = ''"},
        {"transaction_items", "unit_cost_snapshot = 3"},
        {"transaction_items", "unit_cost_snapshot = -0.0"},
        {"transaction_items", "quantity = '3'"},
        {"transaction_items", "price = NULL"},
        {"transaction_items", "total = 1e300 * 1e300"},
        {"transaction_items", "variant_name = '  '"},
        {"transaction_items", "variant_details = 4"},
        {"transaction_items", "product_name = NULL"},
        {"transaction_items", "sku = 9"},
        {"transaction_items", "barcode = '</script>'"},
        // A payment.
        {"payments", "method = NULL"},
        {"payments", "method = ''"},
        {"payments", "method = 3"},
        {"payments", "payment_method_name = NULL"},
        {"payments", "payment_method_name = NULL, method = NULL"},
        {"payments", "payment_method_name = '', method = 'Card'"},
        {"payments", "payment_method_name = '', method = ''"},
        {"payments", "paid_at = NULL"},
        {"payments", "paid_at = ''"},
        {"payments", "paid_at = NULL, created_at = ''"},
        {"payments", "paid_at = 7"},
        {"payments", "created_at = ''"},
        {"payments", "created_at = 20250101"},
        {"payments", "notes = ' '"},
        {"payments", "notes = 5"},
        {"payments", "amount = 'abc'"},
        {"payments", "received_amount = NULL"},
        {"payments", "change_amount = -0.0"},
        {"payments", "id = NULL, cashier_id = NULL"},
    };
    const FakeClock clock;
    // A second connection to the same file, so the writer is tried through both kinds of
    // connection it accepts. Each case is stored outside any transaction, so its rows are
    // committed and can be read here.
    ReadConnection own(db.databasePath());
    QStringList all;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Every case gets a sale of its own, and none is removed, so the whole set is still there
        // for the writing after the loop.
        const QString id = QStringLiteral("odd-%1").arg(i);
        storePlainSale(db, id);
        // A sale is found by its id, a line or payment by the sale it names, so a case may blank a
        // payment's own id and still hit its row. No case changes a sale's id, which the writers
        // look up. The clause is decoded as UTF-8 because some hold non-ASCII characters.
        db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                       .arg(QLatin1String(c.table), QString::fromUtf8(c.set),
                            QLatin1String(qstrcmp(c.table, "transactions") == 0 ? "id" : "transaction_id")),
                   {id});
        SCOPED_TRACE(c.set);
        const QByteArray expected = salesJsonThroughRecords(db, {id}, &clock);
        // Two empty results would compare as equal, so this makes sure that the sale was found and
        // written before the comparisons mean anything.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(writeSaleBundlesJson(db, {id}, &clock), expected);
        EXPECT_EQ(writeSaleBundlesJson(own, {id}, &clock), expected);
        all << id;
    }
    // All the odd sales again, now in one slice: a value that makes the writer take another path
    // for one sale must not disturb its neighbours or their order.
    const QByteArray expected = salesJsonThroughRecords(db, all, &clock);
    EXPECT_EQ(writeSaleBundlesJson(db, all, &clock), expected);
    EXPECT_EQ(writeSaleBundlesJson(own, all, &clock), expected);
}

// Ids a lookup by id would not match as the records match them (empty,
// "null", control characters, U+0000, a lone surrogate) and a sale stored
// twice under one id give what the records give, in a slice with plain ones.
TEST(LocalHostSalesJson, OddIdsAndATwiceStoredSaleAreWrittenAsTheRecordsWriteThem) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    makeSalesTablesUntyped(db);
    // U+D800 is the first half of a surrogate pair with no second half. It has no valid UTF-8
    // form, so the id cannot go to UTF-8 and come back unchanged.
    const QString loneSurrogate = QStringLiteral("x") + QChar(0xd800);
    // The zero character stands in the middle, so code that treats the id as a C string would see
    // "nul" and lose the rest.
    const QString withNul = QStringLiteral("nul") + QChar(0) + QStringLiteral("x");
    const QStringList stored = {QStringLiteral("plain"),
                                QString(""),
                                QStringLiteral("null"),
                                QStringLiteral("NULL"),
                                QStringLiteral("tab\tid"),
                                withNul,
                                loneSurrogate,
                                QStringLiteral("é-1"),
                                QStringLiteral("twice"),
                                QStringLiteral("twice")};
    for (const QString& id : stored) storePlainSale(db, id);
    // The two rows are the ninth and tenth stored in a new table, so their totals become 9 and 10.
    // Without this they would be alike, and the test could not tell which of them was written.
    db.execute(QStringLiteral("UPDATE transactions SET grand_total = rowid WHERE id = 'twice'"));
    const FakeClock clock;
    ReadConnection own(db.databasePath());
    // Most odd ids share a slice with a plain one, as an id that needs other handling may change
    // how the whole slice is read. The slice with twice alone gives one sale object, but with the
    // lines of both stored copies, since lines are gathered by sale id.
    const QList<QStringList> slices = {
        {QStringLiteral("plain"), QStringLiteral("é-1")},
        {QStringLiteral("plain"), QString(""), QStringLiteral("null")},
        {QStringLiteral("NULL"), QStringLiteral("plain")},
        {QStringLiteral("tab\tid"), QStringLiteral("plain")},
        {loneSurrogate, QStringLiteral("plain")},
        {withNul, QStringLiteral("plain")},
        {QStringLiteral("plain"), QStringLiteral("twice"), QStringLiteral("é-1")},
        {QStringLiteral("twice")},
    };
    for (const QStringList& slice : slices) {
        SCOPED_TRACE(slice.join(QLatin1Char('|')).toStdString());
        const QByteArray expected = salesJsonThroughRecords(db, slice, &clock);
        // Whatever the records make of an id, even no sale at all, is the measure, so unlike the
        // test above nothing here demands a result that is not empty.
        EXPECT_EQ(writeSaleBundlesJson(db, slice, &clock), expected);
        EXPECT_EQ(writeSaleBundlesJson(own, slice, &clock), expected);
    }
}

// A row's values with their kinds: a text "1" and a number 1 bind differently.
QStringList typedRowValues(const QVariantList& row) {
    QStringList out;
    // The number 1 gives "int:1" and the text "1" gives "QString:1". An invalid variant, which
    // binds as NULL, gives "null:", while an empty text gives "QString:".
    for (const QVariant& v : row)
        out << QStringLiteral("%1:%2").arg(v.isValid() ? QString::fromLatin1(v.typeName()) : QStringLiteral("null"),
                                           v.toString());
    return out;
}

// Flattens a sale prepared with variant lists into one list of texts: sale values, device mark,
// payment, then lines in order. The "no payment" entry keeps a missing payment from looking like
// one without values. It reads sale, payment and lines, not the bound rows, so it suits sales
// prepared from a bundle or from maps.
QStringList typedSaleRows(const TransactionRepository::PreparedRemoteSale& sale) {
    QStringList out = typedRowValues(sale.sale);
    out << (sale.remoteDevice ? QStringLiteral("remote") : QStringLiteral("named"));
    out << (sale.payment ? typedRowValues(*sale.payment) : QStringList{QStringLiteral("no payment")});
    for (const QVariantList& line : sale.lines) out << typedRowValues(line);
    return out;
}

// A sale element read straight into rows gives the rows of the records read
// from its map, whatever odd values a sender put in it; an element of
// another shape is left to the records.
TEST(LocalHostSalesJson, ASaleElementReadIntoRowsMatchesTheRecords) {
    const struct {
        const char* element;
        // Rows means the element was turned into rows, NoSale that its sale has a blank id, and
        // Other that its shape is left to the records, such as a sale without the transaction
        // wrapper or lines under transaction_items.
        SaleElement kind;
    } cases[] = {
        {R"({"items":[],"payment":null,"transaction":{"id":"s1","created_at":"2025-01-01T10:00:00.000"}})",
         SaleElement::Rows},
        // Numbers as text and texts in number columns, booleans, null against empty.
        {R"({"items":[{"id":"l1","transaction_id":"other","quantity":"2","price":"19.990","total":true,)"
         R"("unit_cost_snapshot":"","variant_name":"  ","sku":12,"barcode":null}],)"
         R"("payment":{"id":7,"method":"","amount":"1e2","created_at":"2025-01-01","paid_at":null,)"
         R"("payment_method_name":null,"notes":" "},)"
         R"("transaction":{"id":"  s2 ","invoice_number":null,"invoice_type":"  ","grand_total":"12.50",)"
         R"("tax_total":"abc","is_locked":"Yes","cashier_name":null,"payment_method":"",)"
         R"("payment_method_name":"","terminal_id":"  ","device_id":"","updated_at":"",)"
         R"("created_at":"2025-01-02T00:00:00.000","delivery_fee":1e308,"amount_due":-0.0}})",
         SaleElement::Rows},
        // Missing keys, unicode, nested values where texts belong, non-object lines skipped.
        {R"({"items":[1,"x",{"id":"l2","product_name":"Ñoño ☕ 😀\u2028","unit_cost_snapshot":0}],)"
         R"("transaction":{"id":"s3","created_at":"2025-01-03T00:00:00.000","notes":{"a":1},)"
         R"("customer_name":[1,2],"terminal_id":"t-1","is_locked":2,"status":null}})",
         SaleElement::Rows},
        {R"({"items":[],"transaction":{"id":"   ","created_at":"2025-01-01"}})", SaleElement::NoSale},
        // fromMap's other places: the element itself, transaction_items, payments.
        {R"({"id":"s4","created_at":"2025-01-04T00:00:00.000"})", SaleElement::Other},
        {R"({"transaction_items":[{"id":"l3"}],"transaction":{"id":"s5","created_at":"2025"}})", SaleElement::Other},
        {R"({"items":[],"payments":[{"id":"p5","created_at":"2025"}],"transaction":{"id":"s6","created_at":"x"}})",
         SaleElement::Other},
        {R"({"items":[],"payment":"cash","transaction":{"id":"s7","created_at":"2025"}})", SaleElement::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const QJsonObject element = QJsonDocument::fromJson(c.element).object();
        // Text that does not parse gives an empty object, so a slip in a case's JSON stops the
        // test here and is not taken for an odd element.
        ASSERT_FALSE(element.isEmpty());
        ReceivedSaleRows rows;
        ASSERT_EQ(readSaleRows(element, rows), c.kind);
        const auto bundle = LocalHostCatalogImport::saleBundle(element);
        // Both ways must agree that a blank id is no sale. For Other only the verdict is checked,
        // and the loop moves on, as there are no rows to compare.
        if (c.kind == SaleElement::NoSale) EXPECT_FALSE(bundle.has_value());
        if (c.kind != SaleElement::Rows) continue;
        ASSERT_TRUE(bundle.has_value());
        // The two overloads meet here: one prepares the sale from the records, the other from the
        // rows just read. Kinds are compared along with values, so a quantity sent as "2" must be
        // bound as the same kind of number both ways.
        const auto expected = TransactionRepository::prepareRemoteSale(*bundle);
        const auto read = TransactionRepository::prepareRemoteSale(rows.sale, rows.payment, rows.lines);
        EXPECT_EQ(typedSaleRows(read), typedSaleRows(expected));
        // The records read back from the rows are the records received.
        EXPECT_EQ(read.bundle().toMap(), TransactionRepository::prepareRemoteSale(read.bundle()).bundle().toMap());
        // The rows compared above mark a device as just remote or named, so the device id itself
        // is compared here, as the records hold it.
        EXPECT_EQ(read.bundle().transaction.deviceId, bundle->transaction.deviceId);
    }
}

// The rows of a prepared sale as they are bound, with what the store looks
// up: whichever way the sale was prepared.
std::vector<std::string> boundSaleRows(const TransactionRepository::PreparedRemoteSale& sale) {
    // The counterpart of typedSaleRows for the bound form. It reads boundSale, boundPayment and
    // boundLines, which are filled whether the sale came from maps or from text, and adds the ids,
    // the invoice number and the distinctIds flag.
    QStringList out = typedRowValues(sale.boundSale.values());
    out << (sale.remoteDevice ? QStringLiteral("remote") : QStringLiteral("named"));
    out << (sale.boundPayment ? typedRowValues(sale.boundPayment->values()) : QStringList{QStringLiteral("no payment")});
    for (const BoundRow& line : sale.boundLines) out << typedRowValues(line.values());
    out << QStringLiteral("id=") + sale.id << QStringLiteral("invoice=") + sale.invoiceNumber
        << QStringLiteral("lines=") + sale.lineIds.join(QLatin1Char('|'))
        << QStringLiteral("payment=") + sale.paymentId.value_or(QStringLiteral("none"))
        << QStringLiteral("distinct=%1").arg(sale.distinctIds);
    // Turned into standard strings so that a failed comparison prints readable values.
    std::vector<std::string> texts;
    for (const QString& value : out) texts.push_back(value.toStdString());
    return texts;
}

// A sale element read from its text gives the rows the tree of it gives,
// value for value and kind for kind; a text whose tree reads otherwise than
// plainly (an escape, a key given twice, a value of another kind than its
// column takes, white space beyond ASCII's, not JSON) is left to the tree.
TEST(LocalHostSalesJson, ASaleTextReadIntoBoundRowsMatchesTheTreeOfIt) {
    const QByteArray created = R"("created_at":"2025-01-01T10:00:00.000")";
    // Builds a sale that has an id and a time, so a case needs to give only the fields it is
    // about. The comma is added just when there are fields: an empty argument gives
    // {"id":"s1","created_at":...} and still parses.
    const auto sale = [&](const QByteArray& fields) {
        return QByteArray(R"({"id":"s1",)") + created + (fields.isEmpty() ? "" : ",") + fields + '}';
    };
    // Wraps the sale in the order items, payment, transaction. The defaults give a sale without
    // lines and without a payment.
    const auto element = [&](const QByteArray& saleFields, const QByteArray& items = "[]",
                             const QByteArray& payment = "null") {
        return QByteArray(R"({"items":)") + items + R"(,"payment":)" + payment + R"(,"transaction":)" +
               sale(saleFields) + '}';
    };
    const QByteArray line = R"({"id":"l1","transaction_id":"s1","product_id":"p1","quantity":2,"price":19.99})";
    const QByteArray paid = R"({"id":"p1","method":"Cash","amount":39.98,"created_at":"2025-01-01T10:00:00.000"})";
    // Other here means that the text reader declines, not that the sale is bad. A grand_total of
    // "12.50" is Other in this table, yet the tree reader in the test before takes the same value
    // into rows.
    const struct {
        QByteArray text;
        SaleElement fromText;  // what the reader of the text makes of it
    } cases[] = {
        // The host's own shape, plain.
        {element(R"("invoice_number":"INV-1","grand_total":39.98,"is_locked":0)", '[' + line + ']', paid),
         SaleElement::Rows},
        {element("", '[' + line + ',' + line + ']'), SaleElement::Rows},  // a line id twice
        // Keys in another order, other keys passed over, white space between tokens.
        {QByteArray(" {\n \"transaction\" : {\"zz\":[1,{\"a\":null}], \"grand_total\" : 5 , \"id\":\"s1\",") +
             created + "},\t\"extra\":{\"k\":[true,false]},\r\n\"payment\":null,\"items\":[ ] } ",
         SaleElement::Rows},
        // Escapes: the tree's.
        {element(R"("customer_name":"A \"quoted\" name")"), SaleElement::Other},
        {element(R"("notes":"caf\u00e9")"), SaleElement::Other},
        {element("", R"([{"id":"l\/1"}])"), SaleElement::Other},
        // A key given twice: the tree takes the last.
        {element(R"("grand_total":1,"grand_total":2)"), SaleElement::Other},
        {QByteArray(R"({"items":[],"transaction":)") + sale("") + R"(,"transaction":)" + sale("") + '}',
         SaleElement::Other},
        {element("", "[]", paid).replace(R"("payment":)", R"("payment":null,"payment":)"), SaleElement::Other},
        // Numbers: whole, fractions, exponents, negative zero, beyond a 64-bit integer.
        {element(R"("grand_total":1e2,"subtotal":-0,"tax_total":-0.0,"discount_total":0.1,)"
                 R"("delivery_fee":12345678901234567890,"cash_received":9007199254740993,)"
                 R"("change_amount":1.5E-3,"amount_due":-12.25)"),
         SaleElement::Rows},
        {element(R"("grand_total":1e400)"), SaleElement::Other},   // the parser refuses it
        {element(R"("grand_total":5e-324)"), SaleElement::Other},  // below the normal range
        {element(R"("grand_total":1e-400)"), SaleElement::Other},  // rounded to zero
        {element(R"("grand_total":"12.50")"), SaleElement::Other}, // a text in a number column
        {element(R"("invoice_number":12)"), SaleElement::Other},   // a number in a text column
        {element(R"("grand_total":01)"), SaleElement::Other},      // not JSON
        // Flags.
        {element(R"("is_locked":true)"), SaleElement::Rows},
        {element(R"("is_locked":false)"), SaleElement::Rows},
        {element(R"("is_locked":2.5)"), SaleElement::Rows},
        {element(R"("is_locked":0.0)"), SaleElement::Rows},
        {element(R"("is_locked":null)"), SaleElement::Rows},
        {element(R"("is_locked":"yes")"), SaleElement::Other},
        // Nulls and empty texts in every kind of column.
        {element(R"("invoice_number":null,"invoice_type":null,"terminal_id":null,"cashier_name":null,)"
                 R"("grand_total":null,"updated_at":null,"payment_method":null,"payment_method_name":null)",
                 R"([{"id":"l1","unit_cost_snapshot":null,"variant_name":null,"sku":null}])",
                 R"({"id":null,"method":null,"created_at":"2025-01-01","paid_at":null,"payment_method_name":null})"),
         SaleElement::Rows},
        {element(R"("invoice_number":"","invoice_type":"","terminal_id":"","device_id":"","cashier_name":"",)"
                 R"("updated_at":"","payment_method":"","payment_method_name":"","status":"")",
                 R"([{"id":"","variant_name":"","unit_cost_snapshot":0}])",
                 R"({"id":"","method":"","paid_at":"","payment_method_name":"","created_at":""})"),
         SaleElement::Rows},
        {element(R"("invoice_type":"  ","terminal_id":"  ","notes":" x ","order_type":"  takeout  ")"),
         SaleElement::Rows},
        // Texts beyond ASCII, raw.
        {element("\"customer_name\":\"\xc3\x91o\xc3\xb1o \xe2\x98\x95 \xf0\x9f\x98\x80\",\"invoice_type\":\" x \xc3\xb1 x \"",
                 "[{\"id\":\"l\xc3\xa9\",\"product_name\":\"\xe6\x97\xa5\xe6\x9c\xac\"}]"),
         SaleElement::Rows},
        // White space beyond ASCII's where a text is trimmed or tested blank.
        {element("\"terminal_id\":\"\xe3\x80\x80\""), SaleElement::Other},
        {element("\"invoice_type\":\"\xc2\xa0normal\""), SaleElement::Other},
        {QByteArray("{\"items\":[],\"transaction\":{\"id\":\"\xe2\x80\x83s1\",") + created + "}}",
         SaleElement::Other},
        // A character the reader does not take as it stands: a noncharacter, text that is not UTF-8.
        {element("\"notes\":\"\xef\xbf\xbe\""), SaleElement::Other},
        {element("\"notes\":\"\xc3\x28\""), SaleElement::Other},
        // A blank id: no sale.
        {QByteArray(R"({"items":[],"transaction":{"id":"  ",)") + created + "}}", SaleElement::NoSale},
        {QByteArray(R"({"items":[],"transaction":{"id":null,)") + created + "}}", SaleElement::NoSale},
        // The records' other places, and other shapes.
        {QByteArray(R"({"items":[],"payments":[],"transaction":)") + sale("") + '}', SaleElement::Other},
        {QByteArray(R"({"transaction":)") + sale("") + '}', SaleElement::Other},
        {element("", R"([1,"x",null,[2],{"id":"l1"}])"), SaleElement::Rows},
        {element("", "[]", R"("cash")"), SaleElement::Other},
        {element(R"("notes":{"a":1})"), SaleElement::Other},
        {element("") + " x", SaleElement::Other},
        {"[1,2]", SaleElement::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ReceivedSaleBoundRows bound;
        // The verdict has to be exact: a text wrongly taken as Rows could store other values than
        // the tree would, while one needlessly left to the tree would lose the direct path.
        ASSERT_EQ(readSaleText(c.text, bound), c.fromText);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(c.text, &error);
        // Nothing more can be asked of a declined text. Some of them, such as a number written 01,
        // are not JSON at all, which is why the parse error is looked at only after this line.
        if (c.fromText == SaleElement::Other) continue;
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        ReceivedSaleRows rows;
        // The tree reader must reach the same verdict on every text the direct reader accepted,
        // whether that is Rows or NoSale.
        ASSERT_EQ(readSaleRows(doc.object(), rows), c.fromText);
        if (c.fromText != SaleElement::Rows) continue;
        const auto fromTree = TransactionRepository::prepareRemoteSale(rows.sale, rows.payment, rows.lines);
        // The bound rows are handed over, not copied, so bound must not be read after this call.
        const auto fromText = TransactionRepository::prepareRemoteSale(std::move(bound.sale), std::move(bound.payment),
                                                                       std::move(bound.lines));
        // A sale prepared from bound rows leaves its variant list empty, so typedSaleRows would
        // have nothing to show for it. That is why boundSaleRows compares the two.
        EXPECT_TRUE(fromText.sale.isEmpty());
        EXPECT_EQ(boundSaleRows(fromText), boundSaleRows(fromTree));
        // The records are rebuilt from both forms too, so code that asks a prepared sale for its
        // bundle gets the same one whichever way it came.
        EXPECT_EQ(fromText.bundle().toMap(), fromTree.bundle().toMap());
    }
}

// Rows of a sale stored before, filled again with the next sale's text (as
// the receiver fills them), hold that sale's rows alone: a sale with more
// lines, a payment and longer texts, then one with fewer, none and shorter.
TEST(LocalHostSalesJson, RowsFilledAgainHoldTheNextSaleAlone) {
    const QByteArray created = R"("created_at":"2025-01-01T10:00:00.000")";
    const QByteArray line1 = R"({"id":"l1","transaction_id":"s1","product_name":"A long product name","quantity":2})";
    const QByteArray line2 = R"({"id":"l2","transaction_id":"s1","product_id":"p2","price":19.99,"sku":"SKU-2"})";
    const QByteArray paid = R"({"id":"p1","method":"Cash","amount":39.98,"notes":"paid in full",)" + created + '}';
    // The order matters: two lines and a payment, then neither, then one line and a payment, then
    // two lines in swapped order and no payment. Going down shows rows left behind, such as the
    // customer name of s1 turning up in s2, and going up again shows rows not brought back.
    const QByteArray texts[] = {
        R"({"items":[)" + line1 + ',' + line2 + R"(],"payment":)" + paid +
            R"(,"transaction":{"id":"s1","invoice_number":"INV-0001","customer_name":"Someone",)" + created + "}}",
        R"({"items":[],"payment":null,"transaction":{"id":"s2",)" + created + "}}",
        R"({"items":[{"id":"l3"}],"payment":{"id":"p3","amount":1,)" + created +
            R"(},"transaction":{"id":"s3","grand_total":1,)" + created + "}}",
        R"({"items":[)" + line2 + ',' + line1 + R"(],"payment":null,"transaction":{"id":"s4","is_locked":1,)" +
            created + "}}",
    };
    // Declared outside the loop on purpose, as its rows go from one sale into the next, while
    // fresh starts empty for each text and gives the expected result.
    ReceivedSaleBoundRows reused;
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        ReceivedSaleBoundRows fresh;
        ASSERT_EQ(readSaleText(text, fresh), SaleElement::Rows);
        ASSERT_EQ(readSaleText(text, reused), SaleElement::Rows);
        const auto expected = TransactionRepository::prepareRemoteSale(std::move(fresh.sale), std::move(fresh.payment),
                                                                       std::move(fresh.lines));
        // Not const, unlike expected, because its rows are moved out again at the end of the loop.
        auto read = TransactionRepository::prepareRemoteSale(std::move(reused.sale), std::move(reused.payment),
                                                             std::move(reused.lines));
        EXPECT_EQ(boundSaleRows(read), boundSaleRows(expected));
        EXPECT_EQ(read.bundle().toMap(), expected.bundle().toMap());
        // The rows go back with the sale's values still in them, and the next readSaleText has to
        // replace these. This comes last because read has given up its rows after the moves and
        // can no longer be compared or made into a bundle.
        reused = {std::move(read.boundSale), std::move(read.boundPayment), std::move(read.boundLines)};
    }
}

// Sorted by id, so two databases compare as equal when they hold the same rows, whatever order
// these were stored in.
QList<QVariantMap> salesTableRows(AppDatabase& db, const char* table) {
    return db.rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table)));
}

// A terminal that already holds a synced copy of a1 and a copy of a3 with a
// change not sent yet.
void holdEarlierCopies(AppDatabase& db) {
    TransactionRepository repo{TransactionRepository::Dependencies{db}};
    // Older than the host's a1 and without lines or payment, so if this copy were left in place it
    // would differ from the received one in its time and its lines.
    TransactionBundle synced;
    synced.transaction.id = QStringLiteral("a1");
    synced.transaction.invoiceNumber = QStringLiteral("INV-a1");
    synced.transaction.createdAt = QStringLiteral("2024-12-31T10:00:00.000");
    repo.saveTransactionBundleFromRemote(synced);
    TransactionBundle pending = synced;
    pending.transaction.id = QStringLiteral("a3");
    pending.transaction.invoiceNumber = QStringLiteral("INV-a3");
    repo.saveTransactionBundleFromRemote(pending);
    // Set directly, after the save. The streaming test does not spell out what should become of a
    // pending sale; it asks that both imports treat it alike.
    db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'pending' WHERE id = 'a3'"));
    // Rows left naming a2, which is not stored: the received a2 clears them.
    db.execute(
        QStringLiteral("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, "
                       "quantity, price, discount, total) VALUES ('left-l', 'a2', 'p', 'P', 1, 1, 0, 1)"));
    db.execute(
        QStringLiteral("INSERT INTO payments (id, transaction_id, method, amount, received_amount, "
                       "change_amount, created_at) VALUES ('left-p', 'a2', 'Cash', 1, 1, 0, '2025-01-01')"));
}

// The reply's sales stored as they stream in (batched, on the receiver's
// thread) give the rows that storing each sale of the whole reply gives.
TEST(LocalHostSalesJson, AStreamedImportStoresTheRowsOfTheOneSaleAtATimeImport) {
    test::FreshDatabase host;
    fillAwkwardSales(host.db());
    // Taken from the host's table, so the reply holds all six sales, a1 to a6, including the one
    // without lines or payment.
    QStringList ids;
    for (const QVariantMap& row : host.db().rawQuery(QStringLiteral("SELECT id FROM transactions ORDER BY id")))
        ids << row.value(QStringLiteral("id")).toString();
    const FakeClock clock;
    // The bundles come without brackets and are put into the array here. Keys before and after the
    // sales make the receiver find the array inside a larger reply and carry on past its end.
    const QByteArray reply = R"({"success":true,"categories":[],"transactions":[)" +
                             writeSaleBundlesJson(host.db(), ids, &clock) + R"(],"store_settings":[]})";

    test::FreshDatabase streamed;
    holdEarlierCopies(streamed.db());
    {
        // The block ends the receiver's life before the tables are read. The earlier copies are
        // stored before it is made, so it meets them as a terminal would.
        LocalHostCatalogReceiver receiver(streamed.db().databasePath());
        // Pieces of 97 bytes are cut without regard to the JSON, so an end may fall within a key,
        // a number, an escape or a character of several bytes. The last piece is shorter: 1000
        // bytes would make ten writes of 97 and one of 30.
        for (qsizetype at = 0; at < reply.size(); at += 97)
            receiver.write(reply.constData() + at, std::min<qsizetype>(97, reply.size() - at));
        // Called once, after the last piece. The outcome arrives through a future, so the test
        // waits for it before looking at the tables.
        receiver.finish(true);
        const auto outcome = test::resultOf(receiver.outcome());
        ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
        EXPECT_EQ(outcome.salesStored, ids.size());
    }

    test::FreshDatabase oneByOne;
    holdEarlierCopies(oneByOne.db());
    TransactionRepository repo{TransactionRepository::Dependencies{oneByOne.db()}};
    // The same reply bytes, parsed whole and saved sale by sale. Each saleBundle result is used
    // without a check, which holds because every sale the host wrote has an id.
    for (const QJsonValue& sale :
         QJsonDocument::fromJson(reply).object().value(QStringLiteral("transactions")).toArray())
        repo.saveTransactionBundleFromRemote(*LocalHostCatalogImport::saleBundle(sale.toObject()));

    for (const char* table : {"transactions", "transaction_items", "payments"})
        EXPECT_EQ(salesTableRows(streamed.db(), table), salesTableRows(oneByOne.db(), table)) << table;
    // Six sales and not eight: a1 and a3 were there already, and receiving them again must not add
    // rows. Equal tables alone would not show this, as both imports could have gone wrong
    // together.
    EXPECT_EQ(salesTableRows(streamed.db(), "transactions").size(), ids.size());
    // Checked on its own for the same reason: if both imports had kept the rows that were waiting
    // under a2, the tables would still be equal.
    for (const char* table : {"transaction_items", "payments"})
        EXPECT_TRUE(streamed.db()
                        .rawQuery(QStringLiteral("SELECT id FROM %1 WHERE id LIKE 'left-%'").arg(QLatin1String(table)))
                        .isEmpty())
            << table;
}

// A sale the database refuses takes back the whole batch it came in, and the
// import says so in a sentence (the database's words go to the log).
TEST(LocalHostSalesJson, ARefusedSaleTakesItsStreamedBatchBack) {
    test::FreshDatabase host;
    fillAwkwardSales(host.db());
    const FakeClock clock;
    // a4 is third, so a1 and a2 reach the database before the refusal and a6 comes after it. That
    // gives the import something to take back.
    const QByteArray reply = R"({"success":true,"transactions":[)" +
                             writeSaleBundlesJson(host.db(), {"a1", "a2", "a4", "a6"}, &clock) + "]}";
    test::FreshDatabase client;
    // The trigger fires on a line and not on the sale, so it needs a sale that has one; a4 has l5.
    // ABORT fails the insert with the given words, which must not appear in the message checked
    // below.
    client.db().execute(
        QStringLiteral("CREATE TRIGGER refuse_a4 BEFORE INSERT ON transaction_items "
                       "WHEN NEW.transaction_id = 'a4' BEGIN SELECT RAISE(ABORT, 'refused by the file'); END"));
    LocalHostCatalogReceiver receiver(client.db().databasePath());
    receiver.write(reply.constData(), reply.size());
    receiver.finish(true);
    const auto outcome = test::resultOf(receiver.outcome());
    EXPECT_FALSE(outcome.ok);
    // Marks the failure as one of storing. The reply itself is complete JSON and was finished
    // normally.
    EXPECT_TRUE(outcome.storeFailed);
    EXPECT_EQ(outcome.message.toStdString(),
              "The host's sales were not stored: the database could not finish the task. Try again; if it keeps "
              "failing, restart the application.");
    // The count must not include a1 and a2, although they came before the refused sale.
    EXPECT_EQ(outcome.salesStored, 0);
    // All three tables are looked at, as a line or payment left behind without its sale would not
    // show in transactions.
    for (const char* table : {"transactions", "transaction_items", "payments"})
        EXPECT_TRUE(salesTableRows(client.db(), table).isEmpty()) << table;
}

}  // namespace
}  // namespace qpos
