/*
 * Loads product pictures from disk or the web and paints them cropped to a rounded box, with an
 * icon as placeholder. ProductImage asks the shared ProductImageLoader for its path; request()
 * answers at once from the cache or starts a load whose bytes are decoded on a worker. Each load
 * ends in complete(), which stores the outcome and emits finished() with the key, and a widget
 * waiting for that key asks again. Local paths must pass ImageAccessPolicy or have been picked by
 * the user, and everything is looked up by key, not by raw path.
 */
#include "widgets/product_image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <memory>

#include "local_db/app_database.h"
#include "platform/file_names.h"
#include "utils/background.h"
#include "utils/worker.h"
#include "widgets/icons.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace {

constexpr int kTransferTimeoutMs = 15000;
constexpr int kMaxRedirects = 3;
// Decoded pictures kept in memory, in KiB (a capped picture is at most 4 MiB).
constexpr int kCacheKiB = 96 * 1024;

// Gives an empty string when the folder does not exist, which callers must treat as no match.
QString canonicalFolder(const QString& root, const QString& sub) {
    return QFileInfo(QDir(root).filePath(sub)).canonicalFilePath();
}

}  // namespace

// The prefix test is case-sensitive, and whatever is neither blank nor prefixed counts as a file
// path. This only sorts the text; whether it may be loaded is decided in request().
ImageSource imageSourceFor(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) return {ImageSourceKind::none, {}};
    if (trimmed.startsWith(QStringLiteral("http://")) || trimmed.startsWith(QStringLiteral("https://")))
        return {ImageSourceKind::network, trimmed};
    return {ImageSourceKind::localFile, trimmed};
}

const QStringList& ImageAccessPolicy::mediaFolders() {
    static const QStringList folders = {
        QStringLiteral("product_images"),
        QStringLiteral("local_host_product_images"),
        QStringLiteral("local_host_order_display_media"),
        QStringLiteral("receipt_logos"),
        QStringLiteral("restored_backup_files"),
    };
    return folders;
}

// Returns the canonical path if the file lies in one of the media folders under the
// application-data folder, otherwise an empty string. Comparing canonical paths means that ".."
// and links are resolved first, so a link inside a media folder that points outside is refused.
// Callers should open the returned path, not the one they passed.
QString ImageAccessPolicy::allowedLocalPath(const QString& path) {
    if (path.trimmed().isEmpty()) return {};
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();  // empty when missing
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile()) return {};
    QString root;
    try {
        root = QFileInfo(AppDatabase::getWritableAppDataPath()).canonicalFilePath();
    } catch (...) {
        return {};  // no application-data folder: nothing local may be read
    }
    if (root.isEmpty() || !isInsideFolder(canonical, root)) return {};
    for (const QString& sub : mediaFolders()) {
        const QString folder = canonicalFolder(root, sub);
        // The media folder itself must be the real one inside the root, not a
        // link that leads elsewhere.
        if (!folder.isEmpty() && isInsideFolder(folder, root) && isInsideFolder(canonical, folder)) return canonical;
    }
    return {};
}

bool ImageAccessPolicy::isAllowedUrl(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

// Scales the icon with the box within limits: a box of 50 gives 21, one of 40 gives 16.8 raised to
// 18, and one of 100 gives 42 cut to 32.
qreal placeholderIconSize(std::optional<qreal> boxSize) {
    if (!boxSize) return 28;
    return qBound<qreal>(18, *boxSize * 0.42, 32);
}

ProductImageLoader* ProductImageLoader::instance() {
    // The application owns the loader, and the QPointer turns null when it is destroyed, so no
    // dangling pointer is handed out.
    static QPointer<ProductImageLoader> shared;
    if (!shared) shared = new ProductImageLoader(QCoreApplication::instance());
    return shared;
}

ProductImageLoader::ProductImageLoader(QObject* parent) : QObject(parent) { cache_.setMaxCost(kCacheKiB); }

ProductImageLoader::~ProductImageLoader() = default;

// A manager passed in stays the caller's: clearing ownsNetwork_ keeps a later call from deleting
// it. Passing null makes the next remote load create an own one.
void ProductImageLoader::setNetworkAccessManager(QNetworkAccessManager* manager) {
    if (ownsNetwork_ && network_) network_->deleteLater();
    network_ = manager;
    ownsNetwork_ = false;
}

// The canonical path is remembered, so the permission covers this one file however its path is
// written, and a missing file adds nothing.
void ProductImageLoader::allowPickedFile(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty()) picked_.insert(canonical);
}

