#include "services/documents/receipt_logo_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "local_db/app_database.h"
#include "repositories/product_image_store.h"
#include "utils/app_error.h"

namespace qpos {

ReceiptLogoStore::ReceiptLogoStore(QString folder) : folder_(std::move(folder)) {}

QString ReceiptLogoStore::folder() const {
    const QString dir = folder_.isEmpty()
                            ? QDir(AppDatabase::getWritableAppDataPath()).filePath(QStringLiteral("receipt_logos"))
                            : folder_;
    QDir().mkpath(dir);
    return dir;
}

QString ReceiptLogoStore::importLogo(const QString& sourcePath) const {
    const QString source = sourcePath.trimmed();
    const QFileInfo info(source);
    if (source.isEmpty() || !info.exists() || !info.isFile())
        throw AppError::state(QStringLiteral("Unable to read the selected logo."));
    if (info.size() > kMaxBytes) throw AppError::state(QStringLiteral("Logo is too large. Maximum size is 8MB."));
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) throw AppError::state(QStringLiteral("Unable to read the selected logo."));
    const QByteArray bytes = file.readAll();
    const QImage probe = QImage::fromData(bytes);
    const bool png = bytes.startsWith("\x89PNG");
    const bool jpeg = bytes.startsWith("\xFF\xD8");
    if (probe.isNull() || !(png || jpeg)) throw AppError::state(QStringLiteral("Use PNG or JPG logos only."));
    if (ProductImageStore::isInsideAppData(source)) return info.canonicalFilePath();
    const QString target = QDir(folder()).filePath(QStringLiteral("receipt_logo") +
                                                   (png ? QStringLiteral(".png") : QStringLiteral(".jpg")));
    QFile out(target + QStringLiteral(".tmp"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        throw AppError::state(QStringLiteral("Unable to store the logo."));
    out.close();
    QFile::remove(target);
    if (!QFile::rename(target + QStringLiteral(".tmp"), target))
        throw AppError::state(QStringLiteral("Unable to store the logo."));
    return target;
}

std::optional<QImage> ReceiptLogoStore::load(const QString& storedPath) {
    const QString path = storedPath.trimmed();
    if (path.isEmpty() || !ProductImageStore::isInsideAppData(path)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxBytes) return std::nullopt;
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace qpos
