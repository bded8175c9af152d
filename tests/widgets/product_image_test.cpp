/*
 * Checks how a product picture's path becomes a picture or a placeholder, from choosing the source
 * through the access rules to loading, decoding and showing. Local tests write small generated
 * pictures into a temporary app data folder, and network tests talk to a loopback server that
 * sends a prepared response. A load may end at once or later, so the tests ask the loader, wait
 * for its finished signal where needed and ask again. The last tests look at the widget on top of
 * the loader.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QVBoxLayout>

#include "support/qt_printers.h"
#include "support/temp_app_data.h"
#include "widgets/product_image.h"

using namespace qpos;

namespace {

// Encodes a plain red picture in memory. The default size of 40 by 20 is what the preview test
// expects back.
QByteArray pngBytes(QSize size = {40, 20}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Encodes a picture of scattered pixel values, which compresses far worse than a plain one and so
// gives a valid PNG larger than the download cap. The fixed seed makes the bytes the same on every
// run.
QByteArray noisyPngBytes() {
    QImage image(200, 200, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Unsigned arithmetic wraps at 32 bits, so the overflow is well defined.
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, seed | 0xFF000000u);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Creates the missing folders first. The file is flushed and closed when f goes out of scope, so
// the bytes are on disk when this returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A loopback HTTP server that answers every request with one fixed response.
class FixedResponseServer {
public:
    explicit FixedResponseServer(QByteArray response) : response_(std::move(response)) {
        // Port 0 lets the system pick a free port, which url() then reads back, so parallel runs
        // do not collide.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // With the socket as context, the connection ends with the socket.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    // A request can arrive in pieces, so nothing is sent before the blank line
                    // that ends its headers. answered_ belongs to the server and not to the
                    // socket: one server object writes its response once, and a second response
                    // needs a new server.
                    if (!request_.contains("\r\n\r\n") || answered_) return;
                    answered_ = true;
                    socket->write(response_);
                    socket->flush();
                    // Closes after the pending bytes are written. For a response without a
                    // Content-Length, this close is what marks the end of the body.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const char* path = "/image.png") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QString::fromLatin1(path));
    }

private:
    QTcpServer server_;
    QByteArray response_;
    QByteArray request_;
    bool answered_ = false;
};

// Puts a response together from the status line, headers and body. Without a length the client
// learns the size only by reading. Extra headers must end with their own line break, because the
// blank line before the body follows them directly.
QByteArray httpResponse(const char* statusLine, const QByteArray& body, bool withLength = true,
                        const QByteArray& extraHeaders = {}) {
    QByteArray r = QByteArray("HTTP/1.1 ") + statusLine + "\r\nContent-Type: image/png\r\nConnection: close\r\n";
    if (withLength) r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    r += extraHeaders;
    return r + "\r\n" + body;
}

// Requests the path, waits for a started load to end, and returns the final lookup.
ProductImageLoader::Lookup loadFully(ProductImageLoader& loader, const QString& path) {
    // Created before the request, so a signal sent during request() is not missed.
    QSignalSpy finished(&loader, &ProductImageLoader::finished);
    ProductImageLoader::Lookup first = loader.request(path);
    if (first.status != ProductImageLoader::Status::loading) return first;
    // wait() waits for a new signal, so with one already recorded it would sit out its 10 seconds
    // for nothing.
    if (finished.isEmpty()) finished.wait(10000);
    return loader.request(path);
}

}  // namespace

TEST(ProductImageTest, SourceChosenFromTheTrimmedPath) {
    struct Case {
        const char* path;
        ImageSourceKind kind;
        const char* location;
    };
    const Case cases[] = {
        {"", ImageSourceKind::none, ""},
        {"    ", ImageSourceKind::none, ""},
        {"  https://cdn.example.com/a.jpg ", ImageSourceKind::network, "https://cdn.example.com/a.jpg"},
        {"http://192.168.1.5:8456/local/media/a.jpg", ImageSourceKind::network,
         "http://192.168.1.5:8456/local/media/a.jpg"},
        {"HTTPS://cdn.example.com/a.jpg", ImageSourceKind::localFile, "HTTPS://cdn.example.com/a.jpg"},
        {"file:///etc/passwd", ImageSourceKind::localFile, "file:///etc/passwd"},
        {"ftp://host/a.jpg", ImageSourceKind::localFile, "ftp://host/a.jpg"},
        {"C:/Users/me/Pictures/a.jpg", ImageSourceKind::localFile, "C:/Users/me/Pictures/a.jpg"},
    };
    for (const auto& c : cases) {
        const ImageSource s = imageSourceFor(c.path);
        EXPECT_EQ(s.kind, c.kind) << c.path;
        EXPECT_EQ(s.location, c.location) << c.path;
    }
}

TEST(ProductImageTest, OnlyHttpAndHttpsAddressesAreFetched) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Having the right scheme is not enough: an address without a host is refused too.
    const Case cases[] = {
        {"http://127.0.0.1:8456/a.png", true},
        {"https://cdn.example.com/a.jpg", true},
        {"file:///etc/passwd", false},
        {"ftp://example.com/a.jpg", false},
        {"data:image/png;base64,AAAA", false},
        {"qrc:/images/a.png", false},
        {"http://", false},
        {"https:///nohost.png", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageAccessPolicy::isAllowedUrl(QUrl(c.url)), c.allowed) << c.url;

    // The scheme refusal also holds for what the component is asked to show.
    ProductImageLoader loader;
    // Each of these is classed as a local file and then refused at once, with an empty key and no
    // load to wait for.
    for (const char* path : {"file:///etc/passwd", "ftp://example.com/a.jpg", "HTTPS://example.com/a.jpg"}) {
        const auto lookup = loader.request(path);
        EXPECT_EQ(lookup.status, ProductImageLoader::Status::failed) << path;
        EXPECT_TRUE(lookup.key.isEmpty()) << path;
    }
}

// Lays out files inside and outside the media folders and asks for each. A path is judged by where
// it really leads, so dot-dot steps and links are followed before the decision.
TEST(ProductImageTest, LocalFilesOnlyFromTheMediaFoldersOfTheAppDataFolder) {
    test::TempAppData appData;
    const QString root = appData.appDataFolder();
    const QString outsideDir = QDir(appData.path()).filePath("elsewhere");
    writeFile(root + "/product_images/p1.jpg", pngBytes());
    writeFile(root + "/local_host_product_images/p2.jpg", pngBytes());
    writeFile(root + "/databases/quorvel_pos_mobile.jpg", pngBytes());
    writeFile(root + "/loose.jpg", pngBytes());
    // The folder name begins with that of a permitted folder, so comparing path prefixes without
    // the separator would let this file through.
    writeFile(root + "/product_images_evil/p3.jpg", pngBytes());
    writeFile(outsideDir + "/outside.jpg", pngBytes());
    // One link points to a file and the other makes a whole folder out of an outside one. Where
    // links cannot be created, the rows that need them are skipped.
    const bool links = QFile::link(outsideDir + "/outside.jpg", root + "/product_images/link.jpg") &&
                       QFile::link(outsideDir, root + "/receipt_logos");

    struct Case {
        QString path;
        bool allowed;
        bool needsLinks;
    };
    // Staying inside a media folder through dot-dot is allowed. A missing file and the media
    // folder itself are refused, since there is no file to show.
    const Case cases[] = {
        {root + "/product_images/p1.jpg", true, false},
        {root + "/local_host_product_images/p2.jpg", true, false},
        {root + "/product_images/../product_images/p1.jpg", true, false},
        {root + "/product_images/../../elsewhere/outside.jpg", false, false},
        {outsideDir + "/outside.jpg", false, false},
        {root + "/databases/quorvel_pos_mobile.jpg", false, false},
        {root + "/loose.jpg", false, false},
        {root + "/product_images_evil/p3.jpg", false, false},
        {root + "/product_images/missing.jpg", false, false},
        {root + "/product_images", false, false},
        {"", false, false},
        {root + "/product_images/link.jpg", false, true},
        {root + "/receipt_logos/outside.jpg", false, true},
    };
    for (const auto& c : cases) {
        if (c.needsLinks && !links) continue;
        const QString allowed = ImageAccessPolicy::allowedLocalPath(c.path);
        EXPECT_EQ(!allowed.isEmpty(), c.allowed) << c.path.toStdString();
    }
    // The result is the canonical path and not the text that was passed in. The expected side goes
    // through canonicalFilePath() as well, so links in the temporary folder's own path do not
    // matter.
    EXPECT_EQ(ImageAccessPolicy::allowedLocalPath(root + "/product_images/../product_images/p1.jpg"),
              QFileInfo(root + "/product_images/p1.jpg").canonicalFilePath());
}

// The same loader refuses the path first and loads it after allowPickedFile(), so the earlier
// refusal must not be remembered.
TEST(ProductImageTest, PickedFileOutsideTheMediaFoldersCanBePreviewed) {
    test::TempAppData appData;
    const QString picked = QDir(appData.path()).filePath("Pictures/new.png");
    writeFile(picked, pngBytes());
    ProductImageLoader loader;
    EXPECT_EQ(loader.request(picked).status, ProductImageLoader::Status::failed);
    loader.allowPickedFile(picked);
    const auto lookup = loadFully(loader, picked);
    EXPECT_EQ(lookup.status, ProductImageLoader::Status::ready);
    EXPECT_EQ(lookup.image.size(), QSize(40, 20));
}

TEST(ProductImageTest, DecodeRefusesTooManyBytesAndNonPictures) {
    const QByteArray png = pngBytes();
    struct Case {
        QByteArray bytes;
        qint64 max;
        bool ok;
    };
    // The limit is inclusive: a picture of exactly max bytes passes and one byte over fails. Bytes
    // that are no picture, or no bytes at all, give a null image.
    const Case cases[] = {
        {png, png.size(), true},
        {png, png.size() - 1, false},
        {QByteArray("not a picture at all"), 1024, false},
        {QByteArray(), 1024, false},
    };
    for (const auto& c : cases) EXPECT_EQ(!ProductImageLoader::decode(c.bytes, c.max).isNull(), c.ok) << c.max;

    // The longest side goes from 3000 to 1024 and the other keeps the ratio: 1500 * 1024 / 3000 =
    // 512.
    const QImage big = ProductImageLoader::decode(pngBytes({3000, 1500}), ImageAccessPolicy::kMaxImageBytes);
    EXPECT_EQ(big.size(), QSize(1024, 512)) << "decoded pictures are kept at most 1024 on the longest side";
}

TEST(ProductImageTest, LocalFileLargerThanTheCapShowsThePlaceholder) {
    test::TempAppData appData;
    const QString path = appData.appDataFolder() + "/product_images/big.png";
    const QByteArray png = pngBytes();
    writeFile(path, png);
    ProductImageLoader loader;
    loader.setMaxBytes(png.size() - 1);
    EXPECT_EQ(loadFully(loader, path).status, ProductImageLoader::Status::failed);
    // A second loader, so the failure above cannot influence this result. A file of exactly the
    // cap still loads.
    ProductImageLoader roomy;
    roomy.setMaxBytes(png.size());
    EXPECT_EQ(loadFully(roomy, path).status, ProductImageLoader::Status::ready);
}

TEST(ProductImageTest, DownloadsCappedAndFailuresGiveThePlaceholder) {
    const QByteArray png = pngBytes();
    const QByteArray noisy = noisyPngBytes();  // a real picture of well over 64 KiB
    const qint64 cap = 64 * 1024;
    // Without this the rows over the cap would test nothing: 64 * 1024 is 65536 bytes.
    ASSERT_GT(noisy.size(), cap);
    struct Case {
        const char* name;
        QByteArray response;
        qint64 maxBytes;
        bool ok;
    };
    // The same large picture passes or fails by the cap alone. With a declared length the header
    // already tells the size; without one the loader has to notice while the bytes arrive. The 404
    // row carries a valid picture, so it must fail by its status.
    const Case cases[] = {
        {"picture", httpResponse("200 OK", png), cap, true},
        {"large picture within a larger cap", httpResponse("200 OK", noisy), noisy.size(), true},
        {"declared length over the cap", httpResponse("200 OK", noisy), cap, false},
        {"undeclared length over the cap", httpResponse("200 OK", noisy, false), cap, false},
        {"error status", httpResponse("404 Not Found", png), cap, false},
        {"not a picture", httpResponse("200 OK", "<html>nope</html>"), cap, false},
        {"redirect to a file", httpResponse("302 Found", {}, true, "Location: file:///etc/hostname\r\n"), cap, false},
    };
    for (const auto& c : cases) {
        // A new server for each row, since one answers a single time. The new loader carries no
        // earlier result over.
        FixedResponseServer server(c.response);
        ProductImageLoader loader;
        loader.setMaxBytes(c.maxBytes);
        const auto lookup = loadFully(loader, server.url());
        EXPECT_EQ(lookup.status == ProductImageLoader::Status::ready, c.ok) << c.name;
    }
}

TEST(ProductImageTest, DeletedFileShowsThePlaceholderWhenShownAgain) {
    test::TempAppData appData;
    const QString path = appData.appDataFolder() + "/product_images/p1.png";
    writeFile(path, pngBytes());
    ProductImageLoader loader;
    // Declared after the loader, so the window and the image in it are destroyed while the loader
    // still exists.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* image = new ProductImage(path, 52, 10);
    image->setLoader(&loader);
    layout->addWidget(image);
    window.show();
    QSignalSpy finished(&loader, &ProductImageLoader::finished);
    // If the load has already ended there is no further signal to wait for, and waiting would fail
    // the test.
    if (image->isLoading()) {
        ASSERT_TRUE(finished.wait(10000));
    }
    EXPECT_FALSE(image->showsPlaceholder());

    QFile::remove(path);
    window.hide();
    // Showing again must look at the file anew and not reuse the picture loaded before. No events
    // are processed in between, so the placeholder has to be there as soon as show() returns.
    window.show();
    EXPECT_TRUE(image->showsPlaceholder());
    EXPECT_FALSE(image->isLoading());

    image->setPath("   ");
    EXPECT_TRUE(image->showsPlaceholder());
}

TEST(ProductImageTest, PlaceholderIconSizes) {
    struct Case {
        std::optional<qreal> box;
        qreal icon;
    };
    // The rows fit 0.42 of the box, held between 18 and 32: 52 gives 21.84 and 60 gives 25.2,
    // while 34 would give 14.28 and is raised to 18, and 112 would give 47.04 and is cut to 32.
    // Without a box the icon is 28.
    const Case cases[] = {{34, 18}, {52, 21.84}, {112, 32}, {std::nullopt, 28}, {60, 25.2}};
    // Products such as 52 * 0.42 are not exact in floating point, hence the small tolerance. In
    // the message, -1 stands for no box.
    for (const auto& c : cases) EXPECT_NEAR(placeholderIconSize(c.box), c.icon, 1e-9) << c.box.value_or(-1);
    ProductImage sized("", 112);
    EXPECT_EQ(sized.size(), QSize(112, 112));
    EXPECT_NEAR(sized.iconSize(), 32, 1e-9);
}
