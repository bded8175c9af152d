/*
 * Tests how a picked logo file enters the application's own folder and is read back from there.
 * importLogo checks the file, then either copies its bytes or redraws the picture to a limited
 * size, and returns the path of the stored file; load gives an image for a path inside the
 * application-data folder and nothing for one outside it. Each test sets up a temporary
 * application-data folder before it uses the store, while the picked files lie in a separate
 * temporary folder. Test images are generated with as much noise as is needed to reach a wanted
 * file size.
 */
#include "services/documents/receipt_logo_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

// Passed as the current time, in milliseconds; the number appears in the stored file's name, so
// tests can predict that name exactly.
constexpr qint64 kLogoNow = 1718000000000;

// An image of the size whose top `noisyRows` rows are noise (which does not
// compress), the rest one colour; written in the format the name says.
QString writeLogoImage(const QTemporaryDir& dir, const QString& name, QSize size, int noisyRows, const char* format,
                       int quality = -1) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(20, 90, 200));
    // A fixed seed gives the same pixels on each run, so the file sizes that the tests depend on
    // don't vary.
    QRandomGenerator random(7);
    for (int y = 0; y < std::min(noisyRows, size.height()); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) line[x] = 0xFF000000u | random.generate();
    }
    const QString path = dir.filePath(name);
    EXPECT_TRUE(img.save(path, format, quality));
    return path;
}

QString writeLogoBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A file that can't be opened reads as empty bytes.
QByteArray logoFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString logoRefusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("<none>");
}

}  // namespace

// Within 1024 pixels and 2 MiB a logo is stored byte for byte, as a new
// timestamped file in receipt_logos under the application-data folder.
TEST(ReceiptLogoStoreTest, SmallLogosAreStoredUnchanged) {
    test::TempAppData appData;
    QTemporaryDir picked;
    // At about three bytes for a noisy pixel, 600 x 120 of them make roughly 216 KB, far below the
    // limit of 2 MiB. The assertion after it confirms this before the byte comparison relies on
    // it.
    const QString png = writeLogoImage(picked, "shop.png", {600, 400}, 120, "PNG");
    ASSERT_LT(QFileInfo(png).size(), ReceiptLogoStore::kKeepBytes);
    const QString jpeg = writeLogoImage(picked, "shop.jpeg", {300, 200}, 50, "JPG", 90);
    ReceiptLogoStore store;
    const QString stored = store.importLogo(png, kLogoNow);
    EXPECT_EQ(QFileInfo(stored).fileName(), "receipt_logo_1718000000000.png");
    EXPECT_EQ(QFileInfo(stored).absolutePath(), QDir(appData.appDataFolder()).filePath("receipt_logos"));
    EXPECT_EQ(logoFileBytes(stored), logoFileBytes(png));
    EXPECT_TRUE(ReceiptLogoStore::load(stored).has_value());

    // One millisecond later gives a different name, so the first file isn't overwritten. The
    // extension ".jpeg" is stored as ".jpg".
    const QString storedJpeg = store.importLogo(jpeg, kLogoNow + 1);
    EXPECT_EQ(QFileInfo(storedJpeg).fileName(), "receipt_logo_1718000000001.jpg");
    EXPECT_EQ(logoFileBytes(storedJpeg), logoFileBytes(jpeg));
    // Uploading again leaves the earlier file.
    EXPECT_TRUE(QFileInfo::exists(stored));
}

TEST(ReceiptLogoStoreTest, LargeLogosAreRedrawnToTheLongerSide) {
    test::TempAppData appData;
    QTemporaryDir picked;
    struct Case {
        const char* name;
        QSize size;
        int noisyRows;
        const char* format;
        QSize stored;
        const char* storedFormat;
    };
    // The longer side becomes 1024 and the other follows: 4000 x 3000 is scaled by 0.256 to 1024 x
    // 768, and 500 x 2000 by 0.512 to 256 x 1024. The square has 900 x 900 x 3 = 2,430,000 bytes
    // of noise, more than the 2,097,152 of 2 MiB.
    for (const Case& c : {Case{"photo.jpg", {4000, 3000}, 0, "JPG", {1024, 768}, "jpeg"},
                          Case{"tall.jpeg", {500, 2000}, 0, "JPG", {256, 1024}, "jpeg"},
                          // Within the pixels but over 2 MiB: redrawn (enlarged) as PNG.
                          Case{"square.png", {900, 900}, 900, "PNG", {1024, 1024}, "png"}}) {
        const QString source = writeLogoImage(picked, c.name, c.size, c.noisyRows, c.format, 95);
        // Without this check a PNG that came out smaller than expected would be stored unchanged,
        // and the case would no longer test redrawing.
        if (c.noisyRows) ASSERT_GT(QFileInfo(source).size(), ReceiptLogoStore::kKeepBytes) << c.name;
        const QString stored = ReceiptLogoStore().importLogo(source, kLogoNow);
        QImageReader reader(stored);
        EXPECT_EQ(reader.format(), c.storedFormat) << c.name;
        EXPECT_EQ(reader.size(), c.stored) << c.name;
        EXPECT_TRUE(stored.endsWith(QString::fromLatin1(c.storedFormat) == "png" ? ".png" : ".jpg")) << c.name;
    }
}

TEST(ReceiptLogoStoreTest, RefusalsCarryTheMessageToShow) {
    test::TempAppData appData;
    QTemporaryDir picked;
    ReceiptLogoStore store;
    // These bytes are no image either, yet the expected message is the one about size, so the size
    // has to be checked before decoding is tried.
    const QString huge = writeLogoBytes(picked, "huge.png", QByteArray(6 * 1000 * 1000, 'x'));
    const QString text = writeLogoBytes(picked, "logo.png", "not an image");
    const QString gif = writeLogoBytes(picked, "logo.gif", "GIF89a");
    struct Case {
        QString path;
        QString message;
    };
    // Each refusal has its own message. A text file named .png gets as far as decoding, a missing
    // file is reported as unreadable, and an empty path counts as an unsupported type.
    for (const Case& c : {Case{huge, ReceiptLogoStore::kTooLarge}, Case{text, ReceiptLogoStore::kUndecodable},
                          Case{gif, ReceiptLogoStore::kUnsupported},
                          Case{picked.filePath("missing.png"), ReceiptLogoStore::kUnreadable},
                          Case{"", ReceiptLogoStore::kUnsupported}}) {
        EXPECT_EQ(logoRefusalOf([&] { store.importLogo(c.path, kLogoNow); }), c.message) << c.path.toStdString();
    }
    EXPECT_EQ(ReceiptLogoStore::kTooLarge, "Logo image is too large. Please use an image below 5MB.");
    EXPECT_EQ(ReceiptLogoStore::kUndecodable, "Could not load logo. Please try another PNG or JPG image.");
    // A refused file must leave nothing behind in the store's folder.
    EXPECT_TRUE(QDir(store.folder()).entryList(QDir::Files).isEmpty());
}

// A stored path outside the application-data folder is never read.
TEST(ReceiptLogoStoreTest, LoadReadsOnlyInsideTheApplicationData) {
    test::TempAppData appData;
    QTemporaryDir elsewhere;
    const QString outside = writeLogoImage(elsewhere, "logo.png", {40, 20}, 0, "PNG");
    EXPECT_FALSE(ReceiptLogoStore::load(outside).has_value());
    // The same picture loads once it is imported, because the path now points to the copy inside
    // the folder.
    EXPECT_TRUE(ReceiptLogoStore::load(ReceiptLogoStore().importLogo(outside, kLogoNow)).has_value());
    EXPECT_FALSE(ReceiptLogoStore::load("  ").has_value());
}
