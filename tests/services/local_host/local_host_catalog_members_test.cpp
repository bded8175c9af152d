#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "local_db/app_database.h"
#include "services/local_host/local_host_catalog_receiver.h"
#include "support/future_wait.h"
#include "support/temp_app_data.h"

namespace qpos {
namespace {

QByteArray repeatedMemberSale(const char* id) {
    return QStringLiteral(R"({"items":[{"id":"l-%1","product_id":"p1","quantity":1,"price":5,"total":5}],)"
                          R"("payment":null,"transaction":{"id":"%1","invoice_number":"INV-%1",)"
                          R"("grand_total":5,"created_at":"2025-01-01T10:00:00.000"}})")
        .arg(QString::fromLatin1(id))
        .toUtf8();
}

}  // namespace

// A reply that names a member twice is read as a whole parse of it reads it
// (the last one wins), or refused where that cannot be: the sales are stored
// as they come, so a second "transactions" refuses the reply instead of
// storing the sales of both.
TEST(LocalHostCatalogReceiver, AMemberNamedTwiceIsReadAsAWholeParseOrRefused) {
    struct Case {
        const char* name;
        QByteArray reply;
        bool ok;
        qsizetype stored;
        int products;  // the products member a whole parse keeps, when ok
    };
    const QByteArray a = repeatedMemberSale("s-a"), b = repeatedMemberSale("s-b");
    const Case cases[] = {
        {"two sales lists", R"({"success":true,"transactions":[)" + a + R"(],"transactions":[)" + b + "]}", false, 0,
         0},
        {"sales, then an empty list", R"({"transactions":[)" + a + R"(],"products":[],"transactions":[]})", false, 0, 0},
        {"null, then sales", R"({"transactions":null,"transactions":[)" + b + "]}", false, 0, 0},
        {"products twice", R"({"products":[{"id":"p1"}],"transactions":[)" + a + R"(],"products":[{"id":"p1"},{"id":"p2"}]})",
         true, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonDocument whole = QJsonDocument::fromJson(c.reply);
        ASSERT_TRUE(whole.isObject());  // a whole parse takes it, keeping the last of each name
        test::FreshDatabase client;
        LocalHostCatalogReceiver receiver(client.db().databasePath());
        for (qsizetype at = 0; at < c.reply.size(); at += 7)
            receiver.write(c.reply.constData() + at, std::min<qsizetype>(7, c.reply.size() - at));
        receiver.finish(true);
        const auto outcome = test::resultOf(receiver.outcome());
        EXPECT_EQ(outcome.ok, c.ok) << outcome.message.toStdString();
        EXPECT_EQ(client.db()
                      .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM transactions"))
                      .value(0)
                      .value(QStringLiteral("n"))
                      .toLongLong(),
                  c.stored);
        if (c.ok) {
            EXPECT_EQ(outcome.rest.value(QStringLiteral("products")).toArray().size(), c.products);
            EXPECT_EQ(outcome.rest.value(QStringLiteral("products")),
                      whole.object().value(QStringLiteral("products")));
        } else {
            EXPECT_FALSE(outcome.storeFailed);
            EXPECT_TRUE(outcome.message.contains(QLatin1String("\"transactions\" appears more than once")))
                << outcome.message.toStdString();
        }
    }
}

}  // namespace qpos
