#pragma once

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPromise>
#include <QUrl>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "models/transaction_bundle.h"

#include "services/local_host/local_host_address.h"
#include "services/local_host/local_host_catalog_receiver.h"
#include "services/local_host/local_host_http.h"

class QObject;

namespace qpos {

class AppDatabase;
class SessionService;
class TransactionRepository;

// Writes the catalogue snapshot of the host this terminal is joined to into
// its own database: categories, brands and products (their images cached),
// every sale the host holds, and the host's store settings with the promotion
// media cached. Media come only from the pinned host, at the address and port
// this terminal joined it at, with this device's session headers: a URL on
// that address, or one of the host's media paths (/local/media/…) relative
// or under whichever of its addresses the host wrote; any other address is
// kept as it is and never fetched.
//
// Safety: cached files are named by the SHA-256 of their id and stay inside
// the terminal's cache folders (checked by canonical path); a download stops
// the moment it passes its cap; a host path is kept only as a URL or as a
// file inside this terminal's media folders. The host never changes this
// terminal's own connection (mode, host address, port, host switch), and a
// sale of this terminal with changes not yet sent is never overwritten.
class LocalHostCatalogImport {
public:
    static constexpr qint64 kImageCap = 8LL * 1024 * 1024;
    static constexpr qint64 kPromotionImageCap = 16LL * 1024 * 1024;
    static constexpr qint64 kPromotionVideoCap = 200LL * 1024 * 1024;
    static constexpr const char* kProductFolder = "local_host_product_images";
    static constexpr const char* kPromotionFolder = "local_host_order_display_media";
    // Products whose rows one pool task makes for fetchMedia.
    static constexpr qsizetype kRowsPerTask = 1000;

    struct Dependencies {
        AppDatabase& db;
        TransactionRepository& transactions;
        SessionService& session;
        const LocalHostHttp& http;
        // The host this terminal is joined to (none: media are not fetched).
        std::function<std::optional<LocalHostTarget>()> target;
        // The application-data folder; default the application's writable one.
        std::function<QString()> appDataFolder = {};
    };
    explicit LocalHostCatalogImport(Dependencies deps) : deps_(std::move(deps)) {}

    // Writes the snapshot; the database part in one transaction. Throws on a
    // database failure (nothing of the snapshot stays then). Its media are
    // the ones fetchMedia fetched for it: store() itself waits for no host.
    void store(const QJsonObject& snapshot);
    // Downloads the media that store() caches for `snapshot`, one after the
    // other in the order store() takes them, before store() runs. The
    // future finishes once every download has ended (one that failed leaves
    // its address, as an uncached file does), on `guard`'s thread; it is
    // cancelled, and nothing more is fetched or written, once `guard` is
    // gone. A later call forgets what an earlier one fetched.
    QFuture<void> fetchMedia(const QJsonObject& snapshot, QObject* guard);
    // A receiver for a catalogue reply as it arrives: it stores the sales on
    // the way; store() then takes the rest of the snapshot it kept, and lets
    // the receiver copy the log into the file once it is done.
    std::shared_ptr<LocalHostCatalogReceiver> receiver();
    // Why each received sale the last store() left out was left out (its
    // invoice number held by another sale here): one sentence each, naming
    // both sales. Empty when every sale was stored or store() failed.
    const QStringList& lastSalesLeftOut() const { return lastSalesLeftOut_; }
    // The sale of a snapshot's sale object, its lines and payment tied to
    // it; none for a sale without an id.
    static std::optional<TransactionBundle> saleBundle(const QJsonObject& sale);

    // The local product row of a host product (images cached on the way).
    QVariantMap productRow(const QJsonObject& product);
    // The same row for a product that names no image and no variant images,
    // made on any thread; none for one that does.
    static std::optional<QVariantMap> productRowWithoutMedia(const QJsonObject& product);
    // The variant image text with each host address replaced by its cached file.
    QString cacheVariantImages(const QString& text, const QString& productId);
    // The promotion media list text with each item's file cached.
    QString cachePromotionMedia(const QString& text);
    // A cached file for a host address, or the address itself when it was not
    // cached (not the host's, too large, failed, not fetched by fetchMedia); a
    // local path is kept only inside this terminal's media folders ("" otherwise).
    QString cacheMedia(const QString& address, const QString& id, const QString& proposedExtension,
                       const QString& folder, qint64 maxBytes);
    // The merged settings row (see store); `client` is this terminal's first row.
    static QVariantMap mergedSettings(const QVariantMap& client, const QVariantMap& host);

private:
    QString appDataFolder() const;
    bool isOwnMediaFile(const QString& path) const;

    // One download cacheMedia asks for.
    struct MediaFetch {
        QString address;
        QString key;  // the address with the file's extension, folder and cap
        LocalHostHttp::Request request;
        QUrl url;
        QString id;
        QString proposedExtension;
        QString folder;
        qint64 maxBytes = 0;
    };
    static QString mediaKey(const QString& address, const QString& proposedExtension, const QString& folder,
                            qint64 maxBytes);
    // The file written for a fetched answer, or "" when none was.
    QString keepMedia(const MediaFetch& fetch, const LocalHostAnswer& answer);
    void fetchFrom(const std::shared_ptr<QList<MediaFetch>>& queue, qsizetype next, QObject* guard,
                   const std::shared_ptr<QPromise<void>>& done);

    Dependencies deps_;
    // While fetchMedia lists what store() will ask for: the downloads asked.
    QList<MediaFetch>* listing_ = nullptr;
    // What fetchMedia fetched, by mediaKey in the order asked: the id the
    // file was named for and the file ("" when none was written).
    struct Fetched {
        QString id;
        QString file;
    };
    QHash<QString, QList<Fetched>> fetched_;
    // The product rows fetchMedia's listing made when it listed nothing to
    // fetch, for the products they were made of: store() then makes the same
    // rows, and takes these instead.
    QJsonValue listedProducts_;
    QList<QVariantMap> listedRows_;
    // The last receiver's copy of the log, waiting for the next store().
    std::shared_ptr<LocalHostCatalogReceiver::LogCopyGate> logCopy_;
    // What the last receiver left out, waiting for the next store().
    std::shared_ptr<QStringList> receivedLeftOut_;
    QStringList lastSalesLeftOut_;
};

}  // namespace qpos
