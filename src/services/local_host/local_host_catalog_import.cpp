#include "services/local_host/local_host_catalog_import.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <utility>
#include <vector>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "local_db/sql_runner.h"
#include "models/order_display_media_item.h"
#include "models/transaction_bundle.h"
#include "repositories/transaction_repository.h"
#include "services/local_host/local_host_protocol.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/session_service.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/worker.h"

namespace qpos {

namespace {

QList<QJsonObject> objects(const QJsonValue& value) {
    QList<QJsonObject> out;
    if (!value.isArray()) return out;
    for (const QJsonValue& v : value.toArray())
        if (v.isObject()) out << v.toObject();
    return out;
}

// A member by a key given as Latin-1 text or as a string.
QJsonValue member(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)); }
QJsonValue member(const QJsonObject& o, const QString& key) { return o.value(key); }

template <typename Key>
QString textOr(const QJsonObject& o, const Key& key, const QString& fallback) {
    const QJsonValue v = member(o, key);
    if (v.isUndefined() || v.isNull()) return fallback;
    return jsonValueText(v);
}

bool readable(const QJsonValue& v) { return v.isBool() || v.isDouble() || v.isString(); }

template <typename Key>
int flag(const QJsonObject& o, const Key& key, int fallback) {
    const QJsonValue v = member(o, key);
    if (!readable(v)) return fallback;
    return flagBit(v.toVariant());
}

template <typename Key>
double number(const QJsonObject& o, const Key& key) {
    const QJsonValue v = member(o, key);
    if (v.isDouble()) return v.toDouble();
    if (v.isString()) return readDouble(v.toString(), 0.0);
    return 0.0;
}

QString sha256(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The address's own extension, else the one its content type names, else
// the proposed one.
QString extensionFor(const QUrl& url, const QByteArray& contentType, const QString& proposed) {
    static const QStringList known = {".jpg", ".jpeg", ".png", ".webp", ".mp4"};
    const QString path = url.path().toLower();
    for (const QString& e : known)
        if (path.endsWith(e)) return e;
    if (contentType == "image/png") return QStringLiteral(".png");
    if (contentType == "image/webp") return QStringLiteral(".webp");
    if (contentType == "video/mp4") return QStringLiteral(".mp4");
    if (contentType == "image/jpeg") return QStringLiteral(".jpg");
    return known.contains(proposed) ? proposed : QStringLiteral(".jpg");
}

bool isUrl(const QString& t) {
    return t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The paths a local host serves its media files at.
bool isHostMediaPath(const QString& path) {
    return path.startsWith(QLatin1String("/local/media/product-image/")) ||
           path.startsWith(QLatin1String("/local/media/product-variant-image/")) ||
           path.startsWith(QLatin1String("/local/media/order-display-promotion/"));
}

QString quotedList(const QStringList& columns) {
    QStringList q;
    for (const QString& c : columns) q << SqlRunner::quoteIdentifier(c);
    return q.join(QStringLiteral(", "));
}

// Upsert of a row's keys by id (no REPLACE: other keys of the table stay unique).
void upsert(AppDatabase& db, const QString& table, const QVariantMap& row) {
    QStringList cols = row.keys();
    QStringList marks, updates;
    QVariantList args;
    for (const QString& c : cols) {
        marks << QStringLiteral("?");
        args << row.value(c);
        if (c != QLatin1String("id")) updates << QStringLiteral("%1 = excluded.%1").arg(SqlRunner::quoteIdentifier(c));
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(id) DO ")
                      .arg(SqlRunner::quoteIdentifier(table), quotedList(cols), marks.join(QStringLiteral(", ")));
    sql += updates.isEmpty() ? QStringLiteral("NOTHING")
                             : QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", "));
    db.execute(sql, args);
}

// upsert of many rows, each with the keys that are columns of the table: the
// statement is prepared once for each set of keys (a catalogue's products all
// have the same) and its values bound straight to the engine. A row with the
// keys of the row before takes its statement without looking them up.
void upsertAll(AppDatabase& db, const QString& table, const QList<QVariantMap>& rows, const QStringList& columns) {
    const QSet<QString> known(columns.cbegin(), columns.cend());
    QHash<QStringList, std::shared_ptr<BatchStatement>> statements;
    QStringList lastKeys;     // every key of the row before
    QList<bool> lastColumns;  // which of them are columns
    BatchStatement* last = nullptr;
    QVariantList args;
    for (const QVariantMap& row : rows) {
        bool same = last && row.size() == lastKeys.size();
        qsizetype at = 0;
        for (auto it = row.keyBegin(); same && it != row.keyEnd(); ++it, ++at) same = *it == lastKeys.at(at);
        if (!same) {
            lastKeys = row.keys();
            lastColumns.clear();
            QStringList cols;
            for (const QString& key : lastKeys) {
                lastColumns << known.contains(key);
                if (lastColumns.back()) cols << key;
            }
            std::shared_ptr<BatchStatement>& q = statements[cols];
            if (!q) {
                QStringList marks, updates;
                for (const QString& c : cols) {
                    marks << QStringLiteral("?");
                    if (c != QLatin1String("id"))
                        updates << QStringLiteral("%1 = excluded.%1").arg(SqlRunner::quoteIdentifier(c));
                }
                QString sql =
                    QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(id) DO ")
                        .arg(SqlRunner::quoteIdentifier(table), quotedList(cols), marks.join(QStringLiteral(", ")));
                sql += updates.isEmpty() ? QStringLiteral("NOTHING")
                                         : QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", "));
                q = std::make_shared<BatchStatement>(db.instance().connection(), sql);
            }
            last = q.get();
        }
        args.clear();
        at = 0;
        for (auto it = row.cbegin(); it != row.cend(); ++it, ++at)
            if (lastColumns.at(at)) args << it.value();
        last->run(args);
    }
}

