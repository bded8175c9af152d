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

TransactionBundle receivedSale(const QString& id, const QString& updatedAt, int lines,
                               const QString& terminal = "002") {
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
                                                                   {"created_at", "2025-01-01T10:00:00.000"},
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
    }

    QList<QVariantMap> rows(const char* table) {
        return fresh.db().rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table)));
    }
};

const QList<TransactionBundle> kBatch = {
    receivedSale("synced", "2025-01-02T09:00:00.000", 1),
    receivedSale("local", "2025-01-02T09:00:00.000", 2),
    receivedSale("locked", "2025-01-02T09:00:00.000", 2),
    receivedSale("new-1", "2025-01-02T09:00:00.000", 2, QString()),
    receivedSale("twice", "2025-01-02T09:00:00.000", 1),
    receivedSale("twice", "2025-01-02T09:30:00.000", 3),
};

}  // namespace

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
    const auto fresh =
        batched.fresh.db().rawQuery(QStringLiteral("SELECT device_id FROM transactions WHERE id = 'new-1'"));
    EXPECT_EQ(fresh.value(0).value("device_id").toString(), TransactionRepository::kRemoteDeviceId);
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

int countWhere(Terminal& t, const QString& table, const QString& where) {
    return t.fresh.db()
        .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2").arg(table, where))
        .value(0)
        .value(QStringLiteral("n"))
        .toInt();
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

    Terminal batched;
    const auto before = [](Terminal& t) {
        return std::tuple{t.rows("transactions"), t.rows("transaction_items"), t.rows("payments")};
    };
    QList<TransactionRepository::PreparedRemoteSale> prepared;
    for (const TransactionBundle& sale :
         {receivedSale("new-1", "2025-01-02T09:00:00.000", 1), takesLine, takesPayment, takesFromBatch})
        prepared << TransactionRepository::prepareRemoteSale(sale);
    EXPECT_EQ(batched.repo.saveRemoteSales(prepared), 3);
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
