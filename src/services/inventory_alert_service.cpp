#include "services/inventory_alert_service.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

#include "local_db/app_database.h"
#include "platform/system_notifier.h"
#include "repositories/settings_repository.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

const QString kColumns = QStringLiteral(
    "SELECT id, name, unit, stock_qty, low_stock_level, track_stock_quantity, "
    "is_active FROM products");

QString kindText(StockAlertType kind) {
    return kind == StockAlertType::Low ? QStringLiteral("low") : QStringLiteral("out");
}

}  // namespace

InventoryAlertService::InventoryAlertService(Dependencies deps) : deps_(std::move(deps)) {}

QString InventoryAlertService::newId() const {
    if (deps_.uuid) return deps_.uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString InventoryAlertService::nowText() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.now().toIso();
}

void InventoryAlertService::initialize() {
    if (initialized_) return;
    initialized_ = true;
    if (!deps_.notifier) return;
    try {
        deps_.notifier->initialize();
    } catch (const std::exception& e) {
        qCDebug(lcDb).noquote() << "Inventory notifications unavailable: " << e.what();
    }
}

QString InventoryAlertService::lowStockMessage(const QString& name, double stock, const QString& unit) {
    QString text = name + QStringLiteral(" is low stock. Remaining: ") + AppFormatters::quantity(stock);
    if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
    return text + QLatin1Char('.');
}

bool InventoryAlertService::toBool(const QVariant& value) { return flagOr(value, true); }

InventoryAlertService::Settings InventoryAlertService::loadSettings(AppDatabase& db) {
    const QVariantMap r = SettingsRepository::preferredSettingsRow(db);
    Settings s;
    if (r.isEmpty()) return s;
    s.low = toBool(r.value(QStringLiteral("enable_low_stock_notifications")));
    s.out = toBool(r.value(QStringLiteral("enable_out_of_stock_notifications")));
    s.sound = toBool(r.value(QStringLiteral("inventory_alert_sound")));
    s.vibration = toBool(r.value(QStringLiteral("inventory_alert_vibration")));
    s.onceUntilRestocked = toBool(r.value(QStringLiteral("inventory_alert_once_until_restocked")));
    return s;
}

InventoryAlertService::StockReading InventoryAlertService::readAllCurrentStock(AppDatabase& db) {
    StockReading reading{.settings = loadSettings(db), .rows = {}, .summaryOnly = true};
    if (!reading.settings.low && !reading.settings.out) return reading;
    reading.rows = db.rawQuery(kColumns + QStringLiteral(" WHERE track_stock_quantity != 0 AND is_active != 0"));
    return reading;
}

InventoryAlertService::StockReading InventoryAlertService::readProducts(AppDatabase& db,
                                                                       const QStringList& productIds) {
    QStringList ids;
    QSet<QString> seen;
    for (const QString& raw : productIds) {
        const QString id = raw.trimmed();
        if (id.isEmpty() || seen.contains(id)) continue;
        seen.insert(id);
        ids << id;
    }
    StockReading reading;
    if (ids.isEmpty()) return reading;
    reading.settings = loadSettings(db);
    if (!reading.settings.low && !reading.settings.out) return reading;
    // The ids as one JSON array bound once: an import hands over every
    // product it saved, and a placeholder per id makes the statement's
    // preparation grow with the square of their number. Rows come in id
    // order, as the list of placeholders gave them. A product whose stock is
    // a plain number above zero and above its level, with no alert active,
    // can neither raise an alert nor clear one: it is left in the database
    // (apply() would only clear alerts it does not have), so an import of
    // thousands of stocked products reads the few that matter.
    reading.rows = db.rawQuery(
        QStringLiteral(
            "SELECT p.id AS id, p.name AS name, p.unit AS unit, p.stock_qty AS stock_qty, "
            "p.low_stock_level AS low_stock_level, p.track_stock_quantity AS track_stock_quantity, "
            "p.is_active AS is_active FROM json_each(?) AS j JOIN products AS p ON p.id = j.value WHERE NOT ("
            "typeof(p.stock_qty) IN ('integer', 'real') AND typeof(p.low_stock_level) IN ('integer', 'real') "
            "AND p.stock_qty > 0 AND p.stock_qty > p.low_stock_level AND p.stock_qty < 1e15 "
            "AND p.low_stock_level > -1e15 AND NOT EXISTS (SELECT 1 FROM stock_alert_logs AS a "
            "WHERE a.product_id = p.id AND a.is_active = 1)) ORDER BY p.id"),
        {QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact))});
    return reading;
}

void InventoryAlertService::checkAllCurrentStock() {
    try {
        apply(readAllCurrentStock(deps_.db));
    } catch (const std::exception& e) {
        qCDebug(lcDb).noquote() << "Inventory summary alert check failed (app_start): " << e.what();
    }
}

void InventoryAlertService::checkProductsByIds(const QStringList& productIds, const QString& source) {
    try {
        apply(readProducts(deps_.db, productIds));
    } catch (const std::exception& e) {
        qCDebug(lcDb).noquote() << "Inventory alert check failed (" << source << "): " << e.what();
    }
}

