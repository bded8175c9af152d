/*
 * Checks the media files picked for the order display and copies the accepted ones into one folder
 * under new names. plan() decides, without copying anything, which sources are copied, kept as
 * they are or refused, and under which target names. copy() then carries out a finished plan and
 * uses nothing of the object, so it can run elsewhere with the plan alone. A run that fails or is
 * cancelled deletes the files it has written.
 */
#include "services/order_display_media_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "local_db/app_database.h"
#include "utils/app_error.h"

namespace qpos {

namespace {

// Bytes read per step; cancel is checked and progress reported once per chunk, so a larger value
// makes both coarser.
constexpr qint64 kChunk = 1024 * 1024;

}  // namespace

OrderDisplayMediaStore::OrderDisplayMediaStore(QString folder) : folder_(std::move(folder)) {}

QString OrderDisplayMediaStore::folder() const {
    if (!folder_.isEmpty()) {
        QDir().mkpath(folder_);
        return folder_;
    }
    return AppDatabase::getWritableAppDataPath(QStringLiteral("order_display_media"));
}

qint64 OrderDisplayMediaStore::Plan::totalBytes() const {
    qint64 total = 0;
    for (const Copy& c : copies) total += c.bytes;
    return total;
}

qint64 OrderDisplayMediaStore::limitFor(const QString& mediaType) {
    return mediaType == QLatin1String("video") ? kMaxVideoBytes : kMaxImageBytes;
}

std::optional<QString> OrderDisplayMediaStore::sizeRefusal(const QString& fileName, const QString& mediaType,
                                                           qint64 bytes) {
    // A file of exactly the limit passes: 16 * 1024 * 1024 = 16777216 bytes is accepted for a
    // picture, one byte more is refused.
    if (bytes <= limitFor(mediaType)) return std::nullopt;
    return fileName + (mediaType == QLatin1String("video")
                           ? QStringLiteral(" is larger than 200 MB, the most a video may be.")
                           : QStringLiteral(" is larger than 16 MB, the most a picture may be."));
}

QString OrderDisplayMediaStore::extensionFor(const QString& source, const QString& mediaType) {
    const QString suffix = QFileInfo(source).suffix().toLower();
    // "photo.JPEG" gives ".jpeg", while a suffix of nine or more characters, or one with a dash in
    // it, falls back to the default of the media type.
    bool clean = !suffix.isEmpty() && suffix.size() <= 8;
    for (QChar c : suffix)
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))) clean = false;
    if (clean) return QLatin1Char('.') + suffix;
    return mediaType == QLatin1String("video") ? QStringLiteral(".mp4") : QStringLiteral(".jpg");
}

OrderDisplayMediaStore::Plan OrderDisplayMediaStore::plan(const QStringList& sources, const QString& mediaType,
                                                          qint64 nowMicros) const {
    Plan p;
    p.mediaType = mediaType;
    const QDir dir(folder());
    qint64 stamp = nowMicros;
    for (const QString& raw : sources) {
        const QString source = raw.trimmed();
        if (source.isEmpty()) continue;
        const QFileInfo info(source);
        // Tested before the size, because there is no local file here whose size could be held to
        // the limit; the path still goes into the list.
        if (source.startsWith(QLatin1String("content://")) || !info.exists() || !info.isFile()) {
            p.keptAsIs << source;
            p.paths << source;
            continue;
        }
        if (auto refusal = sizeRefusal(info.fileName(), mediaType, info.size())) {
            p.refusals << *refusal;
            continue;
        }
        const QString ext = extensionFor(source, mediaType);
        QString target = dir.filePath(QString::number(stamp) + ext);
        while (QFileInfo::exists(target)) target = dir.filePath(QString::number(++stamp) + ext);
        // Planned targets are not on disk yet, so this step is what keeps two files of one plan
        // apart: from 1000 with 1000.jpg present, the first gets 1001.jpg and the next starts at
        // 1002.
        ++stamp;
        if (QDir::cleanPath(info.absoluteFilePath()) == QDir::cleanPath(target)) {
            p.paths << target;
            continue;
        }
        p.copies.append({info.absoluteFilePath(), target, info.size()});
        p.paths << target;
    }
    return p;
}

void OrderDisplayMediaStore::copy(const Plan& plan, const std::function<void(double)>& progress,
                                  const std::atomic_bool* cancel) {
    // At least 1, so that a plan of empty files does not divide by zero.
    const qint64 total = std::max<qint64>(plan.totalBytes(), 1);
    qint64 done = 0;
    QStringList written;
    const auto undo = [&written] {
        for (const QString& path : written) QFile::remove(path);
    };
    for (const Copy& c : plan.copies) {
        QFile in(c.source);
        QFile out(c.target);
        if (!in.open(QIODevice::ReadOnly)) {
            undo();
            throw AppError::plain(QStringLiteral("Unable to read ") + QFileInfo(c.source).fileName() +
                                  QStringLiteral(": ") + in.errorString());
        }
        // NewOnly makes the open fail if the target has appeared since plan(), and only targets
        // opened here enter written, so undo() does not delete a file this run did not create.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            undo();
            throw AppError::plain(QStringLiteral("Unable to copy ") + QFileInfo(c.source).fileName() +
                                  QStringLiteral(": ") + out.errorString());
        }
        written << c.target;
        while (!in.atEnd()) {
            if (cancel && cancel->load()) {
                out.close();
                undo();
                throw AppError::state(QStringLiteral("Adding media was cancelled."));
            }
            const QByteArray chunk = in.read(kChunk);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError) break;
            if (out.write(chunk) != chunk.size()) {
                const QString why = out.errorString();
                out.close();
                undo();
                throw AppError::plain(QStringLiteral("Unable to copy ") + QFileInfo(c.source).fileName() +
                                      QStringLiteral(": ") + why);
            }
            done += chunk.size();
            if (progress) progress(double(done) / double(total));
        }
        // Buffered data may fail to reach the file only at this point, so flush() is checked
        // before the copy counts as done.
        if (in.error() != QFileDevice::NoError || !out.flush()) {
            out.close();
            undo();
            throw AppError::plain(QStringLiteral("Unable to copy ") + QFileInfo(c.source).fileName() +
                                  QStringLiteral(": ") + in.errorString());
        }
    }
    if (progress) progress(1.0);
}

}  // namespace qpos
