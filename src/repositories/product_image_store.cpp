/*
 * Turns a chosen picture into a stored JPEG in two steps. plan() makes the checks that need no
 * decoding and settles the target path; execute() takes that plan, reads the source, passes the
 * bytes through resizeAndEncode() and replaces the target. A plan carries both paths itself and
 * execute() is static, so the second step needs no store object. Refusals travel as AppError,
 * while a plan with nothing to store makes execute() return at once.
 */
#include "repositories/product_image_store.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <cmath>

#include "local_db/app_database.h"
#include "utils/app_error.h"

namespace qpos {

namespace {

const QString kUnreadable = QStringLiteral("Unable to read the selected product image.");

// canonicalFilePath() is empty for a file that does not exist, which is normal for a target not
// yet written; the absolute path then stands in, so plan() still has something to compare.
QString normalizedPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

}  // namespace

ProductImageStore::ProductImageStore(QString folder) : folder_(std::move(folder)) {}

QString ProductImageStore::folder() const {
    if (folder_.isEmpty()) return AppDatabase::getWritableAppDataPath(QStringLiteral("product_images"));
    if (!QDir().mkpath(folder_)) throw AppError::plain(QStringLiteral("Cannot create folder %1").arg(folder_));
    return folder_;
}

QString ProductImageStore::fileStem(const QString& productId) {
    static const QRegularExpression kSafe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (kSafe.match(productId).hasMatch()) return productId;
    return QString::fromLatin1(QCryptographicHash::hash(productId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString ProductImageStore::mainFileName(const QString& productId) {
    return fileStem(productId) + QStringLiteral(".jpg");
}

QString ProductImageStore::variantFileName(const QString& productId, const QString& option) {
    return fileStem(productId) + QStringLiteral("_variant_") + QString::number(optionHash(option)) +
           QStringLiteral(".jpg");
}

quint64 ProductImageStore::optionHash(const QString& option) {
    const QByteArray digest = QCryptographicHash::hash(option.toUtf8(), QCryptographicHash::Sha256);
    quint64 value = 0;
    // Packs the first six digest bytes, highest first, into a number below 2^48: bytes 1 and 2
    // give 1 * 256 + 2 = 258 after two rounds. The quint8 cast keeps a byte such as 0xFF from
    // being sign-extended over the higher bits. A change here gives every variant image a new file
    // name.
    for (int i = 0; i < 6; ++i) value = (value << 8) | static_cast<quint8>(digest.at(i));
    return value;
}

bool ProductImageStore::isInsideAppData(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) return false;
    const QString file = QFileInfo(trimmed).canonicalFilePath();
    if (file.isEmpty()) return false;
    const QString root = QFileInfo(AppDatabase::getWritableAppDataPath()).canonicalFilePath();
    if (root.isEmpty()) return false;
    // The added slash ends the match at a folder boundary: with the root /data/app, the file
    // /data/app2/a.png does not count as inside.
    return file.startsWith(root + QLatin1Char('/'));
}

ProductImageStore::Plan ProductImageStore::plan(const QString& sourcePath, const QString& fileName,
                                                bool trusted) const {
    Plan p;
    p.source = sourcePath.trimmed();
    if (p.source.isEmpty() || p.source.startsWith(QLatin1String("http://")) ||
        p.source.startsWith(QLatin1String("https://")))
        return p;
    const QFileInfo info(p.source);
    if (!info.exists() || !info.isFile()) return p;
    // A path that came from stored or received data is only copied from our own folders.
    if (!trusted && !isInsideAppData(p.source)) return p;
    // Checked before anything is read into memory; a file of exactly 8388608 bytes still passes.
    if (info.size() > kMaxSourceBytes)
        throw AppError::plain(QStringLiteral("Product image is too large. Maximum size is 8MB."));
    const QString suffix = info.suffix().toLower();
    if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg") && suffix != QLatin1String("png") &&
        suffix != QLatin1String("webp"))
        throw AppError::plain(QStringLiteral("Use JPG, PNG, or WEBP product images only."));
    p.target = QDir(folder()).filePath(fileName);
    // Storing a file onto itself would encode the JPEG again and lose a little quality each time.
    p.action = normalizedPath(p.source) == normalizedPath(p.target) ? Action::AlreadyStored : Action::Store;
    return p;
}

void ProductImageStore::execute(const Plan& plan) {
    if (plan.action != Action::Store) return;
    QFile in(plan.source);
    if (!in.open(QIODevice::ReadOnly)) throw AppError::plain(kUnreadable);
    const QByteArray bytes = in.readAll();
    in.close();
    const auto encoded = resizeAndEncode(bytes);
    if (!encoded) throw AppError::plain(kUnreadable);
    QSaveFile out(plan.target);
    // QSaveFile replaces the target only at commit(), so the previous picture survives a failed
    // write. The order of the tests matters: commit() is reached only after every byte was
    // accepted.
    if (!out.open(QIODevice::WriteOnly) || out.write(*encoded) != encoded->size() || !out.commit())
        throw AppError::plain(QStringLiteral("Cannot write product image %1").arg(plan.target));
}

std::optional<QByteArray> ProductImageStore::resizeAndEncode(const QByteArray& bytes) {
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) return std::nullopt;
    const int w = image.width();
    const int h = image.height();
    if (w > kMaxSide || h > kMaxSide) {
        QSize size;
        // The longer side becomes 900 and the other follows in proportion: 4000 x 3000 gives 900 x
        // 675. For 5000 x 1 the short side rounds to 0, and std::max lifts it to 1 so the image
        // does not become empty.
        if (w >= h)
            size = QSize(kMaxSide, std::max(1, static_cast<int>(std::lround(double(h) * kMaxSide / w))));
        else
            size = QSize(std::max(1, static_cast<int>(std::lround(double(w) * kMaxSide / h))), kMaxSide);
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: lay the picture on white.
        QImage flat(image.size(), QImage::Format_RGB32);
        // A new QImage starts with uninitialised pixels, so the fill must come before the drawing.
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", kJpegQuality)) return std::nullopt;
    return out;
}

}  // namespace qpos
