#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "services/offline_compliance_service.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/clock.h"

using namespace qpos;

namespace {

struct QueueFixture {
    QueueFixture() : queue({fresh.db(), [this] { return QStringLiteral("uuid-%1").arg(++ids); }, &clock}) {
        fresh.db().ensureOfflineComplianceSchema();
    }
    QList<QVariantMap> rows() { return fresh.db().query("offline_transactions", {}, {}, {}, "rowid"); }

    test::FreshDatabase fresh;
    FakeClock clock{QDateTime(QDate(2025, 3, 4), QTime(9, 5))};
    int ids = 0;
    OfflineComplianceService queue;
};

}  // namespace

TEST(OfflineComplianceService, QueuesOneRecordPerSourceAndType) {
    QueueFixture f;
    const int before = f.rows().size();
    EXPECT_TRUE(f.queue.enqueueLocalRecord("sale", "SI-1", "s-1", "transactions", QVariantMap{{"id", "s-1"}}));
    EXPECT_FALSE(f.queue.enqueueLocalRecord("sale", "SI-1", "s-1", "transactions", QVariantMap{{"id", "other"}}));
    EXPECT_TRUE(f.queue.enqueueLocalRecord("payment", "SI-1", "s-1", "transactions"));
    const auto rows = f.rows();
    ASSERT_EQ(rows.size(), before + 2);
    const QVariantMap& sale = rows[before];
    EXPECT_EQ(sale.value("status").toString(), "pending");
    EXPECT_EQ(sale.value("attempt_count").toInt(), 0);
    EXPECT_EQ(sale.value("reference_number").toString(), "SI-1");
    EXPECT_EQ(sale.value("payload").toString(), R"({"id":"s-1"})");
    EXPECT_TRUE(sale.value("local_transaction_id").toString().startsWith("OFF-TXN-20250304-"));
    EXPECT_EQ(sale.value("created_at").toString(), "2025-03-04T09:05:00.000");
    // Without a payload the record carries the empty text.
    EXPECT_EQ(rows[before + 1].value("payload").toString(), "");
}

TEST(OfflineComplianceService, RecordRollsBackWithTheCallersTransaction) {
    QueueFixture f;
    const int before = f.rows().size();
    EXPECT_THROW(f.fresh.db().transaction([&] {
        f.queue.enqueueLocalRecord("sale", "SI-2", "s-2", "transactions", QVariantMap{});
        throw AppError::plain("sale refused");
    }),
                 AppError);
    EXPECT_EQ(f.rows().size(), before);
}
