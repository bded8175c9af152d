#include "services/local_host/local_host_data_routes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>

#include "local_db/app_database.h"
#include "local_db/read_connection.h"
#include "local_db/sql_runner.h"
#include "models/order_display_media_item.h"
#include "models/role_registry.h"
#include "services/app_refresh_controller.h"
#include "services/local_host/local_host_route_replies.h"
#include "services/local_host/local_host_sales_json.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/compact_json.h"
#include "utils/iso_time.h"
#include "utils/json_out.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/worker.h"

namespace qpos {

namespace P = LocalHostProtocol;
using Ordered = P::Ordered;

namespace {

// The sales of a slice of the bootstrap reply: its text (about 2 KB a sale)
// stays well under what a heap keeps free at its top (heap_limits.h), so a
// worker writes each slice into memory its heap kept from the last one
// instead of pages taken from the system and given back every slice.
constexpr qsizetype kSalesPerRead = 100;

using namespace local_host_replies;

LocalHostRouteReply notFound() {
    LocalHostRouteReply r;
    r.status = 404;
    r.emptyBody = true;
    return r;
}

bool isUrl(const QString& path) {
    return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString marks(qsizetype n) {
    QStringList m;
    for (qsizetype i = 0; i < n; ++i) m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

}  // namespace

LocalHostDataRoutes::LocalHostDataRoutes(LocalHostDataAccess access, const Clock& clock,
                                         std::function<QString()> baseUrl)
    : access_(std::move(access)), clock_(clock), baseUrl_(std::move(baseUrl)) {}

const QStringList& LocalHostDataRoutes::kitchenStatuses() {
    static const QStringList list = {QStringLiteral("new"), QStringLiteral("preparing"), QStringLiteral("ready"),
                                     QStringLiteral("completed")};
    return list;
}

const QStringList& LocalHostDataRoutes::clientSettingsColumns() {
    static const QStringList list = {
        "id",
        "store_name",
        "address",
        "contact_number",
        "receipt_header",
        "receipt_footer",
        "tax_rate",
        "tax_mode",
        "tax_pricing_mode",
        "currency",
        "dark_mode",
        "payment_methods",
        "enable_coffee_shop",
        "enable_restaurant_features",
        "enable_wholesale",
        "enable_electronics_appliances",
        "enable_pay_later",
        "enable_kitchen_display",
        "enable_order_display",
        "kds_ready_auto_complete_seconds",
        "kitchen_output_mode",
        "order_display_promotions_enabled",
        "order_display_layout_mode",
        "order_display_media_fit_mode",
        "order_display_fallback_message",
        "order_display_media",
    };
    return list;
}

const QStringList& LocalHostDataRoutes::mediaFolders() {
    static const QStringList list = {"product_images", "order_display_media", "restored_backup_files",
                                     "local_host_product_images", "local_host_order_display_media"};
    return list;
}

QString LocalHostDataRoutes::appDataFolder() const {
    if (access_.appDataFolder) return access_.appDataFolder();
    try {
        return AppDatabase::getWritableAppDataPath();
    } catch (const std::exception&) {
        return {};
    }
}

QString LocalHostDataRoutes::servablePath(const QString& storedPath) const {
    static const QStringList extensions = {"png", "jpg", "jpeg", "webp", "gif", "bmp", "mp4"};
    const QString path = storedPath.trimmed();
    if (path.isEmpty() || isUrl(path)) return {};
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();  // empty when missing
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile() || !QFileInfo(canonical).isReadable()) return {};
    if (!extensions.contains(QFileInfo(canonical).suffix().toLower())) return {};
    const QString root = QFileInfo(appDataFolder()).canonicalFilePath();
    if (root.isEmpty()) return {};
    for (const QString& folder : mediaFolders())
        if (canonical.startsWith(root + QLatin1Char('/') + folder + QLatin1Char('/'))) return canonical;
    return {};
}

QString LocalHostDataRoutes::mediaUrl(const QString& kind, const QStringList& ids, const QString& mediaBase) const {
    QString url = (mediaBase.isEmpty() ? baseUrl_() : mediaBase) + QStringLiteral("/local/media/") + kind;
    for (const QString& id : ids) url += QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(id));
    return url;
}

QString LocalHostDataRoutes::variantImageUrls(const QString& productId, const QString& text,
                                              const QString& mediaBase) const {
    if (productId.isEmpty() || text.trimmed().isEmpty()) return text;
    QStringList made;
    for (const QString& raw : text.split(QLatin1Char('|'))) {
        const QString entry = raw.trimmed();
        const qsizetype sep = entry.indexOf(QLatin1String("::"));
        if (entry.isEmpty() || sep < 0) continue;
        const QString name = entry.left(sep).trimmed();
        const QString path = entry.mid(sep + 2).trimmed();
        if (name.isEmpty() || servablePath(path).isEmpty()) continue;
        made << name + QStringLiteral("::") +
                    mediaUrl(QStringLiteral("product-variant-image"), {productId, name}, mediaBase);
    }
    return made.isEmpty() ? text : made.join(QLatin1Char('|'));
}

QVariantMap LocalHostDataRoutes::catalogProductMap(const QVariantMap& row, const QString& mediaBase) const {
    QVariantMap out = row;
    const QString id = readText(row.value(QStringLiteral("id")));
    const QString image = readText(row.value(QStringLiteral("image_path")));
    if (!id.isEmpty() && !servablePath(image).isEmpty()) {
        const QString url = mediaUrl(QStringLiteral("product-image"), {id}, mediaBase);
        out.insert(QStringLiteral("image_url"), url);
        out.insert(QStringLiteral("image_path"), url);
    }
    out.insert(QStringLiteral("variant_images"),
               variantImageUrls(id, readText(row.value(QStringLiteral("variant_images"))), mediaBase));
    return out;
}

QVariantMap LocalHostDataRoutes::catalogSettingsMap(const QVariantMap& row, const QString& mediaBase) const {
    QVariantMap out;
    for (const QString& column : clientSettingsColumns())
        if (row.contains(column)) out.insert(column, row.value(column));
    QList<OrderDisplayMediaItem> items =
        OrderDisplayMediaItem::decodeList(readText(row.value(QStringLiteral("order_display_media"))));
    QJsonArray media;
    for (const OrderDisplayMediaItem& item : items) {
        QVariantMap m = item.toMap();
        const QString id = item.id.trimmed();
        if (!id.isEmpty() && !servablePath(item.filePath).isEmpty()) {
            const QString url = mediaUrl(QStringLiteral("order-display-promotion"), {id}, mediaBase);
            m.insert(QStringLiteral("media_url"), url);
            m.insert(QStringLiteral("file_path"), url);
        }
        media.append(QJsonObject::fromVariantMap(m));
    }
    out.insert(QStringLiteral("order_display_media"),
               QString::fromUtf8(QJsonDocument(media).toJson(QJsonDocument::Compact)));
    return out;
}

bool LocalHostDataRoutes::may(const LocalSession& caller, const QString& permission) const {
    const QString role = RoleRegistry::normalize(caller.role);
    if (role == QLatin1String("owner") || role == QLatin1String("admin")) return true;
    return access_.may && access_.may(caller.userId, caller.role, permission);
}

QString LocalHostDataRoutes::ownDeviceId() const { return access_.deviceId ? access_.deviceId().trimmed() : QString(); }

bool LocalHostDataRoutes::readsShopRecords(const QString& role) {
    const QString r = RoleRegistry::normalize(role);
    return r == QLatin1String("owner") || r == QLatin1String("admin") || r == QLatin1String("manager");
}

bool LocalHostDataRoutes::isDisplayRole(const QString& role) {
    const QString r = RoleRegistry::normalize(role);
    return r == QLatin1String("kitchen") || r == QLatin1String("order_display");
}

QString LocalHostDataRoutes::displayOnlyMessage() {
    return QStringLiteral("A kitchen or order display account reads the kitchen orders only.");
}

LocalHostDataRoutes::SalesScope LocalHostDataRoutes::salesScope(const LocalSession& caller) const {
    const QString role = RoleRegistry::normalize(caller.role);
    if (isDisplayRole(role)) return {false, {}};
    if (readsShopRecords(role) || may(caller, QStringLiteral("financial.view_sales"))) return {};
    if (may(caller, QStringLiteral("sales.complete"))) return {false, caller.deviceId.trimmed()};
    return {false, {}};
}

void LocalHostDataRoutes::bump() {
    if (access_.refresh) access_.refresh->bump();
}

std::optional<LocalHostRouteReply> LocalHostDataRoutes::route(const QString& method, const QString& path,
                                                              const QString& encodedPath, const QByteArray& body,
                                                              const LocalSession& caller, const QString& mediaBase) {
    const bool get = method == QLatin1String("GET");
    const bool post = method == QLatin1String("POST");
    static const QStringList bootstrapPaths = {"/local/catalog/bootstrap", "/api/local/catalog/bootstrap",
                                               "/v1/catalog/bootstrap", "/api/v1/catalog/bootstrap"};
    QStringList segments;
    for (const QString& part : encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << QUrl::fromPercentEncoding(part.toUtf8());
    const bool isMedia = get && segments.size() >= 3 && segments.at(0) == QLatin1String("local") &&
                         segments.at(1) == QLatin1String("media");
    const bool known =
        (get && (bootstrapPaths.contains(path) || path == QLatin1String("/local/products") ||
                 path == QLatin1String("/local/categories") || path == QLatin1String("/local/brands") ||
                 path == QLatin1String("/kds/orders") || path == QLatin1String("/local/cashier-shifts"))) ||
        (post && (path == QLatin1String("/kds/status") || path == QLatin1String("/local/transactions") ||
                  path == QLatin1String("/local/cashier-shifts"))) ||
        isMedia;
    if (!known) return std::nullopt;
    if (!hasAccess()) return json(503, failure(QStringLiteral("The local host has no data to serve yet.")));
    const QString role = RoleRegistry::normalize(caller.role);
    const bool kitchenRoute = path == QLatin1String("/kds/orders") || path == QLatin1String("/kds/status");
    if (isDisplayRole(role) && !isMedia && !kitchenRoute && !(get && bootstrapPaths.contains(path)))
        return json(403, failure(displayOnlyMessage()));
    if (isMedia) return media(segments.at(2), segments);
    if (get && bootstrapPaths.contains(path)) return bootstrap(caller, mediaBase);
    if (get && path == QLatin1String("/local/products")) return list("products", "products");
    if (get && path == QLatin1String("/local/categories")) return list("categories", "categories");
    if (get && path == QLatin1String("/local/brands")) return list("brands", "brands");
    if (get && path == QLatin1String("/kds/orders")) return kitchenOrders();
    if (get) {
        if (!readsShopRecords(role))
            return json(403,
                        failure(QStringLiteral("Only an owner, administrator or manager can view cashier shifts.")));
        return shiftList();
    }
    if (path == QLatin1String("/kds/status")) return kitchenStatus(body, caller);
    if (path == QLatin1String("/local/transactions")) return receiveSale(body, caller);
    return receiveShift(body, caller);
}

// ---- catalogue and media

LocalHostRouteReply LocalHostDataRoutes::list(const char* table, const char* key) {
    return recordsReply(key, access_.db->query(QString::fromLatin1(table), {}, {}, {}, QStringLiteral("name ASC")));
}

// The bootstrap reply, written a piece at a time as the connection takes it:
// the head with the categories, brands and products (written from their
// cells in one read, which for a shop's catalogue is short), then the sales
// a slice each, then the settings. Nothing of it waits on disk and no piece
// holds the host's event loop for long, so kitchen polls keep being answered
// while a terminal downloads a year of sales. The sales slices are written
// ahead on worker threads, on read-only connections to the database file that
// the reply opens as its slices need them and closes when it ends, and sent
// in order. The sales are those on file when their ids are read; a
// sale changed since goes as it is when its slice is written.
class LocalHostDataRoutes::BootstrapWriter {
public:
    enum class Step { Piece, Waiting, Done };

    BootstrapWriter(LocalHostDataRoutes& routes, SalesScope scope, QString mediaBase)
        : routes_(routes),
          db_(*routes.access_.db),
          path_(db_.databasePath()),
          scope_(std::move(scope)),
          mediaBase_(std::move(mediaBase)) {}
    // A slice still being written reads nothing of this writer, but its
    // clock and file must stay: the writer waits for them.
    ~BootstrapWriter() {
        for (QFuture<Slice>& slice : ahead_) slice.waitForFinished();
    }
    BootstrapWriter(const BootstrapWriter&) = delete;
    BootstrapWriter& operator=(const BootstrapWriter&) = delete;

    // Appends the next piece. Waiting: the next slice is still being written
    // (`ready` runs on this thread once it is, when given; without it the
    // call waits for the slice).
    Step next(QByteArray& out, QObject* context = nullptr, std::function<void()> ready = {}) {
        switch (stage_) {
        case Stage::Head: head(out); return Step::Piece;
        case Stage::Sales: return sales(out, context, std::move(ready));
        case Stage::Tail: tail(out); return Step::Piece;
        case Stage::Done: return Step::Done;
        }
        return Step::Done;
    }

private:
    enum class Stage { Head, Sales, Tail, Done };
    // A slice written on a worker, or why it could not be.
    struct Slice {
        QByteArray text;
        QString error;
    };
    // 3,000 sales written ahead, so the connection never waits on a slice.
    static constexpr qsizetype kSlicesAhead = 30;

    static void rows(QByteArray& out, const char* key, const QList<QVariantMap>& list) {
        out += ",\"";
        out += key;
        out += "\":[";
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i) out += ',';
            appendCompactJson(out, list.at(i));
        }
        out += ']';
    }

