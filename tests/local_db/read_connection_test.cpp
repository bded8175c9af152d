#include "local_db/read_connection.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <thread>

#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

// The value the Qt driver gives for the single cell of `sql`.
QVariant readConnectionDriverValue(AppDatabase& db, const QString& sql) {
    QSqlQuery q(db.instance().connection());
    q.prepare(sql);
    q.exec();
    q.next();
    return q.value(0);
}

qint64 storedSales(ReadConnection& c) {
    ReadStatement& q = c.statement(QStringLiteral("SELECT COUNT(*) FROM transactions"));
    if (!q.next()) return -1;
    const qint64 n = q.integer(0);
    q.reset();
    return n;
}

void storeSale(AppDatabase& db, const QString& id) {
    db.execute(QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, "
                              "discount_total, tax_total, grand_total, payment_method, cash_received, change_amount, "
                              "status, sync_status, created_at) VALUES (?, ?, 'c', 'C', 0, 0, 0, 0, 'Cash', 0, 0, "
                              "'completed', 'local', '2025-01-01T00:00:00.000')"),
               {id, QStringLiteral("INV-") + id});
}

}  // namespace

// Every kind of stored cell reads as the driver reads it, on a connection of
// its own as on the database's; a text's bytes are given as exact only when
// the driver's text of them has those very bytes as UTF-8.
TEST(ReadConnection, CellsReadAsTheDriverReadsThemAndTextsAreExactOnlyWhenTheyReadAsSpelled) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    using C = ReadStatement::Cell;
    const struct {
        const char* value;  // an SQL expression
        C kind;
        bool exact;
    } cases[] = {
        {"42", C::integer, false},
        {"9007199254740993", C::integer, false},
        {"0.1 + 0.2", C::real, false},
        {"NULL", C::null, false},
        {"x'00FF10'", C::blob, false},
        {"'SI-000123'", C::text, true},
        {"''", C::text, true},
        {"'Ñora Peña ☕ 😀'", C::text, true},
        {"CAST(x'EFBFBD' AS TEXT)", C::text, true},     // U+FFFD itself
        {"CAST(x'F48FBFBF' AS TEXT)", C::text, true},   // U+10FFFF
        {"CAST(x'61006200' AS TEXT)", C::text, true},   // NULs inside
        {"CAST(x'C0AF' AS TEXT)", C::text, false},      // overlong
        {"CAST(x'E080AF' AS TEXT)", C::text, false},    // overlong, three bytes
        {"CAST(x'F08282AC' AS TEXT)", C::text, false},  // overlong, four bytes
        {"CAST(x'EDA080' AS TEXT)", C::text, false},    // a surrogate
        {"CAST(x'EFBFBE' AS TEXT)", C::text, false},    // U+FFFE
        {"CAST(x'EFBFBF' AS TEXT)", C::text, false},    // U+FFFF
        {"CAST(x'F4908080' AS TEXT)", C::text, false},  // past U+10FFFF
        {"CAST(x'41E282' AS TEXT)", C::text, false},    // cut short
        {"CAST(x'4180' AS TEXT)", C::text, false},      // a lone continuation byte
        {"CAST(x'C3A980' AS TEXT)", C::text, false},    // one continuation too many
        {"CAST(x'41FF42' AS TEXT)", C::text, false},
        {"CAST(x'4142434445464748C3' AS TEXT)", C::text, false},  // cut short after eight ASCII bytes
    };
    ReadConnection own(db.databasePath());
    ReadConnection lent(db);
    for (const auto& c : cases) {
        const QString sql = QStringLiteral("SELECT ") + QString::fromUtf8(c.value);
        const QVariant expected = readConnectionDriverValue(db, sql);
        if (c.kind == C::text) {
            // Exact just where the stored bytes are the UTF-8 of the driver's text.
            const QByteArray stored =
                readConnectionDriverValue(db,
                                          QStringLiteral("SELECT CAST((%1) AS BLOB)").arg(QString::fromUtf8(c.value)))
                    .toByteArray();
            EXPECT_EQ(stored == expected.toString().toUtf8(), c.exact) << c.value;
        }
        for (ReadConnection* connection : {&own, &lent}) {
            SCOPED_TRACE(c.value);
            ReadStatement& q = connection->statement(sql);
            ASSERT_TRUE(q.next());
            const ReadStatement::Stored stored = q.stored(0);
            EXPECT_EQ(stored.kind, c.kind);
            EXPECT_EQ(stored.exact, c.exact && ReadConnection::readsSqliteItself());
            if (stored.exact) {
                EXPECT_EQ(stored.text.toByteArray(), expected.toString().toUtf8());
            }
            if (c.kind == C::integer) {
                EXPECT_EQ(stored.integer, expected.toLongLong());
            }
            if (c.kind == C::real) {
                EXPECT_EQ(stored.real, expected.toDouble());
            }
            // Reading the bytes changes nothing of what the driver's value is.
            EXPECT_EQ(q.cell(0), c.kind);
            const QVariant got = q.value(0);
            EXPECT_EQ(got.typeId(), expected.typeId());
            EXPECT_EQ(got.isNull(), expected.isNull());
            EXPECT_EQ(got, expected);
            EXPECT_EQ(got.toString().isNull(), expected.toString().isNull());
            EXPECT_FALSE(q.next());
        }
    }
}

