#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace qpos {

class AppDatabase;
class Clock;
class SystemNotifier;

enum class StockAlertType { Low, Out };

// Low-stock and out-of-stock alerts after stock changes. Each product alerts
// once per kind until it is restocked (by default); every alert is recorded
// in stock_alert_logs, shown in the app and sent as a system notification
// where the desktop has one.
class InventoryAlertService {
public:
    struct Dependencies {
        AppDatabase& db;
        SystemNotifier* notifier = nullptr;                    // none: no system notification
        std::function<void(const QString&)> showInAppAlert{};  // the floating message bar
        std::function<QString()> uuid{};                       // default: QUuid v4
        const Clock* clock = nullptr;                          // default: Clock::system()
    };
    explicit InventoryAlertService(Dependencies deps);

    struct Settings {
        bool low = true;
        bool out = true;
        bool sound = true;
        bool vibration = true;
        bool onceUntilRestocked = true;
    };
    // What a check decides from, read on any connection (a worker's own, so
    // the UI thread does not wait for the products' rows); apply() then
    // writes and alerts on the service's connection.
    struct StockReading {
        Settings settings;
        QList<QVariantMap> rows;
        bool summaryOnly = false;
    };
    // The products of `productIds` (blank and repeated ids skipped).
    static StockReading readProducts(AppDatabase& db, const QStringList& productIds);
    // Every tracked active product, for the start-up summary check.
    static StockReading readAllCurrentStock(AppDatabase& db);
    void apply(const StockReading& reading);

    void initialize();
    // The start-up check: clears the alerts of products restocked meanwhile, alerts nobody.
    void checkAllCurrentStock();
    void checkProductsByIds(const QStringList& productIds, const QString& source);

    static QString lowStockMessage(const QString& name, double stock, const QString& unit);
    static bool toBool(const QVariant& value);

private:
    static Settings loadSettings(AppDatabase& db);
    // Writes the product's alert unless one of its kind is active (with
    // onceUntilRestocked); true when written, so it is to be shown.
    bool recordOnce(const QString& productId, const QString& productName, const Settings& settings,
                    StockAlertType kind);
    void resetAlerts(const QList<std::pair<QString, StockAlertType>>& resets);
    void showSystemNotification(const QString& productId, const QString& message, const Settings& settings,
                                StockAlertType kind);
    QString newId() const;
    QString nowText() const;

    Dependencies deps_;
    bool initialized_ = false;
};

}  // namespace qpos
