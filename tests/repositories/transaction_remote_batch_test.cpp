#include <gtest/gtest.h>

#include <tuple>

#include "local_db/app_database.h"
#include "models/transaction_bundle.h"
#include "repositories/transaction_repository.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

TransactionBundle receivedSale(const QString& id, const QString& updatedAt, int lines, const QString& terminal = "002",
                               const QString& createdAt = "2025-01-01T10:00:00.000") {
    QVariantList items;
    for (int i = 0; i < lines; ++i)
        items << QVariantMap{{"id", QStringLiteral("%1-l%2").arg(id).arg(i)},
                             {"transaction_id", id},
                             {"product_id", "p1"},
                             {"product_name", "Latte"},
                             {"quantity", 1 + i},
                             {"price", 120.5},
                             {"total", 120.5 * (1 + i)}};
    return TransactionBundle::fromMap({{"transaction", QVariantMap{{"id", id},
                                                                   {"invoice_number", "INV-" + id},
                                                                   {"status", "completed"},
                                                                   {"grand_total", 120.5},
                                                                   {"created_at", createdAt},
                                                                   {"updated_at", updatedAt},
                                                                   {"terminal_id", terminal}}},
                                       {"items", items},
                                       {"payment", QVariantMap{{"id", "pay-" + id},
                                                               {"transaction_id", id},
                                                               {"method", "cash"},
                                                               {"amount", 120.5},
                                                               {"created_at", updatedAt},
                                                               {"updated_at", updatedAt}}}});
}

// A sale whose texts are not all ASCII: accents, a sign outside the basic
// plane, and a lone surrogate half.
TransactionBundle spelledSale(const QString& id) {
    TransactionBundle sale = receivedSale(id, "2025-01-02T09:00:00.000", 2);
    sale.transaction.customerName = QStringLiteral("Señora Peña \u2615");
    sale.items[0].productName = QStringLiteral("Kape \U0001F600");
    sale.items[1].productName = QString(QChar(0xD800)) + QStringLiteral("x");
    return sale;
}

// A sale that sends one of its lines twice: the later copy stands.
TransactionBundle repeatingSale(const QString& id) {
    TransactionBundle sale = receivedSale(id, "2025-01-02T09:00:00.000", 3);
    sale.items[2].id = sale.items[0].id;
    return sale;
}

// One terminal's sales tables, with the copies a first import may meet.
struct Terminal {
    test::FreshDatabase fresh;
    TransactionRepository repo{TransactionRepository::Dependencies{fresh.db()}};

    Terminal() {
        repo.saveTransactionBundleFromRemote(receivedSale("synced", "2025-01-01T10:00:00.000", 3));
        repo.saveTransactionBundleFromRemote(receivedSale("local", "2025-01-01T10:00:00.000", 1));
        fresh.db().execute(
            QStringLiteral("UPDATE transactions SET sync_status = 'pending', notes = 'mine' "
                           "WHERE id = 'local'"));
        repo.saveTransactionBundleFromRemote(receivedSale("locked", "2025-01-01T10:00:00.000", 1));
        fresh.db().execute(
            QStringLiteral("UPDATE transactions SET is_locked = 1, z_reading_id = 'z1', "
                           "closed_at = '2025-01-01T23:00:00.000' WHERE id = 'locked'"));
        // A line left on file by a sale that is not.
        fresh.db().execute(
            QStringLiteral("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, "
                           "price, discount, total) VALUES ('orphan-old', 'orphan', 'p1', 'Latte', 1, 120.5, 0, 120.5)"));
    }

    QList<QVariantMap> rows(const char* table) {
        return fresh.db().rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table)));
    }

    // Every row of the table as SQLite holds it: each value with its storage
    // class ("text:'INV-1'", "real:120.5", "null:NULL"), in key order.
    QStringList storedRows(const QString& table) {
        QStringList values, keys;
        for (const QVariantMap& c : fresh.db().rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            const QString name = QStringLiteral("\"%1\"").arg(c.value(QStringLiteral("name")).toString());
            values << QStringLiteral("typeof(%1) || ':' || quote(%1)").arg(name);
            if (c.value(QStringLiteral("pk")).toInt() > 0) keys << name;
        }
        QStringList out;
        for (const QVariantMap& row : fresh.db().rawQuery(QStringLiteral("SELECT %1 AS r FROM %2 ORDER BY %3")
                                                              .arg(values.join(QStringLiteral(" || '|' || ")), table,
                                                                   keys.isEmpty() ? QStringLiteral("rowid")
                                                                                  : keys.join(QLatin1Char(',')))))
            out << row.value(QStringLiteral("r")).toString();
        return out;
    }
};

