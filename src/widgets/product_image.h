#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace qpos {

struct ColorTokens;

// Where the image path of a record points.
enum class ImageSourceKind { none, network, localFile };
struct ImageSource {
    ImageSourceKind kind = ImageSourceKind::none;
    QString location;  // the trimmed path
};
// Trimmed path: empty is none; starting with "http://" or "https://" (as
// written, case-sensitive) is a network address; anything else a local file.
ImageSource imageSourceFor(const QString& path);

// What the image component may read.
struct ImageAccessPolicy {
    // The largest image file or download accepted (8 MiB, the product image limit).
    static constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;
    // Decoded images are kept at most this large on their longest side.
    static constexpr int kMaxDecodedSide = 1024;

    // The application-data sub-folders that hold pictures.
    static const QStringList& mediaFolders();
    // The canonical path of an existing file inside one of the media folders
    // of the application-data folder; empty for anything else (missing files,
    // paths that resolve outside through "..", links or prefixes).
    static QString allowedLocalPath(const QString& path);
    // Only http and https addresses with a host.
    static bool isAllowedUrl(const QUrl& url);
};

// The placeholder icon size for a box: 42 % of the side, held between 18 and
// 32; 28 without a box size.
qreal placeholderIconSize(std::optional<qreal> boxSize);

// Loads and caches the pictures of records for every ProductImage and every
// list delegate: local files and downloads are read and decoded on worker
// threads; downloads go through one shared network manager and are capped.
class ProductImageLoader : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, ready, failed };
    struct Lookup {
        Status status = Status::failed;
        QString key;   // identifies this version of the picture; empty when refused
        QImage image;  // set when ready
    };

    // The loader shared by the application (made on first use, owned by the
    // application object).
    static ProductImageLoader* instance();
    explicit ProductImageLoader(QObject* parent = nullptr);
    ~ProductImageLoader() override;

    // Uses the application's shared network manager (not owned). Without one
    // the loader makes its own on first download.
    void setNetworkAccessManager(QNetworkAccessManager* manager);
    void setMaxBytes(qint64 maxBytes) { maxBytes_ = maxBytes; }
    qint64 maxBytes() const { return maxBytes_; }

    // Lets a file the user just picked (outside the media folders) be shown,
    // for previews before it is stored.
    void allowPickedFile(const QString& path);

    // The picture for an image path; starts loading it when needed. Emits
    // finished() with the lookup key once a started load ends.
    Lookup request(const QString& path);

    // Decodes image bytes (at most maxBytes); a null image when they are too
    // many or are not a picture. Safe on any thread.
    static QImage decode(const QByteArray& bytes, qint64 maxBytes, int maxSide = ImageAccessPolicy::kMaxDecodedSide);

signals:
    void finished(const QString& key, bool ok);

private:
    QString localKey(const QString& path, QString* canonical) const;
    void loadLocal(const QString& key, const QString& canonical);
    void loadRemote(const QString& key, const QUrl& url);
    void decodeAsync(const QString& key, const QByteArray& bytes);
    void complete(const QString& key, const QImage& image);

    QPointer<QNetworkAccessManager> network_;
    bool ownsNetwork_ = false;
    qint64 maxBytes_ = ImageAccessPolicy::kMaxImageBytes;
    QCache<QString, QImage> cache_;
    QSet<QString> pending_;
    QSet<QString> failed_;
    QSet<QString> picked_;
};

// The picture of a product or variant option, clipped to a rounded box and
// filling it (cover). Shows the placeholder for an empty path, a refused or
// missing file, a failed download or bytes that are not a picture.
class ProductImage : public QWidget {
    Q_OBJECT
public:
    ProductImage(const QString& path, std::optional<int> boxSize = std::nullopt, qreal radius = 12,
                 QWidget* parent = nullptr);

    void setPath(const QString& path);
    QString path() const { return path_; }
    void setLoader(ProductImageLoader* loader);

    bool showsPlaceholder() const { return image_.isNull(); }
    bool isLoading() const { return loading_; }
    qreal iconSize() const { return placeholderIconSize(boxSize_ ? std::optional<qreal>(*boxSize_) : std::nullopt); }

    QSize sizeHint() const override;

    // Paints a picture (or, when null, the placeholder) into a rounded box;
    // for list delegates that draw product pictures themselves.
    static void paint(QPainter& painter, const QRectF& box, qreal radius, const QImage& image,
                      const ColorTokens& tokens, std::optional<qreal> boxSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QString path_;
    std::optional<int> boxSize_;
    qreal radius_;
    QPointer<ProductImageLoader> loader_;
    QString key_;
    QImage image_;
    bool loading_ = false;
};

}  // namespace qpos