// The connection's commits wait for no disk and copy no log while it
// lives; its settings before come back after.
class ConnectionMode {
public:
    explicit ConnectionMode(AppDatabase& db) : db_(db) {
        synchronous_ = setting(QStringLiteral("synchronous"));
        autoCopy_ = setting(QStringLiteral("wal_autocheckpoint"));
        db_.rawQuery(QStringLiteral("PRAGMA synchronous = NORMAL"));
        db_.rawQuery(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    }
    ~ConnectionMode() {
        try {
            db_.rawQuery(QStringLiteral("PRAGMA synchronous = %1").arg(synchronous_));
            db_.rawQuery(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(autoCopy_));
        } catch (const std::exception& e) {
            qCWarning(lcSync).noquote() << "LocalHost catalog: the connection's commit settings stayed:"
                                        << errorText(e);
        }
    }
    ConnectionMode(const ConnectionMode&) = delete;
    ConnectionMode& operator=(const ConnectionMode&) = delete;

private:
    int setting(const QString& name) {
        const QList<QVariantMap> rows = db_.rawQuery(QStringLiteral("PRAGMA ") + name);
        return rows.isEmpty() ? 0 : rows.first().cbegin().value().toInt();
    }
    AppDatabase& db_;
    int synchronous_ = 2;
    int autoCopy_ = 1000;
};

const QStringList& moduleFlags() {
    static const QStringList list = {
        "enable_restaurant_features",    "enable_coffee_shop", "enable_wholesale",       "enable_laundry_shop",
        "enable_electronics_appliances", "enable_pay_later",   "enable_kitchen_display", "enable_order_display"};
    return list;
}

}  // namespace

QString LocalHostCatalogImport::appDataFolder() const {
    if (deps_.appDataFolder) return deps_.appDataFolder();
    return AppDatabase::getWritableAppDataPath();
}

bool LocalHostCatalogImport::isOwnMediaFile(const QString& path) const {
    static const QStringList folders = {"product_images", "local_host_product_images", "local_host_order_display_media",
                                        "order_display_media", "restored_backup_files"};
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(appDataFolder()).canonicalFilePath();
    if (canonical.isEmpty() || root.isEmpty()) return false;
    for (const QString& f : folders)
        if (canonical.startsWith(root + QLatin1Char('/') + f + QLatin1Char('/'))) return true;
    return false;
}