// Writes *canonical only on success; an empty key means that the file is missing or not allowed.
QString ProductImageLoader::localKey(const QString& path, QString* canonical) const {
    QString allowed = ImageAccessPolicy::allowedLocalPath(path);
    if (allowed.isEmpty()) {
        const QString c = QFileInfo(path).canonicalFilePath();
        if (!c.isEmpty() && picked_.contains(c) && QFileInfo(c).isFile()) allowed = c;
    }
    if (allowed.isEmpty()) return {};
    *canonical = allowed;
    const QFileInfo info(allowed);
    // A file rewritten under the same name (a re-saved product) is a new picture.
    return QStringLiteral("file:%1|%2|%3").arg(allowed).arg(info.lastModified().toMSecsSinceEpoch()).arg(info.size());
}

// Never waits for a load. A path that is blank or refused returns without a key, while a known
// failure returns its key but starts nothing. The order of the checks matters: cache first, then
// failures, then loads under way, so that many widgets showing one picture cause a single load.
ProductImageLoader::Lookup ProductImageLoader::request(const QString& path) {
    Lookup result;
    const ImageSource source = imageSourceFor(path);
    QString key, canonical;
    QUrl url;
    switch (source.kind) {
    case ImageSourceKind::none: return result;
    case ImageSourceKind::network:
        url = QUrl(source.location, QUrl::StrictMode);
        if (!ImageAccessPolicy::isAllowedUrl(url)) return result;
        key = url.toString(QUrl::FullyEncoded);
        break;
    case ImageSourceKind::localFile:
        key = localKey(source.location, &canonical);
        if (key.isEmpty()) return result;
        break;
    }
    result.key = key;
    if (const QImage* cached = cache_.object(key)) {
        result.status = Status::ready;
        result.image = *cached;
        return result;
    }
    if (failed_.contains(key)) return result;
    result.status = Status::loading;
    if (pending_.contains(key)) return result;
    pending_.insert(key);
    if (source.kind == ImageSourceKind::network)
        loadRemote(key, url);
    else
        loadLocal(key, canonical);
    return result;
}

// Runs on worker threads and so uses nothing but its arguments. A null image stands for every kind
// of failure.
QImage ProductImageLoader::decode(const QByteArray& bytes, qint64 maxBytes, int maxSide) {
    if (bytes.isEmpty() || bytes.size() > maxBytes) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(128);  // MiB, against pictures that claim huge sizes
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling while reading avoids holding the full picture where the format supports it. With a
    // maxSide of 1000, 4000 x 3000 is read as 1000 x 750.
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Catches pictures whose size the reader could not tell before decoding.
    if (image.width() > maxSide || image.height() > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void ProductImageLoader::loadLocal(const QString& key, const QString& canonical) {
    const qint64 maxBytes = maxBytes_;
    onResultReady(futureOnWorker([canonical, maxBytes]() -> QImage {
                      QFile file(canonical);
                      if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes) return {};
                      // One byte over the limit is requested so that a file that grew after the
                      // size check still comes out too long and is refused by decode().
                      return decode(file.read(maxBytes + 1), maxBytes);
                  }),
                  this, [this, key](const QImage& image) { complete(key, image); });
}

// The three handlers share the byte buffer and the tooLarge flag through shared pointers, since
// they run long after this method returns. Each path ends in the finished handler, which alone
// reports the result.
void ProductImageLoader::loadRemote(const QString& key, const QUrl& url) {
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        ownsNetwork_ = true;
    }
    QNetworkRequest request(url);
    // Redirects only to http(s) and never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    auto bytes = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 maxBytes = maxBytes_;
    // Gives up early when the announced length is already over the limit. The flag is set before
    // abort(), because abort() itself emits finished() and that handler reads it.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooLarge, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, bytes, tooLarge, maxBytes] {
        if (*tooLarge) return;
        // The length header may be absent or wrong, so the real bytes are counted too. The buffer
        // never grows past maxBytes + 1, which is enough to show that the limit was passed.
        bytes->append(reply->read(maxBytes + 1 - bytes->size()));
        if (bytes->size() > maxBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, bytes, tooLarge, key, maxBytes] {
        // The reply is still emitting its signal here, so it must be deleted later, not directly.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            complete(key, {});
            return;
        }
        // Picks up bytes that arrived without a readyRead of their own, under the same limit.
        bytes->append(reply->read(maxBytes + 1 - bytes->size()));
        if (bytes->size() > maxBytes) {
            complete(key, {});
            return;
        }
        decodeAsync(key, *bytes);
    });
}