// The tables a received sale is stored in, with those their triggers keep.
const QStringList kRemoteSaleTables = {"transactions",         "transaction_items",     "payments",
                                       "dashboard_stale_days", "dashboard_stale_sales", "cashier_shift_totals_epoch"};

// New sales with more lines than one statement writes, before and after the
// stored copies, so lines waiting to be written meet each kind of copy.
const QList<TransactionBundle> kBatch = {
    receivedSale("many-1", "2025-01-02T09:00:00.000", 100),
    receivedSale("orphan", "2025-01-02T09:00:00.000", 2),
    receivedSale("synced", "2025-01-02T09:00:00.000", 1, "002", "2025-01-02T08:00:00.000"),  // moved to a new day
    receivedSale("many-2", "2025-01-02T09:00:00.000", 70, QString()),
    receivedSale("local", "2025-01-02T09:00:00.000", 2),
    receivedSale("locked", "2025-01-02T09:00:00.000", 2),
    receivedSale("new-1", "2025-01-02T09:00:00.000", 2, QString()),
    spelledSale("spelled"),
    repeatingSale("repeats"),
    receivedSale("twice", "2025-01-02T09:00:00.000", 1),
    receivedSale("twice", "2025-01-02T09:30:00.000", 3),
};

}  // namespace

int countWhere(Terminal& t, const QString& table, const QString& where) {
    return t.fresh.db()
        .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2").arg(table, where))
        .value(0)
        .value(QStringLiteral("n"))
        .toInt();
}

// The batch store meets every kind of stored copy exactly as storing the
// sales one by one does: replaced, kept, kept locked, new, and one sale
// received twice in the same batch (the later copy stands).
TEST(TransactionRemoteBatchTest, StoresLikeOneSaleAtATime) {
    Terminal oneByOne;
    for (const TransactionBundle& sale : kBatch) oneByOne.repo.saveTransactionBundleFromRemote(sale);
    Terminal batched;
    QList<TransactionRepository::PreparedRemoteSale> prepared;
    for (const TransactionBundle& sale : kBatch) prepared << TransactionRepository::prepareRemoteSale(sale);
    batched.repo.saveRemoteSales(prepared);

    for (const char* table : {"transactions", "transaction_items", "payments"})
        EXPECT_EQ(batched.rows(table), oneByOne.rows(table)) << table;
    const auto twice = batched.fresh.db().rawQuery(
        QStringLiteral("SELECT COUNT(*) AS n FROM transaction_items WHERE transaction_id = 'twice'"));
    EXPECT_EQ(twice.value(0).value("n").toInt(), 3);
    const auto repeated = batched.fresh.db().rawQuery(
        QStringLiteral("SELECT quantity FROM transaction_items WHERE transaction_id = 'repeats' ORDER BY id"));
    ASSERT_EQ(repeated.size(), 2);
    EXPECT_EQ(repeated.value(0).value("quantity").toDouble(), 3.0);
    const auto fresh =
        batched.fresh.db().rawQuery(QStringLiteral("SELECT device_id FROM transactions WHERE id = 'new-1'"));
    EXPECT_EQ(fresh.value(0).value("device_id").toString(), TransactionRepository::kRemoteDeviceId);
}

// The same, value by value with each value's storage class, in every table
// the sales and their triggers write.
TEST(TransactionRemoteBatchTest, StoresTheSameValuesOfTheSameTypesInEveryTable) {
    Terminal oneByOne;
    for (const TransactionBundle& sale : kBatch) oneByOne.repo.saveTransactionBundleFromRemote(sale);
    Terminal batched;
    QList<TransactionRepository::PreparedRemoteSale> prepared;
    for (const TransactionBundle& sale : kBatch) prepared << TransactionRepository::prepareRemoteSale(sale);
    batched.repo.saveRemoteSales(prepared);

    for (const QString& table : kRemoteSaleTables) {
        const QStringList stored = batched.storedRows(table);
        EXPECT_FALSE(stored.isEmpty()) << qPrintable(table);
        EXPECT_EQ(stored, oneByOne.storedRows(table)) << qPrintable(table);
    }
}