QString LocalHostCatalogImport::mediaKey(const QString& address, const QString& proposedExtension,
                                         const QString& folder, qint64 maxBytes) {
    return address + QLatin1Char('\n') + proposedExtension + QLatin1Char('\n') + folder + QLatin1Char('\n') +
           QString::number(maxBytes);
}

QString LocalHostCatalogImport::cacheMedia(const QString& address, const QString& id, const QString& proposedExtension,
                                           const QString& folder, qint64 maxBytes) {
    const QString t = address.trimmed();
    if (t.isEmpty()) return t;
    // A media path relative to the host.
    const bool relative = t.startsWith(QLatin1String("/local/media/"));
    if (!relative && !isUrl(t)) return isOwnMediaFile(t) ? t : QString(QLatin1String(""));
    const QUrl url(t, QUrl::StrictMode);
    const auto target = deps_.target ? deps_.target() : std::nullopt;
    // Only the pinned host is asked, at the address and port this terminal
    // joined it at, and only it gets the session headers: a URL on that
    // address, and a media path of the host's under any address (a host
    // with two network adapters, or an older one, writes the address it
    // found first). Any other address is kept as it is.
    const bool onTarget = target && url.host() == target->host.trimmed() && url.port(-1) == target->port;
    if (!url.isValid() || !target || !(onTarget || isHostMediaPath(url.path()))) return t;
    try {
        LocalHostHttp::Request r;
        r.host = target->host;
        r.port = target->port;
        r.path = url.path(QUrl::FullyEncoded);
        r.pin = LocalHostSignIn::pinnedFingerprint(deps_.session);
        r.timeoutMs = 8000;
        r.maxBodyBytes = maxBytes;
        r.idleTimeout = true;
        const QString token = deps_.session.getBackendSessionToken().value_or(QString()).trimmed();
        if (!token.isEmpty()) r.headers << std::pair{LocalHostProtocol::kSessionHeader, token.toUtf8()};
        const QString device = deps_.session.getOrCreateDeviceId().trimmed();
        if (!device.isEmpty()) r.headers << std::pair{LocalHostProtocol::kDeviceHeader, device.toUtf8()};
        if (r.pin.isEmpty()) return t;
        const QString key = mediaKey(t, proposedExtension, folder, maxBytes);
        if (listing_) {
            *listing_ << MediaFetch{t, key, r, url, id, proposedExtension, folder, maxBytes};
            return t;
        }
        const auto found = fetched_.find(key);
        if (found == fetched_.end() || found->isEmpty()) {
            qCDebug(lcSync).noquote() << "LocalHost media cache skipped: not fetched";
            return t;
        }
        const Fetched got = found->takeFirst();
        if (got.file.isEmpty() || got.id == id) return got.file.isEmpty() ? t : got.file;
        // An item without an id of its own is named anew on every pass: its
        // file takes the name of this one.
        const QFileInfo was(got.file);
        const QString renamed = was.dir().filePath(sha256(id) + QLatin1Char('.') + was.suffix());
        QFile::remove(renamed);
        if (!QFile::rename(got.file, renamed)) return t;
        return QFileInfo(renamed).absoluteFilePath();
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << "LocalHost media cache skipped:" << errorText(e);
        return t;
    }
}

QString LocalHostCatalogImport::keepMedia(const MediaFetch& f, const LocalHostAnswer& a) {
    try {
        if (!a.answered() || a.status > 399 || a.body.isEmpty() || a.body.size() > f.maxBytes) {
            qCDebug(lcSync).noquote() << "LocalHost media cache skipped:" << (a.tooLarge ? "too large" : "no file");
            return {};
        }
        const QString dirPath = QDir(appDataFolder()).filePath(f.folder);
        if (!QDir().mkpath(dirPath)) return {};
        const QString file =
            QDir(dirPath).filePath(sha256(f.id) + extensionFor(f.url, a.contentType, f.proposedExtension));
        const QString root = QFileInfo(dirPath).canonicalFilePath();
        if (root.isEmpty() || !QFileInfo(file).absoluteFilePath().startsWith(root + QLatin1Char('/'))) return {};
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(a.body) != a.body.size() || !out.commit()) return {};
        return QFileInfo(file).absoluteFilePath();
    } catch (const std::exception& e) {
        qCDebug(lcSync).noquote() << "LocalHost media cache skipped:" << errorText(e);
        return {};
    }
}