void ProductImageLoader::decodeAsync(const QString& key, const QByteArray& bytes) {
    const qint64 maxBytes = maxBytes_;
    onResultReady(futureOnWorker([bytes, maxBytes] { return decode(bytes, maxBytes); }), this,
                  [this, key](const QImage& image) { complete(key, image); });
}

// The outcome is stored before the signal goes out, because listeners call request() from it and
// must find the image or the failure there, not start another load.
void ProductImageLoader::complete(const QString& key, const QImage& image) {
    pending_.remove(key);
    if (image.isNull()) {
        failed_.insert(key);
    } else {
        // Cost is counted in KiB to match the cache's limit: 1024 x 1024 pixels at 4 bytes cost
        // 4096, so 24 such pictures fit. The minimum of 1 keeps tiny images from counting as free.
        // The cache owns the copy and may drop it at any insert.
        const int costKiB = qMax<int>(1, int(image.sizeInBytes() / 1024));
        cache_.insert(key, new QImage(image), costKiB);
    }
    emit finished(key, !image.isNull());
}

ProductImage::ProductImage(const QString& path, std::optional<int> boxSize, qreal radius, QWidget* parent)
    : QWidget(parent), path_(path), boxSize_(boxSize), radius_(radius) {
    setObjectName(QStringLiteral("productImage"));
    if (boxSize_)
        setFixedSize(*boxSize_, *boxSize_);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setLoader(ProductImageLoader::instance());
}

void ProductImage::setLoader(ProductImageLoader* loader) {
    // Drops the old loader's connection first, so its results no longer reach this widget.
    if (loader_) disconnect(loader_, nullptr, this, nullptr);
    loader_ = loader;
    if (loader_) {
        connect(loader_, &ProductImageLoader::finished, this, [this](const QString& key, bool) {
            // key_ follows the current path, so a late result for an earlier path is ignored.
            if (key == key_) refresh();
        });
    }
    refresh();
}

void ProductImage::setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    refresh();
}

// Takes over the whole answer, including a null image while loading, so the placeholder replaces
// the former picture at once. The finished signal leads back here to fetch the image.
void ProductImage::refresh() {
    if (!loader_) return;
    const ProductImageLoader::Lookup lookup = loader_->request(path_);
    key_ = lookup.key;
    image_ = lookup.image;
    loading_ = lookup.status == ProductImageLoader::Status::loading;
    update();
}

QSize ProductImage::sizeHint() const { return boxSize_ ? QSize(*boxSize_, *boxSize_) : QSize(112, 112); }

// A file saved again while the widget was hidden has a new key, so it is loaded afresh here.
void ProductImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();  // a file deleted since the last look shows the placeholder
}

void ProductImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), radius_, image_, currentTokens(),
          boxSize_ ? std::optional<qreal>(*boxSize_) : std::nullopt);
}

void ProductImage::paint(QPainter& p, const QRectF& box, qreal radius, const QImage& image, const ColorTokens& tokens,
                         std::optional<qreal> boxSize) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip);
    // An empty box also goes this way, as it would give a scale of 0 to divide by below.
    if (image.isNull() || box.isEmpty()) {
        p.fillRect(box, surfaceContainerHighest(tokens));
        const QFont f = iconFont(qMax(1, qRound(placeholderIconSize(boxSize))));
        p.setFont(f);
        p.setPen(mutedText(tokens));
        p.drawText(box, Qt::AlignCenter, iconText("package-variant"));
    } else {
        // Cover: fill the box, keep the proportions, crop the overflow.
        const qreal scale = qMax(box.width() / image.width(), box.height() / image.height());
        // The part of the image that is shown, in image pixels and centred. For a 100 x 100 box
        // and a 400 x 200 image the scale is max(0.25, 0.5) = 0.5, the part is 200 x 200, and it
        // starts at x = 100, y = 0.
        const QSizeF source(box.width() / scale, box.height() / scale);
        const QRectF sourceRect((image.width() - source.width()) / 2, (image.height() - source.height()) / 2,
                                source.width(), source.height());
        p.drawImage(box, image, sourceRect);
    }
    p.restore();
}

}  // namespace qpos