void InventoryAlertService::apply(const StockReading& reading) {
    const Settings& settings = reading.settings;
    const bool summaryOnly = reading.summaryOnly;
    if (!settings.low && !settings.out) return;
    struct Notice {
        QString message, id, name;
        StockAlertType kind;
    };
    QList<std::pair<QString, StockAlertType>> resets;
    QList<Notice> notices;
    for (const QVariantMap& row : reading.rows) {
        if (!readFlag(row.value(QStringLiteral("track_stock_quantity"))) ||
            !readFlag(row.value(QStringLiteral("is_active"))))
            continue;
        const QString id = readText(row.value(QStringLiteral("id")));
        const QString name = readText(row.value(QStringLiteral("name")), QStringLiteral("Product"));
        const QString unit = readText(row.value(QStringLiteral("unit"))).trimmed();
        const double stock = readDouble(row.value(QStringLiteral("stock_qty")), 0);
        const double level = readDouble(row.value(QStringLiteral("low_stock_level")), 0);
        if (stock > 0) {
            resets.append({id, StockAlertType::Out});
            if (stock > level)
                resets.append({id, StockAlertType::Low});
            else if (settings.low && !summaryOnly)
                notices.append({lowStockMessage(name, stock, unit), id, name, StockAlertType::Low});
        } else {
            resets.append({id, StockAlertType::Low});
            if (settings.out && !summaryOnly)
                notices.append({name + QStringLiteral(" is out of stock."), id, name, StockAlertType::Out});
        }
    }
    resetAlerts(resets);
    if (notices.isEmpty()) return;
    // A product's reset and its notice are of different kinds, so clearing
    // first and alerting after keeps what each row ends up holding. The
    // notices share one commit (an import can raise hundreds, and a commit
    // each would hold the window for a disk sync each), every check and
    // write in a savepoint of its own; a failing one ends the notices there,
    // and the ones before it are kept and shown.
    QList<const Notice*> saved;
    std::exception_ptr failure;
    deps_.db.transaction([&] {
        for (const Notice& n : notices) {
            try {
                if (recordOnce(n.id, n.name, settings, n.kind)) saved << &n;
            } catch (...) {
                failure = std::current_exception();
                return;
            }
        }
    });
    for (const Notice* n : saved) {
        showSystemNotification(n->id, n->message, settings, n->kind);
        if (deps_.showInAppAlert) deps_.showInAppAlert(n->message);
    }
    if (failure) std::rethrow_exception(failure);
}

bool InventoryAlertService::recordOnce(const QString& productId, const QString& productName, const Settings& settings,
                                       StockAlertType kind) {
    const QString kindName = kindText(kind);
    // The check and the write are one transaction, so two checks of one
    // product cannot both decide to alert.
    return deps_.db.transaction([&] {
        if (settings.onceUntilRestocked) {
            const auto active = deps_.db.rawQuery(
                QStringLiteral("SELECT id FROM stock_alert_logs WHERE product_id = ? AND alert_type = ? AND "
                               "is_active = 1 LIMIT 1"),
                {productId, kindName});
            if (!active.isEmpty()) return false;
        }
        // One row per product and kind: the newest alert takes its place.
        deps_.db.execute(
            QStringLiteral("INSERT INTO stock_alert_logs (id, product_id, product_name, alert_type, is_active, "
                           "notified_at, reset_at) VALUES (?, ?, ?, ?, 1, ?, NULL) "
                           "ON CONFLICT(product_id, alert_type) DO UPDATE SET id = excluded.id, "
                           "product_name = excluded.product_name, is_active = 1, "
                           "notified_at = excluded.notified_at, reset_at = NULL"),
            {newId(), productId, productName, kindName, nowText()});
        return true;
    });
}

void InventoryAlertService::resetAlerts(const QList<std::pair<QString, StockAlertType>>& resets) {
    if (resets.isEmpty()) return;
    // The start-up check passes every tracked product: only the active
    // alerts among them are cleared, read in the same transaction, so the
    // window does not wait for one statement per product.
    deps_.db.transaction([&] {
        QSet<QString> active;
        for (const QVariantMap& row : deps_.db.rawQuery(
                 QStringLiteral("SELECT product_id, alert_type FROM stock_alert_logs WHERE is_active = 1")))
            active.insert(row.value(QStringLiteral("product_id")).toString() + QChar(0x1f) +
                          row.value(QStringLiteral("alert_type")).toString());
        if (active.isEmpty()) return;
        const QString now = nowText();
        for (const auto& [productId, kind] : resets) {
            if (!active.contains(productId + QChar(0x1f) + kindText(kind))) continue;
            deps_.db.execute(QStringLiteral("UPDATE stock_alert_logs SET is_active = 0, reset_at = ? WHERE "
                                            "product_id = ? AND alert_type = ? AND is_active = 1"),
                             {now, productId, kindText(kind)});
        }
    });
}

void InventoryAlertService::showSystemNotification(const QString& productId, const QString& message,
                                                   const Settings& settings, StockAlertType kind) {
    if (!deps_.notifier) return;
    try {
        const int id = static_cast<int>(qHash(productId + QLatin1Char(':') + kindText(kind)) & 0x7fffffffu);
        const QString title =
            kind == StockAlertType::Low ? QStringLiteral("Low stock") : QStringLiteral("Out of stock");
        deps_.notifier->show(id, title, message, settings.sound, settings.vibration);
    } catch (const std::exception& e) {
        qCDebug(lcDb).noquote() << "System inventory notification failed: " << e.what();
    }
}

}  // namespace qpos