QFuture<void> LocalHostCatalogImport::fetchMedia(const QJsonObject& snapshot, QObject* guard) {
    fetched_.clear();
    listedProducts_ = QJsonValue();
    listedRows_.clear();
    // The rows of the products that name no media are made on the pool, a
    // slice a task: made one after the other they held the counter for a
    // quarter of a second with ten thousand products. The rest is listed here.
    const QJsonValue products = snapshot.value(QLatin1String("products"));
    QList<QJsonObject> list = objects(products);
    using RowSlice = QList<std::optional<QVariantMap>>;
    // The slices are counted in on the guard's thread by futures that carry
    // no rows: each job leaves its rows in its own place of `made`, and the
    // last slice in lists the media and moves the rows out of there. A
    // slice's result is never taken from its future: in Qt 6.4 that marks
    // the future unfinished, and the job's promise, let go on the pool a
    // moment later, then cancels it and runs what is chained to it once more
    // (whenAll's step, which crashed the listing now and then). Rows read
    // from a future instead would stay shared with it, and be freed on this
    // thread rather than on the pool after store().
    struct Listing {
        QList<QFuture<void>> slices;
        qsizetype left = 0;
        std::function<void(const QList<QFuture<void>>&)> whenMade;
    };
    auto listing = std::make_shared<Listing>();
    auto made = std::make_shared<std::vector<RowSlice>>(size_t((list.size() + kRowsPerTask - 1) / kRowsPerTask));
    for (qsizetype at = 0; at < list.size(); at += kRowsPerTask)
        listing->slices << futureOnWorker([part = list.mid(at, kRowsPerTask), made, slice = at / kRowsPerTask] {
            RowSlice& rows = made->at(size_t(slice));
            rows.reserve(part.size());
            for (const QJsonObject& p : part) {
                try {
                    rows << productRowWithoutMedia(p);
                } catch (const std::exception&) {
                    rows << std::nullopt;  // made again below, where its fault is met
                }
            }
        });
    // Finishes once every download has ended; cancelled when the guard goes
    // first, as the listing and the downloads then let it go unfinished.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    listing->whenMade = [this, snapshot, products, list = std::move(list), guard, done,
                         made](const QList<QFuture<void>>& slices) {
        auto queue = std::make_shared<QList<MediaFetch>>();
        // The same steps as store()'s before it writes, asking
        // nobody: what they would fetch is listed.
        listing_ = queue.get();
        try {
            const QList<QJsonObject> settings = objects(snapshot.value(QLatin1String("store_settings")));
            if (!settings.isEmpty())
                cachePromotionMedia(
                    readText(settings.first().toVariantMap().value(QStringLiteral("order_display_media"))));
            QList<QVariantMap> rows;
            rows.reserve(list.size());
            for (qsizetype at = 0; at < slices.size(); ++at) {
                QFuture<void>(slices.at(at)).waitForFinished();  // rethrows what stopped its job
                for (std::optional<QVariantMap>& row : made->at(size_t(at)))
                    rows << (row ? std::move(*row) : productRow(list.at(rows.size())));
            }
            if (queue->isEmpty()) {
                listedProducts_ = products;
                listedRows_ = std::move(rows);
            }
        } catch (const std::exception&) {
            // store() meets the same fault and refuses the snapshot with it.
        } catch (...) {
            listing_ = nullptr;
            done->setException(std::current_exception());
            done->finish();
            return;
        }
        listing_ = nullptr;
        fetchFrom(queue, 0, guard, done);
    };
    listing->left = listing->slices.size();
    if (listing->slices.isEmpty()) {
        std::exchange(listing->whenMade, {})({});
        return finished;
    }
    for (const QFuture<void>& slice : std::as_const(listing->slices))
        onFinished(slice, guard, [listing] {
            if (--listing->left > 0) return;
            const QList<QFuture<void>> slices = std::exchange(listing->slices, {});
            std::exchange(listing->whenMade, {})(slices);
        });
    return finished;
}