// A statement is prepared once and run again with other values, stopped
// early or not; a failure throws the engine's words and leaves the statement
// usable; a connection of its own never writes.
TEST(ReadConnection, StatementsRunAgainWithNewValuesAndTheFileIsOnlyRead) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    ReadConnection c(db.databasePath());
    const QString sql = QStringLiteral("SELECT value FROM json_each(?1)");
    ReadStatement& q = c.statement(sql);
    EXPECT_EQ(&c.statement(sql), &q);
    const auto values = [&](const QByteArray& array, int upTo = 100) {
        q.bindUtf8(1, array);
        QStringList seen;
        while (seen.size() < upTo && q.next()) seen << q.value(0).toString();
        return seen;
    };
    EXPECT_EQ(values(R"(["b","a","Ñ"])"), (QStringList{"b", "a", "Ñ"}));
    EXPECT_EQ(values(R"(["x","y","z"])", 1), QStringList{"x"});  // stopped early
    EXPECT_EQ(values(R"([])"), QStringList());
    EXPECT_EQ(values(R"(["again"])"), QStringList{"again"});

    ReadStatement& typed = c.statement(QStringLiteral("SELECT typeof(?), ? = 'Ñ-1'"));
    for (const QString& text : {QStringLiteral("Ñ-1"), QStringLiteral("plain"), QString()}) {
        typed.bind(1, text);
        typed.bind(2, text);
        ASSERT_TRUE(typed.next());
        EXPECT_EQ(typed.value(0).toString(), text.isNull() ? QStringLiteral("null") : QStringLiteral("text"));
        EXPECT_EQ(typed.value(1).toLongLong() == 1, text == QStringLiteral("Ñ-1"));
        typed.reset();
    }

    EXPECT_THROW(c.statement(QStringLiteral("SELECT * FROM no_such_table")), AppError);
    ReadStatement& write = c.statement(QStringLiteral("DELETE FROM settings"));
    try {
        write.next();
        ADD_FAILURE() << "a read-only connection wrote";
    } catch (const AppError& e) {
        EXPECT_EQ(e.databaseFailure(), AppError::Database::ReadOnly) << e.message().toStdString();
        EXPECT_TRUE(e.databaseDetail().contains(QLatin1String("readonly"))) << e.databaseDetail().toStdString();
    }
    EXPECT_EQ(values(R"(["still"])"), QStringList{"still"});
}

// The reads of a snapshot see the file as at its first read; once it ends
// the next read sees what was stored meanwhile. Inside a transaction already
// open on a lent connection the snapshot is that transaction.
TEST(ReadConnection, ASnapshotReadsOneStateOfTheFile) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    ReadConnection c(db.databasePath());
    const qint64 before = storedSales(c);
    {
        const ReadSnapshot snapshot(c);
        EXPECT_EQ(storedSales(c), before);
        storeSale(db, QStringLiteral("during"));
        EXPECT_EQ(storedSales(c), before);
    }
    EXPECT_EQ(storedSales(c), before + 1);

    ReadConnection lent(db);
    db.transaction([&] {
        storeSale(db, QStringLiteral("inside"));
        const ReadSnapshot snapshot(lent);
        EXPECT_EQ(storedSales(lent), before + 2);
    });
    EXPECT_EQ(storedSales(lent), before + 2);
}

// A pool lends its connections again, on any thread, rather than opening
// one per task; a file that is not there fails to open and is not made.
TEST(ReadConnectionPool, LendsItsConnectionsAgainOnAnyThread) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    storeSale(db, QStringLiteral("s1"));
    ReadConnectionPool pool(db.databasePath());
    std::unique_ptr<ReadConnection> a = pool.take();
    std::unique_ptr<ReadConnection> b = pool.take();
    EXPECT_EQ(pool.opened(), 2);
    EXPECT_EQ(storedSales(*a), 1);
    pool.give(std::move(a));
    pool.give(std::move(b));
    qint64 seen[4] = {};
    std::vector<std::thread> tasks;
    for (qint64& n : seen)
        tasks.emplace_back([&pool, &n] {
            for (int round = 0; round < 20; ++round) {
                std::unique_ptr<ReadConnection> c = pool.take();
                n = storedSales(*c);
                pool.give(std::move(c));
            }
        });
    for (std::thread& t : tasks) t.join();
    for (const qint64 n : seen) EXPECT_EQ(n, 1);
    if (ReadConnection::readsSqliteItself()) {
        EXPECT_LE(pool.opened(), 4);
    } else {
        EXPECT_EQ(pool.opened(), 2 + 4 * 20);  // each take opens one on its thread
    }

    const QString missing = fresh.appData().path() + QStringLiteral("/missing.db");
    ReadConnectionPool nowhere(missing);
    EXPECT_THROW(nowhere.take(), AppError);
    EXPECT_EQ(nowhere.opened(), 0);
    EXPECT_FALSE(QFile::exists(missing));
}
