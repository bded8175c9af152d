/*
 * Exercises display media in two steps: plan names the targets and refuses files over the size
 * limit without touching the media folder, then copy carries the plan out and ends its progress at
 * 1. Picked files and stored copies live in separate temporary folders, so a listing of the second
 * shows exactly what copy left there.
 */
#include "services/order_display_media_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "utils/app_error.h"

namespace qpos {
namespace {

struct OrderDisplayMediaStoreTest : ::testing::Test {
    QTemporaryDir picked;
    QTemporaryDir media;
    OrderDisplayMediaStore store{media.path()};

    // A sparse file gets its size from resize without its bytes being written, which keeps files
    // at the video limit cheap. The QFile closes on return, so plan sees the full size.
    QString file(const QString& name, qint64 size, bool sparse = false) {
        const QString path = picked.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        if (sparse)
            f.resize(size);
        else
            f.write(QByteArray(int(size), 'x'));
        return path;
    }
    QStringList stored() const { return QDir(media.path()).entryList(QDir::Files, QDir::Name); }
};

TEST_F(OrderDisplayMediaStoreTest, CopiesGetTimeNamesAndTheirExtension) {
    const QStringList sources = {file("a.JPG", 10), file("noext", 10), file("c.png", 10)};
    // The last argument becomes the file name and grows by one per copy, so files planned at the
    // same moment do not collide.
    const auto plan = store.plan(sources, QStringLiteral("image"), 1718000000000000);
    ASSERT_EQ(plan.copies.size(), 3);
    EXPECT_EQ(QFileInfo(plan.paths[0]).fileName(), "1718000000000000.jpg");
    EXPECT_EQ(QFileInfo(plan.paths[1]).fileName(), "1718000000000001.jpg");
    EXPECT_EQ(QFileInfo(plan.paths[2]).fileName(), "1718000000000002.png");
    EXPECT_TRUE(stored().isEmpty());  // planning copies nothing
    double last = 0;
    OrderDisplayMediaStore::copy(plan, [&](double f) { last = f; });
    EXPECT_DOUBLE_EQ(last, 1.0);
    EXPECT_EQ(stored().size(), 3);
    EXPECT_EQ(OrderDisplayMediaStore::extensionFor(QStringLiteral("/x/clip"), QStringLiteral("video")), ".mp4");
    EXPECT_EQ(OrderDisplayMediaStore::extensionFor(QStringLiteral("/x/clip.M P4"), QStringLiteral("video")), ".mp4");
}

TEST_F(OrderDisplayMediaStoreTest, FilesOverTheLimitsAreRefusedBeforeAnyCopy) {
    struct Case {
        const char* type;
        qint64 size;
        bool refused;
    } cases[] = {
        {"image", OrderDisplayMediaStore::kMaxImageBytes, false},
        {"image", OrderDisplayMediaStore::kMaxImageBytes + 1, true},
        {"video", OrderDisplayMediaStore::kMaxVideoBytes, false},
        {"video", 1024ll * 1024 * 1024, true},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString path = file(QStringLiteral("f%1.bin").arg(i++), c.size, true);
        const auto plan = store.plan({path}, QString::fromLatin1(c.type), 1);
        EXPECT_EQ(plan.refusals.size(), c.refused ? 1 : 0) << c.type << c.size;
        EXPECT_EQ(plan.copies.size(), c.refused ? 0 : 1);
    }
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(OrderDisplayMediaStoreTest, MissingFilesAndContentAddressesAreKeptAsTheyAre) {
    const auto plan =
        store.plan({QStringLiteral("content://media/1"), picked.filePath("gone.jpg"), QStringLiteral(" ")},
                   QStringLiteral("image"), 1);
    EXPECT_TRUE(plan.copies.isEmpty());
    // Three sources give two paths: the blank one is dropped.
    EXPECT_EQ(plan.paths, (QStringList{"content://media/1", picked.filePath("gone.jpg")}));
}

TEST_F(OrderDisplayMediaStoreTest, AFailedOrCancelledCopyLeavesNothingBehind) {
    auto plan = store.plan({file("a.jpg", 3 * 1024 * 1024), file("b.jpg", 10)}, QStringLiteral("image"), 5);
    std::atomic_bool cancel{false};
    int calls = 0;
    // The second progress call raises the flag, so copying is already under way and whatever was
    // written by then has to be removed.
    EXPECT_THROW(OrderDisplayMediaStore::copy(
                     plan, [&](double) { cancel = ++calls >= 2; }, &cancel),
                 AppError);
    EXPECT_TRUE(stored().isEmpty());
    // Just the second source is gone, so a.jpg can be copied in full before the failure; finished
    // copies have to be undone as well.
    plan.copies[1].source = picked.filePath("vanished.jpg");
    EXPECT_THROW(OrderDisplayMediaStore::copy(plan), AppError);
    EXPECT_TRUE(stored().isEmpty());
}

}  // namespace
}  // namespace qpos