// A batch one of whose sales the database refuses, at its own row, its
// payment or a line, leaves every table as it was.
TEST(TransactionRemoteBatchTest, ARefusalAtAnyRowTakesTheWholeBatchBack) {
    struct Case {
        const char* name;
        const char* trigger;  // refuses the sale "bad"
    };
    const Case cases[] = {
        {"sale", "CREATE TRIGGER refuse_bad AFTER INSERT ON transactions WHEN NEW.id = 'bad' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
        {"payment", "CREATE TRIGGER refuse_bad BEFORE INSERT ON payments WHEN NEW.transaction_id = 'bad' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
        {"line", "CREATE TRIGGER refuse_bad AFTER INSERT ON transaction_items WHEN NEW.transaction_id = 'bad' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal terminal;
        // Enough lines that the refused one is written with others in one statement.
        TransactionBundle bad = receivedSale("bad", "2025-01-02T09:00:00.000", 70);
        terminal.fresh.db().execute(QString::fromLatin1(c.trigger));
        QMap<QString, QStringList> before;
        for (const QString& table : kRemoteSaleTables) before[table] = terminal.storedRows(table);
        QList<TransactionRepository::PreparedRemoteSale> prepared;
        prepared << TransactionRepository::prepareRemoteSale(receivedSale("new-1", "2025-01-02T09:00:00.000", 2))
                 << TransactionRepository::prepareRemoteSale(receivedSale("synced", "2025-01-02T09:00:00.000", 1))
                 << TransactionRepository::prepareRemoteSale(bad)
                 << TransactionRepository::prepareRemoteSale(receivedSale("new-2", "2025-01-02T09:00:00.000", 1));
        EXPECT_ANY_THROW(terminal.repo.saveRemoteSales(prepared));
        for (const QString& table : kRemoteSaleTables)
            EXPECT_EQ(terminal.storedRows(table), before.value(table)) << qPrintable(table);
        // The connection is usable again: the same batch without the refused sale is stored.
        prepared.removeAt(2);
        terminal.repo.saveRemoteSales(prepared);
        EXPECT_EQ(countWhere(terminal, QStringLiteral("transactions"), QStringLiteral("id IN ('new-1', 'new-2')")), 2);
    }
}

// A received sale whose invoice number another sale holds (one stored, or
// one earlier in the batch; numbers issued before each terminal had its own
// series) is left out with the reason naming both sales; the rest of the
// batch is stored, the holder as it was. A first import (the fast path) and
// a later one alike.
TEST(TransactionRemoteBatchTest, ASaleWhoseInvoiceNumberAnotherHoldsIsLeftOutAndTheRestStored) {
    for (const int extra : {0, 250}) {
        SCOPED_TRACE(extra);
        Terminal terminal;
        const auto synced = terminal.rows("transactions");
        QList<TransactionRepository::PreparedRemoteSale> prepared;
        for (int i = 0; i < extra; ++i)
            prepared << TransactionRepository::prepareRemoteSale(
                receivedSale(QStringLiteral("bulk-%1").arg(i), "2025-01-02T09:00:00.000", 1));
        TransactionBundle stolen = receivedSale("clash-stored", "2025-01-02T09:00:00.000", 2, "003");
        stolen.transaction.invoiceNumber = QStringLiteral("INV-synced");
        TransactionBundle twin = receivedSale("clash-batch", "2025-01-02T09:00:00.000", 1, "004");
        twin.transaction.invoiceNumber = QStringLiteral("INV-new-1");
        prepared << TransactionRepository::prepareRemoteSale(receivedSale("new-1", "2025-01-02T09:00:00.000", 2))
                 << TransactionRepository::prepareRemoteSale(stolen) << TransactionRepository::prepareRemoteSale(twin)
                 << TransactionRepository::prepareRemoteSale(receivedSale("new-2", "2025-01-02T09:00:00.000", 1));
        QStringList why;
        EXPECT_EQ(terminal.repo.saveRemoteSales(prepared, &why), 2);
        ASSERT_EQ(why.size(), 2);
        EXPECT_TRUE(why.at(0).startsWith("Sale INV-synced of another terminal")) << why.at(0).toStdString();
        EXPECT_TRUE(why.at(0).contains("was not stored: sale INV-synced of another terminal")) << why.at(0).toStdString();
        EXPECT_TRUE(why.at(1).startsWith("Sale INV-new-1 of another terminal")) << why.at(1).toStdString();
        for (const QString& text : why) {
            EXPECT_FALSE(text.contains("UNIQUE", Qt::CaseInsensitive)) << text.toStdString();
            EXPECT_FALSE(text.contains("sql", Qt::CaseInsensitive)) << text.toStdString();
        }
        EXPECT_EQ(countWhere(terminal, QStringLiteral("transactions"), QStringLiteral("id IN ('new-1', 'new-2')")), 2);
        EXPECT_EQ(countWhere(terminal, QStringLiteral("transactions"), QStringLiteral("id LIKE 'clash-%'")), 0);
        EXPECT_EQ(countWhere(terminal, QStringLiteral("transaction_items"),
                             QStringLiteral("transaction_id LIKE 'clash-%'")),
                  0);
        EXPECT_EQ(countWhere(terminal, QStringLiteral("payments"), QStringLiteral("transaction_id LIKE 'clash-%'")), 0);
        EXPECT_EQ(countWhere(terminal, QStringLiteral("transactions"), QStringLiteral("id LIKE 'bulk-%'")), extra);
        const auto after = terminal.rows("transactions");
        for (const QVariantMap& row : synced) EXPECT_TRUE(after.contains(row)) << row.value("id").toString().toStdString();
    }
}

TEST(TransactionRemoteBatchTest, ARefusedSaleTakesItsBatchBack) {
    Terminal terminal;
    const auto before = terminal.rows("transactions");
    terminal.fresh.db().execute(
        QStringLiteral("CREATE TRIGGER refuse_bad BEFORE INSERT ON transaction_items "
                       "WHEN NEW.transaction_id = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QList<TransactionRepository::PreparedRemoteSale> prepared;
    for (const char* id : {"new-1", "bad", "new-2"})
        prepared << TransactionRepository::prepareRemoteSale(receivedSale(id, "2025-01-02T09:00:00.000", 1));
    EXPECT_ANY_THROW(terminal.repo.saveRemoteSales(prepared));
    EXPECT_EQ(terminal.rows("transactions"), before);
}


// A received sale holding a line or payment id of another sale is left out
// alone, in a batch as one at a time: the other sale keeps its rows.
TEST(TransactionRemoteBatchTest, ASaleWithAnotherSalesRowIsLeftOutAndTheOtherKeepsItsRows) {
    TransactionBundle takesLine = receivedSale("thief-1", "2025-01-02T09:00:00.000", 1);
    takesLine.items[0].id = QStringLiteral("synced-l1");
    TransactionBundle takesPayment = receivedSale("thief-2", "2025-01-02T09:00:00.000", 1);
    takesPayment.payment->id = QStringLiteral("pay-local");
    // The same within a batch: a later sale meets the rows of an earlier one.
    TransactionBundle takesFromBatch = receivedSale("thief-3", "2025-01-02T09:00:00.000", 1);
    takesFromBatch.items[0].id = QStringLiteral("new-1-l0");

    // An id with the characters a list of ids must escape.
    TransactionBundle quoted = receivedSale("quoted", "2025-01-02T09:00:00.000", 1);
    quoted.items[0].id = QStringLiteral("q\"\\l\n");
    TransactionBundle takesQuoted = receivedSale("thief-4", "2025-01-02T09:00:00.000", 1);
    takesQuoted.items[0].id = quoted.items[0].id;

    Terminal batched;
    batched.repo.saveTransactionBundleFromRemote(quoted);
    const auto before = [](Terminal& t) {
        return std::tuple{t.rows("transactions"), t.rows("transaction_items"), t.rows("payments")};
    };
    QList<TransactionRepository::PreparedRemoteSale> prepared;
    for (const TransactionBundle& sale :
         {receivedSale("new-1", "2025-01-02T09:00:00.000", 1), takesLine, takesPayment, takesFromBatch, takesQuoted})
        prepared << TransactionRepository::prepareRemoteSale(sale);
    EXPECT_EQ(batched.repo.saveRemoteSales(prepared), 4);
    EXPECT_EQ(countWhere(batched, QStringLiteral("transactions"), QStringLiteral("id LIKE 'thief-%'")), 0);
    EXPECT_EQ(countWhere(batched, QStringLiteral("transaction_items"), QStringLiteral("transaction_id = 'synced'")), 3);
    EXPECT_EQ(countWhere(batched, QStringLiteral("payments"),
                         QStringLiteral("id = 'pay-local' AND "
                                        "transaction_id = 'local'")),
              1);
    EXPECT_EQ(countWhere(batched, QStringLiteral("transaction_items"),
                         QStringLiteral("id = 'new-1-l0' AND transaction_id = 'new-1'")),
              1);

    // One at a time: refused with the row named, nothing of either sale changed.
    Terminal single;
    const auto kept = before(single);
    try {
        single.repo.saveTransactionBundleFromRemote(takesLine);
        ADD_FAILURE() << "a line of another sale was stored";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The received sale INV-thief-1 was not stored: its line synced-l1 belongs to another "
                                 "sale."));
    }
    EXPECT_EQ(before(single), kept);
}

namespace {

QStringList triggers(Terminal& t) {
    QStringList out;
    for (const QVariantMap& row : t.fresh.db().rawQuery(
             QStringLiteral("SELECT name || ': ' || sql AS t FROM sqlite_master WHERE type = 'trigger' ORDER BY name")))
        out << row.value(QStringLiteral("t")).toString();
    return out;
}

}  // namespace

// A first import's batch of new sales only: written with the insert triggers
// set aside, it leaves every figure they keep as storing the sales one by one
// does, and the triggers as they were; a refusal takes everything back.
TEST(TransactionRemoteBatchTest, ABatchOfNewSalesKeepsTheTriggersFiguresAndTheTriggers) {
    struct Case {
        const char* name;
        const char* change;  // statements applied to the file first, split at " | "
        bool refused;
        const char* meets = nullptr;  // also a sale holding another's line ("thief"), or a copy on file
    };
    const Case cases[] = {
        {"new sales", nullptr, false},
        {"a sale refused", "CREATE TRIGGER refuse_bad AFTER INSERT ON transaction_items WHEN NEW.transaction_id = "
                           "'new-120' BEGIN SELECT RAISE(ABORT, 'refused'); END",
         true},
        // Another build's text: left alone, it fires as it is.
        {"another build's trigger", "DROP TRIGGER dashboard_days_transaction_items_insert | "
                                    "CREATE TRIGGER dashboard_days_transaction_items_insert AFTER INSERT ON "
                                    "transaction_items BEGIN INSERT INTO dashboard_stale_sales (sale_id) SELECT "
                                    "NEW.transaction_id || '-line' WHERE NOT EXISTS (SELECT 1 FROM "
                                    "dashboard_stale_sales WHERE sale_id = NEW.transaction_id || '-line'); END",
         false},
        {"a line of another sale", nullptr, false, "thief"},
        {"a copy on file", nullptr, false, "synced"},
    };
    QList<TransactionBundle> sales;
    for (int i = 0; i < 250; ++i)
        sales << receivedSale(QStringLiteral("new-%1").arg(i), "2025-01-02T09:00:00.000", 1 + i % 3,
                              i % 2 ? QStringLiteral("002") : QString(),
                              QStringLiteral("2025-01-%1T10:00:00.000").arg(2 + i % 20, 2, 10, QLatin1Char('0')));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal oneByOne, batched;
        if (c.change) {
            for (const QString& statement : QString::fromLatin1(c.change).split(QStringLiteral(" | ")))
                for (Terminal* t : {&oneByOne, &batched}) t->fresh.db().execute(statement);
        }
        const QStringList kept = triggers(batched);
        QMap<QString, QStringList> before;
        for (const QString& table : kRemoteSaleTables) before[table] = batched.storedRows(table);

        QList<TransactionBundle> batch = sales;
        if (c.meets) {
            TransactionBundle extra = receivedSale(QString::fromLatin1(c.meets), "2025-01-02T09:00:00.000", 2);
            if (qstrcmp(c.meets, "thief") == 0) extra.items[1].id = QStringLiteral("synced-l1");
            batch.insert(130, extra);
        }
        QList<TransactionRepository::PreparedRemoteSale> prepared;
        for (const TransactionBundle& sale : batch) prepared << TransactionRepository::prepareRemoteSale(sale);
        if (c.refused) {
            EXPECT_ANY_THROW(batched.repo.saveRemoteSales(prepared));
            for (const QString& table : kRemoteSaleTables)
                EXPECT_EQ(batched.storedRows(table), before.value(table)) << qPrintable(table);
        } else {
            const int leftOut = batched.repo.saveRemoteSales(prepared);
            int refused = 0;
            for (const TransactionBundle& sale : batch) {
                try {
                    oneByOne.repo.saveTransactionBundleFromRemote(sale);
                } catch (const AppError&) {
                    ++refused;
                }
            }
            EXPECT_EQ(leftOut, refused);
            EXPECT_EQ(refused, c.meets && qstrcmp(c.meets, "synced") != 0 ? 1 : 0);
            for (const QString& table : kRemoteSaleTables)
                EXPECT_EQ(batched.storedRows(table), oneByOne.storedRows(table)) << qPrintable(table);
        }
        EXPECT_EQ(triggers(batched), kept);
        // The triggers fire again for the next sale.
        const QVariant epoch = batched.fresh.db().rawQuery("SELECT n FROM cashier_shift_totals_epoch").value(0).value("n");
        batched.repo.saveTransactionBundleFromRemote(receivedSale("after", "2025-01-03T09:00:00.000", 1));
        EXPECT_EQ(batched.fresh.db().rawQuery("SELECT n FROM cashier_shift_totals_epoch").value(0).value("n").toInt(),
                  epoch.toInt() + 2);
        EXPECT_EQ(countWhere(batched, QStringLiteral("dashboard_stale_sales"), QStringLiteral("sale_id = 'after'")),
                  1);
    }
}
