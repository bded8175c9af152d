#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <thread>
#include <vector>

#include "utils/service_support.h"

using namespace qpos;

// Random (version 4, RFC 4122 variant) ids in QUuid's text form without
// braces, none handed out twice, on one thread or several.
TEST(NewUuidTest, IdsAreVersionFourTextsAndNeverRepeat) {
    const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 5000; ++i) {  // past the size of one draw of random bytes
        const QString id = newUuidV4();
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        EXPECT_EQ(QUuid::fromString(id).toString(QUuid::WithoutBraces), id);
        EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 5000);

    constexpr int kThreads = 4;
    std::vector<QStringList> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < 2000; ++i) made[size_t(t)] << newUuidV4();
        });
    for (std::thread& th : threads) th.join();
    for (const QStringList& ids : made)
        for (const QString& id : ids) seen.insert(id);
    EXPECT_EQ(seen.size(), 5000 + kThreads * 2000);
}