void LocalHostCatalogImport::fetchFrom(const std::shared_ptr<QList<MediaFetch>>& queue, qsizetype next,
                                       QObject* guard, const std::shared_ptr<QPromise<void>>& done) {
    // A download that ends at once (an address no socket takes) is kept
    // here; the others continue from their answer.
    for (; next < queue->size(); ++next) {
        const MediaFetch& f = queue->at(next);
        QFuture<LocalHostAnswer> answer = deps_.http.send(f.request);
        if (!answer.isFinished()) {
            answer.then(guard, [this, queue, next, guard, done](const LocalHostAnswer& a) {
                const MediaFetch& got = queue->at(next);
                fetched_[got.key] << Fetched{got.id, keepMedia(got, a)};
                fetchFrom(queue, next + 1, guard, done);
            });
            return;
        }
        fetched_[f.key] << Fetched{f.id, keepMedia(f, answer.result())};
    }
    done->finish();
}

QString LocalHostCatalogImport::cacheVariantImages(const QString& text, const QString& productId) {
    if (text.trimmed().isEmpty()) return text;
    QStringList out;
    for (const QString& raw : text.split(QLatin1Char('|'))) {
        const QString entry = raw.trimmed();
        const qsizetype sep = entry.indexOf(QLatin1String("::"));
        if (sep < 0) continue;
        const QString key = entry.left(sep).trimmed();
        const QString address = entry.mid(sep + 2).trimmed();
        if (key.isEmpty() || address.isEmpty()) continue;
        const QString cached = cacheMedia(address, productId + QStringLiteral("_variant_") + key,
                                          QStringLiteral(".jpg"), QString::fromLatin1(kProductFolder), kImageCap);
        if (!cached.isEmpty()) out << key + QStringLiteral("::") + cached;
    }
    return out.join(QLatin1Char('|'));
}

QString LocalHostCatalogImport::cachePromotionMedia(const QString& text) {
    QList<OrderDisplayMediaItem> items = OrderDisplayMediaItem::decodeList(text);
    if (items.isEmpty()) return text.trimmed().isEmpty() ? QStringLiteral("[]") : text;
    for (OrderDisplayMediaItem& item : items) {
        const bool video = item.mediaType == QLatin1String("video");
        item.filePath =
            cacheMedia(item.filePath, item.id, video ? QStringLiteral(".mp4") : QStringLiteral(".jpg"),
                       QString::fromLatin1(kPromotionFolder), video ? kPromotionVideoCap : kPromotionImageCap);
    }
    return OrderDisplayMediaItem::encodeList(items);
}

