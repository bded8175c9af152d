#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

namespace qpos {

// The order display's own copies of the pictures and videos picked for its
// slideshow, kept in the folder "order_display_media" of the application
// data. Sizes are held to what the display terminals accept, and checked
// before anything is copied; the copying itself is long (a video is up to
// 200 MiB) and runs on a worker.
class OrderDisplayMediaStore {
public:
    static constexpr qint64 kMaxImageBytes = 16ll * 1024 * 1024;
    static constexpr qint64 kMaxVideoBytes = 200ll * 1024 * 1024;

    // folder: empty for the application data's "order_display_media".
    explicit OrderDisplayMediaStore(QString folder = {});
    QString folder() const;

    struct Copy {
        QString source;
        QString target;
        qint64 bytes = 0;
    };
    // One pick, checked: the copies to make, in the order picked; the sources
    // kept as they are (a content address, a file that is not there); the
    // files refused for their size, with the message to show.
    struct Plan {
        QString mediaType;
        QList<Copy> copies;
        QStringList keptAsIs;
        QStringList refusals;
        // Every path the list gets, in the order picked (copies' targets and
        // the sources kept as they are).
        QStringList paths;
        qint64 totalBytes() const;
    };
    // Reads only the files' sizes. Target names are the time in microseconds
    // since the epoch (one more for each further file) and the source's
    // extension, lower-cased and kept to letters and digits (".jpg" or
    // ".mp4" when it has none).
    Plan plan(const QStringList& sources, const QString& mediaType, qint64 nowMicros) const;

    // Copies the planned files (for a worker): progress gets the fraction of
    // the bytes done; a cancel or a failed copy removes what this run wrote
    // and throws the failure (AppError).
    static void copy(const Plan& plan, const std::function<void(double)>& progress = {},
                     const std::atomic_bool* cancel = nullptr);

    static qint64 limitFor(const QString& mediaType);
    // The message for a file over its limit; none within it.
    static std::optional<QString> sizeRefusal(const QString& fileName, const QString& mediaType, qint64 bytes);
    static QString extensionFor(const QString& source, const QString& mediaType);

private:
    QString folder_;
};

}  // namespace qpos
