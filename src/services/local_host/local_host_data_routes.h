#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "services/local_host/local_host_protocol.h"
#include "services/local_host/local_session_book.h"

namespace qpos {

class AppDatabase;
class AppRefreshController;
class CashierShiftRepository;
class Clock;
class TransactionRepository;

// What the local host's data routes read and write. Set on the host terminal
// once the repositories exist; absent, the data routes answer 503.
struct LocalHostDataAccess {
    AppDatabase* db = nullptr;
    TransactionRepository* transactions = nullptr;
    CashierShiftRepository* shifts = nullptr;
    // Bumped after every received sale, shift or kitchen move, so the host's
    // own screens reload.
    AppRefreshController* refresh = nullptr;
    // Whether the user a session belongs to holds a permission
    // ("sales.complete"); absent: only the owner and administrator roles do.
    std::function<bool(const QString& userId, const QString& role, const QString& permission)> may;
    // This terminal's own device id: no received sale or shift may claim it.
    std::function<QString()> deviceId;
    // The application-data folder the media folders live in; default the
    // application's writable one.
    std::function<QString()> appDataFolder;
};

// One answer of a data route: JSON, a file streamed from disk, or an empty
// body (a media file that is not there).
struct LocalHostRouteReply {
    int status = 200;
    LocalHostProtocol::Ordered body;
    std::unique_ptr<QIODevice> stream;  // sent as the body when set
    QByteArray contentType;             // of the stream
    bool emptyBody = false;
    QByteArray json;  // when set, the JSON body as written (instead of `body`)
};

// The host's catalogue, media, kitchen, sale and shift routes, answered for a
// caller whose session was checked. Safety: posting sales and shifts needs a
// role that may complete sales and kitchen moves a kitchen, display or sales
// role; a received sale never rewrites a voided, refunded, locked, Z-read or
// host-changed copy, nor a sale or line of another; a received sale or shift
// is stored as the sending session's device's, and one naming another device
// or stored for another device is refused; nothing received claims this
// terminal's device; the settings served carry only what a client uses
// (never the backend endpoint, sync keys or tokens); files are served only
// from inside the application's media folders, by canonical path, with image
// and video extensions.
class LocalHostDataRoutes {
public:
    using Ordered = LocalHostProtocol::Ordered;

    // baseUrl: "https://<host address or 127.0.0.1>:<port>" of this host, the
    // media URLs' base where a request names none of its own.
    LocalHostDataRoutes(LocalHostDataAccess access, const Clock& clock, std::function<QString()> baseUrl);

    void setAccess(LocalHostDataAccess access) {
        access_ = std::move(access);
        kitchenRevision_.clear();
    }
    bool hasAccess() const { return access_.db && access_.transactions && access_.shifts; }

    // None when the path is not a data route. `encodedPath` is the request
    // path percent-encoded as received. `mediaBase` ("https://<address>:<port>",
    // the address the request came in on) is the base of the catalogue's
    // media URLs, so a client that reached this host at any of its addresses
    // can fetch them; "" takes baseUrl.
    std::optional<LocalHostRouteReply> route(const QString& method, const QString& path, const QString& encodedPath,
                                             const QByteArray& body, const LocalSession& caller,
                                             const QString& mediaBase = {});

    // The kitchen stages a move may name.
    static const QStringList& kitchenStatuses();
    // The settings columns a client takes from its host.
    static const QStringList& clientSettingsColumns();
    // The media folders files are served from, under the application-data folder.
    static const QStringList& mediaFolders();

    // A stored media path this host serves: a file inside the media folders
    // (by canonical path) with an image or video extension; "" otherwise.
    QString servablePath(const QString& storedPath) const;
    // The catalogue form of a product row (image and variant paths as URLs
    // on this host where the files are served), the URLs on `mediaBase`
    // ("" takes baseUrl).
    QVariantMap catalogProductMap(const QVariantMap& row, const QString& mediaBase = {}) const;
    QString variantImageUrls(const QString& productId, const QString& text, const QString& mediaBase = {}) const;
    QVariantMap catalogSettingsMap(const QVariantMap& row, const QString& mediaBase = {}) const;
    // Which sales a session's catalogue download carries: every sale for a
    // role that sees the shop's sales, the sales of its own device for one
    // that sells, none for the others (kitchen and order displays included).
    struct SalesScope {
        bool all = true;
        QString deviceId;  // when not all: only this device's sales ("" none)
    };
    SalesScope salesScope(const LocalSession& caller) const;
    // Writes the whole bootstrap reply to `out`, as the route streams it
    // (every sale, or those of the scope).
    void writeBootstrap(QIODevice& out);
    void writeBootstrap(QIODevice& out, const SalesScope& scope, const QString& mediaBase = {});

    // Owner, administrator and manager sessions read the shop's cash totals
    // (every shift) and the device list.
    static bool readsShopRecords(const QString& role);
    // A kitchen or order-display session reads the kitchen routes, media
    // and the catalogue (its settings carry the promotion list) only.
    static bool isDisplayRole(const QString& role);
    // The refusal such a session meets elsewhere.
    static QString displayOnlyMessage();

    class BootstrapWriter;

private:
    LocalHostRouteReply bootstrap(const LocalSession& caller, const QString& mediaBase);
    LocalHostRouteReply list(const char* table, const char* key);
    LocalHostRouteReply media(const QString& kind, const QStringList& segments);
    LocalHostRouteReply streamFile(const QString& storedPath) const;
    LocalHostRouteReply kitchenOrders();
    LocalHostRouteReply kitchenStatus(const QByteArray& body, const LocalSession& caller);
    LocalHostRouteReply receiveSale(const QByteArray& body, const LocalSession& caller);
    LocalHostRouteReply shiftList();
    LocalHostRouteReply receiveShift(const QByteArray& body, const LocalSession& caller);
    bool may(const LocalSession& caller, const QString& permission) const;
    QString ownDeviceId() const;
    QString appDataFolder() const;
    QString mediaUrl(const QString& kind, const QStringList& ids, const QString& mediaBase) const;
    void bump();
    // Where the database stands: the open connection, SQLite's data version
    // (moved by every commit of another connection), this connection's change
    // count and the refresh revision. Equal revisions, equal kitchen answers.
    QString databaseRevision();

    LocalHostDataAccess access_;
    // The kitchen answer as last written and the database revision it was
    // written at: every display polls it every few seconds, and it changes
    // only when the database does.
    QString kitchenRevision_;
    QByteArray kitchenJson_;
    const Clock& clock_;
    std::function<QString()> baseUrl_;
};

}  // namespace qpos