namespace {

// The address of a product's image, and its variant images, as the host gave them.
QString imageAddress(const QJsonObject& p) {
    QString image = textOr(p, "image_url", QString()).trimmed();
    if (image.isEmpty()) image = textOr(p, "image_path", QString(QLatin1String("")));
    return image;
}

QString variantImagesText(const QJsonObject& p) { return textOr(p, "variant_images", QString(QLatin1String(""))); }

// The keys of a product's row, made once: every row shares them.
struct ProductKeys {
    static QStringList of(std::initializer_list<const char*> names) {
        QStringList out;
        for (const char* n : names) out << QString::fromLatin1(n);
        return out;
    }
    const QString id = QStringLiteral("id"), unit = QStringLiteral("unit"),
                  warrantyDays = QStringLiteral("default_warranty_days");
    const QStringList texts = of({"name", "barcode", "sku", "category_id", "category_name", "brand_id", "brand_name",
                                  "variant_options", "variant_prices", "variant_stocks", "variant_groups",
                                  "variant_selection_modes", "variant_required_groups", "warranty_type",
                                  "model_number"});
    const QStringList numbers = of({"cost_price", "selling_price", "wholesale_price", "wholesale_min_qty", "stock_qty",
                                    "low_stock_level", "coffee_grams_per_unit", "milk_ml_per_unit", "cups_per_unit"});
    const QStringList offFlags = of({"is_weighted_item", "requires_quantity_input", "has_variants", "is_coffee_item",
                                     "is_laundry_item", "is_serialized_item", "serial_number_required"});
    const QStringList onFlags = of({"track_variant_quantity", "track_stock_quantity", "is_active"});
};

const ProductKeys& productKeys() {
    static const ProductKeys keys;
    return keys;
}

// Every column of a product's row but its media.
QVariantMap productFields(const QJsonObject& p) {
    const ProductKeys& k = productKeys();
    QVariantMap row;
    const QJsonValue given = p.value(QLatin1String("id"));
    const QString id = given.isUndefined() || given.isNull() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                             : jsonValueText(given);
    row.insert(k.id, id);
    for (const QString& key : k.texts) row.insert(key, textOr(p, key, QString(QLatin1String(""))));
    row.insert(k.unit, textOr(p, k.unit, QStringLiteral("pc")));
    for (const QString& key : k.numbers) row.insert(key, number(p, key));
    for (const QString& key : k.offFlags) row.insert(key, flag(p, key, 0));
    for (const QString& key : k.onFlags) row.insert(key, flag(p, key, 1));
    const QJsonValue warranty = p.value(k.warrantyDays);
    std::optional<int> days = 0;
    if (warranty.isDouble()) days = wholeIntOf(warranty.toDouble());
    if (!days) throw AppError::format(QStringLiteral("A product's default_warranty_days is out of range."));
    row.insert(k.warrantyDays, *days);
    return row;
}

}  // namespace

QVariantMap LocalHostCatalogImport::productRow(const QJsonObject& p) {
    QVariantMap row = productFields(p);
    const QString id = row.value(QStringLiteral("id")).toString();
    row.insert(QStringLiteral("image_path"),
               cacheMedia(imageAddress(p), id, QStringLiteral(".jpg"), QString::fromLatin1(kProductFolder), kImageCap));
    row.insert(QStringLiteral("variant_images"), cacheVariantImages(variantImagesText(p), id));
    return row;
}

std::optional<QVariantMap> LocalHostCatalogImport::productRowWithoutMedia(const QJsonObject& p) {
    const QString image = imageAddress(p);
    const QString variants = variantImagesText(p);
    // Blank texts are what cacheMedia and cacheVariantImages keep as they
    // are, asking nobody.
    if (!image.trimmed().isEmpty() || !variants.trimmed().isEmpty()) return std::nullopt;
    QVariantMap row = productFields(p);
    row.insert(QStringLiteral("image_path"), image.trimmed());
    row.insert(QStringLiteral("variant_images"), variants);
    return row;
}

