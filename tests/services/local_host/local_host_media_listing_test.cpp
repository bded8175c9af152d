// How a joined terminal lists a catalogue's media before it stores it: the
// rows the pool makes for the products that name no media come back in the
// catalogue's order, between the rows of the products that do; a listing
// whose guard goes while its slices run is cancelled and leaves the import
// as good as new; and listings one after another each finish once, whole.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/transaction_repository.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_http.h"
#include "services/session_service.h"
#include "support/event_loop.h"
#include "support/future_wait.h"
#include "utils/background.h"

namespace qpos {
namespace {

// A terminal with its own database, session and catalogue import, joined to
// no host: no media is fetched, and every address stays as the host gave it.
struct MediaListingTerminal {
    QTemporaryDir dir;
    AppDatabase db{QDir(dir.path()).filePath(QStringLiteral("client.db"))};
    TransactionRepository sales{TransactionRepository::Dependencies{db}};
    InMemorySecretStore secrets;
    SessionService session{secrets, QDir(dir.path()).filePath(QStringLiteral("prefs.ini"))};
    LocalHostHttp http;
    std::unique_ptr<LocalHostCatalogImport> import;

    MediaListingTerminal() {
        db.initialize();
        const QString appData = dir.path();
        LocalHostCatalogImport::Dependencies deps{db, sales, session, http, noHost};
        deps.appDataFolder = [appData] { return appData; };
        import = std::make_unique<LocalHostCatalogImport>(std::move(deps));
    }
    // The stored products' ids, names and images, in the order they were written.
    QStringList products() {
        QStringList out;
        const QString sql = QStringLiteral("SELECT id, name, image_path, variant_images FROM products ORDER BY rowid");
        for (const QVariantMap& row : db.rawQuery(sql)) {
            const QStringList fields{row.value("id").toString(), row.value("name").toString(),
                                     row.value("image_path").toString(), row.value("variant_images").toString()};
            out << fields.join(QLatin1Char('|'));
        }
        return out;
    }
    static std::optional<LocalHostTarget> noHost() { return std::nullopt; }
};

// A catalogue of `count` products named `prefix` and their number; one in
// every 97 names an image elsewhere (kept as its address) and one in every
// 89 variant images, so that the listing makes their rows itself.
QJsonObject mediaListingSnapshot(int count, const QString& prefix) {
    QJsonArray products;
    for (int i = 0; i < count; ++i) {
        QJsonObject p{{QStringLiteral("id"), QStringLiteral("p%1").arg(i, 5, 10, QLatin1Char('0'))},
                      {QStringLiteral("name"), prefix + QString::number(i)}};
        if (i % 97 == 5) p.insert(QStringLiteral("image_url"), QStringLiteral("https://cdn.example/p%1.jpg").arg(i));
        if (i % 89 == 7)
            p.insert(QStringLiteral("variant_images"), QStringLiteral("red::https://cdn.example/v%1.jpg").arg(i));
        products.append(p);
    }
    return {{QStringLiteral("success"), true},
            {QStringLiteral("categories"), QJsonArray()},
            {QStringLiteral("brands"), QJsonArray()},
            {QStringLiteral("products"), products},
            {QStringLiteral("transactions"), QJsonArray()},
            {QStringLiteral("store_settings"), QJsonArray()}};
}

// Turns the event loop until `future` has finished, waking the moment an
// answer is posted (as the application's loop does, where a test's usual
// wait looks only every few milliseconds); false when it has not finished
// within the bound.
bool mediaListingFinishedAwake(const QFuture<void>& future, int boundMs = 30000) {
    QFutureWatcher<void> watcher;
    watcher.setFuture(future);
    QTimer wake;  // so that a listing that never finishes still ends the wait
    wake.start(100);
    const QDeadlineTimer bound(boundMs);
    while (!future.isFinished() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return future.isFinished();
}

TEST(LocalHostMediaListing, TheListedRowsAreTheRowsStoreMakesInTheCataloguesOrder) {
    // Four slices, the last a short one.
    const QJsonObject snapshot =
        mediaListingSnapshot(3 * int(LocalHostCatalogImport::kRowsPerTask) + 500, QStringLiteral("Item "));
    MediaListingTerminal listed;
    QObject guard;
    test::resultOf(listed.import->fetchMedia(snapshot, &guard));
    listed.import->store(snapshot);
    MediaListingTerminal unlisted;  // store() makes every row itself
    unlisted.import->store(snapshot);

    const QStringList rows = listed.products();
    ASSERT_EQ(rows.size(), 3 * LocalHostCatalogImport::kRowsPerTask + 500);
    EXPECT_EQ(rows, unlisted.products());
    EXPECT_EQ(rows.first(), QStringLiteral("p00000|Item 0||"));
    EXPECT_EQ(rows.at(5), QStringLiteral("p00005|Item 5|https://cdn.example/p5.jpg|"));
    EXPECT_EQ(rows.at(7), QStringLiteral("p00007|Item 7||red::https://cdn.example/v7.jpg"));
    EXPECT_EQ(rows.last(), QStringLiteral("p03499|Item 3499||"));
}

TEST(LocalHostMediaListing, AListingWhoseGuardGoesWhileItsSlicesRunIsCancelledAndTheNextOneIsWhole) {
    MediaListingTerminal terminal;
    QFuture<void> gone;
    {
        QObject guard;
        gone = terminal.import->fetchMedia(mediaListingSnapshot(5000, QStringLiteral("Old ")), &guard);
    }  // gone before any slice's rows were read: they are read only on the guard's thread
    workerPool().waitForDone();
    test::drainQueuedCalls();
    EXPECT_TRUE(gone.isFinished());
    EXPECT_TRUE(gone.isCanceled());

    const QJsonObject next = mediaListingSnapshot(2400, QStringLiteral("New "));
    QObject guard;
    QFuture<void> listed = terminal.import->fetchMedia(next, &guard);
    test::resultOf(listed);
    EXPECT_FALSE(listed.isCanceled());
    terminal.import->store(next);
    const QStringList rows = terminal.products();
    ASSERT_EQ(rows.size(), 2400);
    EXPECT_EQ(rows.first(), QStringLiteral("p00000|New 0||"));
    EXPECT_EQ(rows.last(), QStringLiteral("p02399|New 2399||"));
}

TEST(LocalHostMediaListing, ListingsOneAfterAnotherEachFinishOnceAndWhole) {
    MediaListingTerminal terminal;
    QObject guard;
    // A small catalogue, so that a thousand listings run in a moment: each
    // one's rows are read the moment its slice is in, while the pool may
    // still be letting go of that slice's job. Nothing chained to a slice
    // may run again then.
    const QJsonObject snapshot = mediaListingSnapshot(10, QStringLiteral("Item "));
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        const auto finishedTimes = std::make_shared<int>(0);
        QFuture<void> listed = terminal.import->fetchMedia(snapshot, &guard);
        QFuture<void> counted = listed.then([finishedTimes] { ++*finishedTimes; });
        ASSERT_TRUE(mediaListingFinishedAwake(counted));
        EXPECT_FALSE(listed.isCanceled());
        EXPECT_EQ(*finishedTimes, 1);
    }
    workerPool().waitForDone();
    test::drainQueuedCalls();
    terminal.import->store(snapshot);
    const QStringList rows = terminal.products();
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows.at(5), QStringLiteral("p00005|Item 5|https://cdn.example/p5.jpg|"));
}

}  // namespace
}  // namespace qpos