    // With workers, the sale ids are read on one while the catalogue is
    // written (each took the host about as long), and their first slices set
    // going before the catalogue is sent.
    void head(QByteArray& out) {
        out += "{\"success\":true,\"source\":\"local_host\",\"exported_at\":";
        appendCompactJson(out, isoTimestamp(routes_.clock_.nowDateTime()));
        QFuture<SaleIds> ids;
        if (aheadOnWorkers()) {
            ids = futureOnWorker([path = path_, scope = scope_] {
                SaleIds read;
                try {
                    ReadConnection connection(path);
                    read.ids = saleIdsOf(connection, scope);
                } catch (...) {
                    read.error = std::current_exception();
                }
                return read;
            });
        } else {
            ReadConnection connection(db_);
            saleIds_ = saleIdsOf(connection, scope_);
        }
        // The read of the ids ends before this writer can: the catalogue may
        // throw below. Its result taken, the future is no longer valid.
        const auto waited = qScopeGuard([&] {
            if (ids.isValid()) ids.waitForFinished();
        });
        table(out, "categories", false);
        table(out, "brands", false);
        table(out, "products", true);
        if (aheadOnWorkers()) {
            SaleIds read = ids.takeResult();
            if (read.error) std::rethrow_exception(read.error);
            saleIds_ = std::move(read.ids);
            writeAhead();
        }
        out += ",\"transactions\":[";
        stage_ = Stage::Sales;
    }