QVariantMap LocalHostCatalogImport::mergedSettings(const QVariantMap& client, const QVariantMap& host) {
    QVariantMap out = client;
    const auto pick = [&](const char* key, const QVariant& fallback) {
        const QString k = QString::fromLatin1(key);
        if (host.contains(k) && !host.value(k).isNull())
            out.insert(k, host.value(k));
        else if (client.contains(k) && !client.value(k).isNull())
            out.insert(k, client.value(k));
        else
            out.insert(k, fallback);
    };
    const QString clientId = readText(client.value(QStringLiteral("id"))).trimmed();
    const QString hostId = readText(host.value(QStringLiteral("id"))).trimmed();
    out.insert(QStringLiteral("id"), !clientId.isEmpty() ? clientId
                                     : !hostId.isEmpty() ? hostId
                                                         : QStringLiteral("default"));
    const QString none = QString(QLatin1String(""));
    pick("store_name", QStringLiteral("Quorvel POS"));
    for (const char* key : {"address", "contact_number", "receipt_header", "receipt_footer"}) pick(key, none);
    pick("tax_rate", 0.12);
    pick("tax_mode", QStringLiteral("non_vat"));
    pick("tax_pricing_mode", QStringLiteral("inclusive"));
    pick("currency", QStringLiteral("PHP"));
    pick("dark_mode", 0);
    pick("payment_methods", QStringLiteral("[]"));
    for (const char* key :
         {"enable_coffee_shop", "enable_restaurant_features", "enable_wholesale", "enable_electronics_appliances",
          "enable_pay_later", "enable_kitchen_display", "enable_order_display"}) {
        const QString k = QString::fromLatin1(key);
        out.insert(k, flagBit(host.contains(k) ? host.value(k) : client.value(k)));
    }
    pick("kds_ready_auto_complete_seconds", 10);
    pick("kitchen_output_mode", QStringLiteral("kitchen_device"));
    pick("order_display_promotions_enabled", 0);
    pick("order_display_layout_mode", QStringLiteral("orders_only"));
    pick("order_display_media_fit_mode", QStringLiteral("contain"));
    pick("order_display_fallback_message", QStringLiteral("Welcome to Quorvel POS"));
    pick("order_display_media", QStringLiteral("[]"));
    // Without restaurant features the modules built on them are off. The
    // connection to the host belongs to this device and stays as it is.
    if (flagBit(out.value(QStringLiteral("enable_restaurant_features"))) != 1) {
        for (const char* key :
             {"enable_kitchen_display", "enable_order_display", "enable_pay_later", "order_display_promotions_enabled"})
            out.insert(QString::fromLatin1(key), 0);
    }
    return out;
}

std::optional<TransactionBundle> LocalHostCatalogImport::saleBundle(const QJsonObject& sale) {
    TransactionBundle bundle = TransactionBundle::fromMap(sale.toVariantMap());
    bundle.transaction.id = bundle.transaction.id.trimmed();
    if (bundle.transaction.id.isEmpty()) return std::nullopt;
    for (TransactionItem& line : bundle.items) line.transactionId = bundle.transaction.id;
    if (bundle.payment) bundle.payment->transactionId = bundle.transaction.id;
    return bundle;
}

std::shared_ptr<LocalHostCatalogReceiver> LocalHostCatalogImport::receiver() {
    if (logCopy_) logCopy_->open();
    logCopy_ = std::make_shared<LocalHostCatalogReceiver::LogCopyGate>();
    receivedLeftOut_ = std::make_shared<QStringList>();
    return std::make_shared<LocalHostCatalogReceiver>(deps_.db.databasePath(), logCopy_,
                                                      deps_.session.getOrCreateDeviceId(), receivedLeftOut_);
}

