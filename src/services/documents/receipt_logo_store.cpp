/*
 * Brings a chosen logo picture into the logo folder and reads a stored logo back for printing.
 * Import checks name, size and content before it writes, redraws a picture that is too big, and
 * throws the message to show; reading puts its reason in a Read value instead, so a document can
 * go on without a logo. The two meet through the files alone: the path that import returns is the
 * one later passed to read.
 */
#include "services/documents/receipt_logo_store.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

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

QString ReceiptLogoStore::importLogo(const QString& sourcePath, qint64 nowMsecs) const {
    const QString source = sourcePath.trimmed();
    const QFileInfo info(source);
    const QString extension = info.suffix().toLower();
    const bool png = extension == QLatin1String("png");
    if (!png && extension != QLatin1String("jpg") && extension != QLatin1String("jpeg"))
        throw AppError::state(kUnsupported);
    if (source.isEmpty() || !info.exists() || !info.isFile()) throw AppError::state(kUnreadable);
    // Refuses an oversized file before any of its bytes are loaded.
    if (info.size() > kMaxImportBytes) throw AppError::state(kTooLarge);
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) throw AppError::state(kUnreadable);
    // One byte more than allowed tells a file that grew since it was measured.
    QByteArray bytes = file.read(kMaxImportBytes + 1);
    if (bytes.size() > kMaxImportBytes) throw AppError::state(kTooLarge);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Asked before the picture is decoded. A format that reports no size is judged by its byte
    // count alone further down.
    const QSize reported = reader.size();
    const QImage image = reader.read();
    if (image.isNull()) throw AppError::state(kUndecodable);

    const QSize size = reported.isValid() ? reported : QSize();
    const bool withinPixels = !size.isValid() || (size.width() <= kMaxSide && size.height() <= kMaxSide);
    if (!withinPixels || bytes.size() > kKeepBytes) {
        // The longer side becomes 1024: 2000 x 1000 gives 1024 x 512, and an 800 x 600 picture
        // above 2 MiB grows to 1024 x 768.
        const QImage scaled = image.width() >= image.height()
                                  ? image.scaledToWidth(kMaxSide, Qt::SmoothTransformation)
                                  : image.scaledToHeight(kMaxSide, Qt::SmoothTransformation);
        QByteArray encoded;
        QBuffer out(&encoded);
        out.open(QIODevice::WriteOnly);
        if (!scaled.save(&out, png ? "PNG" : "JPG", png ? -1 : kJpegQuality)) throw AppError::state(kUnreadable);
        bytes = encoded;
    }
    if (bytes.size() > kMaxImportBytes) throw AppError::state(kTooLarge);

    // The folder is created at this point, after the checks, so a refused logo leaves nothing
    // behind.
    const QString target = QDir(folder()).filePath(
        QStringLiteral("receipt_logo_%1.%2").arg(nowMsecs).arg(png ? QStringLiteral("png") : QStringLiteral("jpg")));
    // QSaveFile puts the file in place at commit, so a failed write leaves no half-written logo
    // under the target name.
    QSaveFile saved(target);
    if (!saved.open(QIODevice::WriteOnly) || saved.write(bytes) != bytes.size() || !saved.commit())
        throw AppError::state(kUnreadable);
    return target;
}

std::optional<QImage> ReceiptLogoStore::load(const QString& storedPath) { return read(storedPath).image; }

ReceiptLogoStore::Read ReceiptLogoStore::read(const QString& storedPath) {
    Read out;
    const QString path = storedPath.trimmed();
    if (path.isEmpty()) return out;
    // Tested before the folder rule, so a path outside the folder with no file there counts as
    // missing and not as a problem.
    if (!QFileInfo::exists(path)) {
        out.missing = true;
        return out;
    }
    if (!ProductImageStore::isInsideAppData(path)) {
        out.problem = QStringLiteral("the file is outside the application data folder: ") + path;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.problem = QStringLiteral("the file cannot be opened: ") + file.errorString();
        return out;
    }
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.isEmpty()) {
        out.problem = QStringLiteral("the file is empty");
        return out;
    }
    if (bytes.size() > kMaxBytes) {
        out.problem = QStringLiteral("the file is larger than 8 MB");
        return out;
    }
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        out.problem = QStringLiteral("the file is not a PNG or JPEG image that can be read");
        return out;
    }
    out.image = std::move(image);
    return out;
}

}  // namespace qpos