    // The sale ids of the reply, or what stopped their read.
    struct SaleIds {
        QStringList ids;
        std::exception_ptr error;
    };

    static QStringList saleIdsOf(ReadConnection& connection, const SalesScope& scope) {
        QStringList out;
        if (!scope.all && scope.deviceId.isEmpty()) return out;
        // The ids as the driver reads them, without a map for each.
        ReadStatement& ids =
            connection.statement(scope.all ? QStringLiteral("SELECT id FROM transactions ORDER BY created_at ASC")
                                           : QStringLiteral("SELECT id FROM transactions WHERE TRIM(device_id) = ? "
                                                            "ORDER BY created_at ASC"));
        if (!scope.all) ids.bind(1, scope.deviceId);
        while (ids.next()) {
            const QString id = readText(ids.value(0));
            if (!id.trimmed().isEmpty()) out << id;
        }
        return out;
    }

    // A column of a table's rows as the reply writes them: one of the row's
    // map keys (`column` -1: one catalogProductMap adds), its `"key":` text.
    enum class Rule { Cell, ImagePath, ImageUrl, VariantImages };
    struct Key {
        QString name;
        int column;
        Rule rule;
        QByteArray text;
    };

    // The keys of the rows of `q` in their map's order; empty when the
    // driver's record may name a column otherwise, or two alike (the map
    // would keep one), so the rows go through the maps.
    static std::vector<Key> keysOf(const ReadStatement& q, bool products) {
        std::vector<Key> keys;
        for (int c = 0; c < q.columns(); ++c) {
            const QString name = q.name(c);
            if (name.contains(QLatin1Char('"')) || name.contains(QLatin1Char('.'))) return {};
            keys.push_back({name, c, Rule::Cell, {}});
        }
        if (products) {
            for (const char* added : {"image_url", "variant_images"})
                if (std::none_of(keys.cbegin(), keys.cend(),
                                 [&](const Key& k) { return k.name == QLatin1String(added); }))
                    keys.push_back({QString::fromLatin1(added), -1, Rule::Cell, {}});
            for (Key& k : keys) {
                if (k.name == QLatin1String("image_path")) k.rule = Rule::ImagePath;
                if (k.name == QLatin1String("image_url")) k.rule = Rule::ImageUrl;
                if (k.name == QLatin1String("variant_images")) k.rule = Rule::VariantImages;
            }
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.name < b.name; });
        for (size_t i = 1; i < keys.size(); ++i)
            if (keys[i].name == keys[i - 1].name) return {};
        for (Key& k : keys) {
            appendCompactJson(k.text, k.name);
            k.text += ':';
        }
        return keys;
    }

    static int columnOf(const std::vector<Key>& keys, const char* name) {
        for (const Key& k : keys)
            if (k.name == QLatin1String(name)) return k.column;
        return -1;
    }

    // A cell as appendCompactJson writes the driver's value of it.
    static void writeCell(JsonOut& out, const ReadStatement& q, int column) {
        const ReadStatement::Stored cell = q.stored(column);
        switch (cell.kind) {
        case ReadStatement::Cell::integer: appendJsonInteger(out, cell.integer); return;
        case ReadStatement::Cell::real: appendJsonNumber(out, cell.real); return;
        case ReadStatement::Cell::text:
            if (cell.exact) {
                appendJsonText(out, cell.text);
                return;
            }
            break;
        default: break;
        }
        QByteArray text;
        appendCompactJson(text, q.value(column));
        out += text;
    }

    // Whether catalogProductMap reads no image from the cell: NULL or a
    // text of ASCII white space alone.
    static bool noImage(const ReadStatement::Stored& cell) {
        if (cell.kind == ReadStatement::Cell::null) return true;
        if (cell.kind != ReadStatement::Cell::text || !cell.exact) return false;
        return std::all_of(cell.text.begin(), cell.text.end(),
                           [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    }

    // A product row in catalogProductMap's form: its image as this host's
    // URL (image_path and image_url) when the file is served, its variant
    // images through variantImageUrls; any other cell as it is.
    void writeProduct(JsonOut& out, const ReadStatement& q, const std::vector<Key>& keys, int idColumn,
                      int imageColumn) const {
        QString id;
        bool idRead = false;
        const auto productId = [&]() -> const QString& {
            if (!idRead) id = idColumn < 0 ? QString() : readText(q.value(idColumn));
            idRead = true;
            return id;
        };
        QByteArray url;
        if (imageColumn >= 0 && !noImage(q.stored(imageColumn))) {
            const QString image = readText(q.value(imageColumn));
            if (!productId().isEmpty() && !routes_.servablePath(image).isEmpty())
                appendCompactJson(url, routes_.mediaUrl(QStringLiteral("product-image"), {productId()}, mediaBase_));
        }
        bool first = true;
        for (const Key& k : keys) {
            const bool asUrl = (k.rule == Rule::ImagePath || k.rule == Rule::ImageUrl) && !url.isEmpty();
            if (k.column < 0 && k.rule == Rule::ImageUrl && !asUrl) continue;
            out += first ? '{' : ',';
            first = false;
            out += k.text;
            if (asUrl) {
                out += url;
            } else if (k.rule == Rule::VariantImages) {
                const ReadStatement::Stored cell = k.column < 0 ? ReadStatement::Stored{} : q.stored(k.column);
                // A text naming no image ("name::path") is kept as it is.
                if (cell.kind == ReadStatement::Cell::text && cell.exact && !cell.text.contains("::") &&
                    QLatin1String(cell.text.data(), cell.text.size())
                            .compare(QLatin1String("null"), Qt::CaseInsensitive) != 0) {
                    appendJsonText(out, cell.text);
                } else {
                    QByteArray text;
                    appendCompactJson(
                        text, routes_.variantImageUrls(
                                  productId(), k.column < 0 ? QString() : readText(q.value(k.column)), mediaBase_));
                    out += text;
                }
            } else {
                writeCell(out, q, k.column);
            }
        }
        out += '}';
    }

    // Appends `,"<table>":[rows]`: each row the JSON of its map from
    // AppDatabase::query ordered by name (products in catalogProductMap's
    // form), written from the cells in one read.
    void table(QByteArray& out, const char* name, bool products) {
        const QString table = QString::fromLatin1(name);
        ReadConnection connection(db_);
        ReadStatement& q = connection.statement(
            QStringLiteral("SELECT * FROM %1 ORDER BY name ASC").arg(SqlRunner::quoteIdentifier(table)));
        JsonOut json(64 * 1024);
        std::vector<Key> keys;
        int idColumn = -1, imageColumn = -1;
        while (q.next()) {
            if (keys.empty()) {
                keys = keysOf(q, products);
                if (keys.empty()) {
                    q.reset();
                    QList<QVariantMap> list = db_.query(table, {}, {}, {}, QStringLiteral("name ASC"));
                    if (products)
                        for (QVariantMap& row : list) row = routes_.catalogProductMap(row, mediaBase_);
                    rows(out, name, list);
                    return;
                }
                idColumn = columnOf(keys, "id");
                imageColumn = columnOf(keys, "image_path");
            } else {
                json += ',';
            }
            if (products) {
                writeProduct(json, q, keys, idColumn, imageColumn);
                continue;
            }
            for (size_t i = 0; i < keys.size(); ++i) {
                json += i ? ',' : '{';
                json += keys[i].text;
                writeCell(json, q, keys[i].column);
            }
            json += '}';
        }
        out += ",\"";
        out += name;
        out += "\":[";
        out.append(json.constData(), json.size());
        out += ']';
    }

    // A file's own connections can read beside this one; a database only
    // in memory is read here, a slice at a time.
    bool aheadOnWorkers() const { return !path_.isEmpty() && path_ != QLatin1String(":memory:"); }

    // Each slice borrows a connection of the reply's own, so a reply opens as
    // many as run at once instead of one per slice (each open reads the whole
    // schema); one whose slice failed is dropped.
    void writeAhead() {
        if (!connections_) connections_ = std::make_shared<ReadConnectionPool>(path_);
        while (ahead_.size() < kSlicesAhead && saleAt_ < saleIds_.size()) {
            QStringList slice = saleIds_.mid(saleAt_, kSalesPerRead);
            saleAt_ += slice.size();
            const Clock* clock = &routes_.clock_;
            ahead_.push_back(
                futureOnWorker([connections = connections_, slice = std::move(slice), clock] {
                    try {
                        std::unique_ptr<ReadConnection> connection = connections->take();
                        Slice written{writeSaleBundlesJson(*connection, slice, clock), {}};
                        connections->give(std::move(connection));
                        return written;
                    } catch (const std::exception& e) {
                        return Slice{{}, errorText(e)};
                    }
                }));
        }
    }

    Step sales(QByteArray& out, QObject* context, std::function<void()> ready) {
        QByteArray text;
        if (!aheadOnWorkers()) {
            const QStringList slice = saleIds_.mid(saleAt_, kSalesPerRead);
            saleAt_ += slice.size();
            text = writeSaleBundlesJson(db_, slice, &routes_.clock_);
            if (saleAt_ >= saleIds_.size()) stage_ = Stage::Tail;
        } else {
            writeAhead();
            if (ahead_.empty()) {
                stage_ = Stage::Tail;
                return Step::Piece;
            }
            QFuture<Slice>& front = ahead_.front();
            if (!front.isFinished() && ready) {
                if (!armed_) {
                    armed_ = true;
                    front.then(context, [this, ready = std::move(ready)](const QFuture<Slice>&) {
                        armed_ = false;
                        ready();
                    });
                }
                return Step::Waiting;
            }
            QFuture<Slice> done = std::move(front);
            ahead_.pop_front();
            Slice slice = done.result();
            if (!slice.error.isEmpty()) throw AppError::plain(slice.error);
            text = std::move(slice.text);
            writeAhead();
        }
        if (!text.isEmpty()) {
            if (!firstSale_) out += ',';
            firstSale_ = false;
            out += text;
        }
        return Step::Piece;
    }

    void tail(QByteArray& out) {
        out += ']';
        QList<QVariantMap> settings;
        for (const QVariantMap& row : db_.query(QStringLiteral("settings"), {}, {}, {}, QStringLiteral("rowid"), 1))
            settings << routes_.catalogSettingsMap(row, mediaBase_);
        rows(out, "store_settings", settings);
        out += '}';
        stage_ = Stage::Done;
    }

    LocalHostDataRoutes& routes_;
    AppDatabase& db_;
    const QString path_;
    const SalesScope scope_;
    const QString mediaBase_;
    Stage stage_ = Stage::Head;
    QStringList saleIds_;
    qsizetype saleAt_ = 0;
    bool firstSale_ = true;
    std::deque<QFuture<Slice>> ahead_;
    bool armed_ = false;
    // Shared with the slices being written; closed once the last of them ends.
    std::shared_ptr<ReadConnectionPool> connections_;
};

namespace {

// A body read from a writer as the connection takes it: sequential, with no
// size known ahead (sent chunked). While the writer prepares its next piece a
// read gives nothing and readyRead follows once it is there. A piece that
// fails closes the device, so the read ends as a failure, never as a
// complete body.
class PulledBody : public QIODevice {
public:
    explicit PulledBody(std::shared_ptr<LocalHostDataRoutes::BootstrapWriter> writer) : writer_(std::move(writer)) {
        buffer_.reserve(2 * 1024 * 1024);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return finished_ && !failed_ && at_ >= buffer_.size(); }
    qint64 bytesAvailable() const override { return buffer_.size() - at_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        using Step = LocalHostDataRoutes::BootstrapWriter::Step;
        while (at_ >= buffer_.size() && !finished_) {
            // The buffer keeps its capacity from piece to piece: regrowing a
            // megabyte each time made the allocator sort its free lists.
            buffer_.resize(0);
            at_ = 0;
            try {
                // Told from the next turn of the event loop: the slice may
                // have been ready the moment it was asked for.
                const Step step = writer_->next(buffer_, this, [this] {
                    QMetaObject::invokeMethod(
                        this, [this] { emit readyRead(); }, Qt::QueuedConnection);
                });
                if (step == Step::Waiting) return 0;
                if (step == Step::Done) finished_ = true;
            } catch (const std::exception& e) {
                qCWarning(lcSync).noquote() << "LocalHost catalog could not be written:" << errorText(e);
                buffer_.clear();
                failed_ = finished_ = true;
                setErrorString(errorText(e));
                close();
                return -1;
            }
        }
        const qint64 n = std::min<qint64>(maxSize, buffer_.size() - at_);
        std::memcpy(data, buffer_.constData() + at_, static_cast<size_t>(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<LocalHostDataRoutes::BootstrapWriter> writer_;
    QByteArray buffer_;
    qsizetype at_ = 0;
    bool finished_ = false;
    bool failed_ = false;
};

}  // namespace

void LocalHostDataRoutes::writeBootstrap(QIODevice& out) { writeBootstrap(out, SalesScope{}); }

void LocalHostDataRoutes::writeBootstrap(QIODevice& out, const SalesScope& scope, const QString& mediaBase) {
    BootstrapWriter writer(*this, scope, mediaBase);
    QByteArray piece;
    piece.reserve(2 * 1024 * 1024);
    for (;;) {
        piece.resize(0);
        if (writer.next(piece) == BootstrapWriter::Step::Done) return;
        if (out.write(piece) != piece.size())
            throw AppError::plain(QStringLiteral("The catalog could not be written."));
    }
}

LocalHostRouteReply LocalHostDataRoutes::bootstrap(const LocalSession& caller, const QString& mediaBase) {
    LocalHostRouteReply r;
    r.stream = std::make_unique<PulledBody>(std::make_shared<BootstrapWriter>(*this, salesScope(caller), mediaBase));
    r.contentType = QByteArrayLiteral("application/json; charset=utf-8");
    return r;
}

LocalHostRouteReply LocalHostDataRoutes::streamFile(const QString& storedPath) const {
    const QString path = servablePath(storedPath);
    if (path.isEmpty()) return notFound();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return notFound();
    const QString lower = path.toLower();
    LocalHostRouteReply r;
    r.contentType = lower.endsWith(QLatin1String(".png"))    ? QByteArrayLiteral("image/png")
                    : lower.endsWith(QLatin1String(".webp")) ? QByteArrayLiteral("image/webp")
                    : lower.endsWith(QLatin1String(".mp4"))  ? QByteArrayLiteral("video/mp4")
                                                             : QByteArrayLiteral("image/jpeg");
    r.stream = std::move(file);
    return r;
}

LocalHostRouteReply LocalHostDataRoutes::media(const QString& kind, const QStringList& segments) {
    AppDatabase& db = *access_.db;
    if (kind == QLatin1String("product-image")) {
        const auto rows = db.query(QStringLiteral("products"), {QStringLiteral("image_path")}, QStringLiteral("id = ?"),
                                   {segments.last()}, {}, 1);
        return streamFile(rows.isEmpty() ? QString() : readText(rows.first().value(QStringLiteral("image_path"))));
    }
    if (kind == QLatin1String("product-variant-image")) {
        if (segments.size() < 5) return notFound();
        const auto rows = db.query(QStringLiteral("products"), {QStringLiteral("variant_images")},
                                   QStringLiteral("id = ?"), {segments.at(3)}, {}, 1);
        const QString text =
            rows.isEmpty() ? QString() : readText(rows.first().value(QStringLiteral("variant_images")));
        for (const QString& raw : text.split(QLatin1Char('|'))) {
            const QString entry = raw.trimmed();
            const qsizetype sep = entry.indexOf(QLatin1String("::"));
            if (entry.isEmpty() || sep < 0 || entry.left(sep).trimmed() != segments.at(4)) continue;
            return streamFile(entry.mid(sep + 2).trimmed());
        }
        return notFound();
    }
    if (kind == QLatin1String("order-display-promotion")) {
        const auto rows = db.query(QStringLiteral("settings"), {QStringLiteral("order_display_media")}, {}, {},
                                   QStringLiteral("rowid"), 1);
        const QString text =
            rows.isEmpty() ? QString() : readText(rows.first().value(QStringLiteral("order_display_media")));
        for (const OrderDisplayMediaItem& item : OrderDisplayMediaItem::decodeList(text))
            if (item.id == segments.last()) return streamFile(item.filePath);
        return notFound();
    }
    return notFound();
}

}  // namespace qpos