void LocalHostCatalogImport::store(const QJsonObject& snapshot) {
    // The last receiver's copy of the log goes on however this store ends.
    const std::shared_ptr<LocalHostCatalogReceiver::LogCopyGate> logCopy = std::exchange(logCopy_, nullptr);
    const std::shared_ptr<QStringList> receivedLeftOut = std::exchange(receivedLeftOut_, nullptr);
    lastSalesLeftOut_.clear();
    QStringList leftOut = receivedLeftOut ? *receivedLeftOut : QStringList();
    const auto copyLog = qScopeGuard([&] {
        if (logCopy) logCopy->open();
    });
    const QList<QJsonObject> categories = objects(snapshot.value(QLatin1String("categories")));
    const QList<QJsonObject> brands = objects(snapshot.value(QLatin1String("brands")));
    const QList<QJsonObject> products = objects(snapshot.value(QLatin1String("products")));
    const QJsonValue sales = snapshot.value(QLatin1String("transactions"));
    const QList<QJsonObject> settings = objects(snapshot.value(QLatin1String("store_settings")));

    // The downloads come before the database is written.
    std::optional<QVariantMap> hostSettings;
    if (!settings.isEmpty()) {
        QVariantMap row = settings.first().toVariantMap();
        row.insert(QStringLiteral("order_display_media"),
                   cachePromotionMedia(readText(row.value(QStringLiteral("order_display_media")))));
        hostSettings = row;
    }
    QList<QVariantMap> productRows;
    if (!listedRows_.isEmpty() && listedProducts_ == snapshot.value(QLatin1String("products"))) {
        productRows = std::move(listedRows_);
    } else {
        productRows.reserve(products.size());
        for (const QJsonObject& p : products) productRows << productRow(p);
    }
    listedProducts_ = QJsonValue();
    listedRows_.clear();

    AppDatabase& db = deps_.db;
    if (!db.isOpen()) throw AppError::plain(QStringLiteral("Database has not been initialized"));
    SqlRunner& sql = db.instance();
    const QStringList settingsColumns = sql.columnNames(QStringLiteral("settings"));
    for (const QString& column : moduleFlags())
        if (!settingsColumns.contains(column))
            db.execute(QStringLiteral("ALTER TABLE settings ADD COLUMN %1 INTEGER NOT NULL DEFAULT 0")
                           .arg(SqlRunner::quoteIdentifier(column)));

    // After a streamed reply the log still holds every sale of the import,
    // until the receiver copies it into the file once this store is done:
    // this commit neither waits for that log to reach the disk nor copies
    // it, each of which held the counter for a third of a second or more. As
    // for the import's sales, the copy makes the catalogue durable; a power
    // cut before it leaves both to the next import.
    std::optional<ConnectionMode> importMode;
    if (logCopy && logCopy->holding()) importMode.emplace(db);
    bool dark = false;
    db.transaction([&] {
        for (const auto& [list, table] :
             {std::pair{&categories, QStringLiteral("categories")}, std::pair{&brands, QStringLiteral("brands")}})
            for (const QJsonObject& o : *list)
                upsert(db, table,
                       {{QStringLiteral("id"), textOr(o, "id", QUuid::createUuid().toString(QUuid::WithoutBraces))},
                        {QStringLiteral("name"), textOr(o, "name", QString(QLatin1String("")))}});
        const QStringList productColumns = sql.columnNames(QStringLiteral("products"));
        upsertAll(db, QStringLiteral("products"), productRows, productColumns);
        if (sales.isArray())
            for (const QJsonValue& v : sales.toArray()) {
                if (!v.isObject()) continue;
                // A copy with changes of this terminal not yet sent is kept,
                // and so is this terminal's own sale; one whose number
                // another sale holds is left out, the rest stored.
                if (const auto bundle = saleBundle(v.toObject())) {
                    QString why;
                    if (deps_.transactions.saveTransactionBundleFromRemote(*bundle, &why) ==
                        TransactionRepository::RemoteSave::InvoiceNumberInUse)
                        leftOut << why;
                }
            }
        if (hostSettings) {
            const auto first = db.query(QStringLiteral("settings"), {}, {}, {}, QStringLiteral("rowid"), 1);
            const QVariantMap client = first.isEmpty() ? QVariantMap{} : first.first();
            QVariantMap merged = mergedSettings(client, *hostSettings);
            const QStringList columns = sql.columnNames(QStringLiteral("settings"));
            for (const QString& key : merged.keys())
                if (!columns.contains(key)) merged.remove(key);
            dark = flagBit(merged.value(QStringLiteral("dark_mode"))) == 1;
            if (first.isEmpty()) {
                upsert(db, QStringLiteral("settings"), merged);
            } else {
                const QVariant id = client.value(QStringLiteral("id"));
                merged.remove(QStringLiteral("id"));
                db.update(QStringLiteral("settings"), merged, QStringLiteral("id = ?"), {id});
            }
        }
    });
    lastSalesLeftOut_ = std::move(leftOut);
    if (hostSettings) deps_.session.saveThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // A catalogue's rows are let go on the pool: freeing ten thousand of
    // them held the counter for a tenth of a second.
    workerPool().start([rows = std::move(productRows)]() mutable { rows = {}; });
}

}  // namespace qpos
