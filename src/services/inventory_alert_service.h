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

    void initialize();
    // The start-up check: clears the alerts of products restocked meanwhile, alerts nobody.
    void checkAllCurrentStock();
    void checkProductsByIds(const QStringList& productIds, const QString& source);

    static QString lowStockMessage(const QString& name, double stock, const QString& unit);
    static bool toBool(const QVariant& value);

private:
    struct Settings {
        bool low = true;
        bool out = true;
        bool sound = true;
        bool vibration = true;
        bool onceUntilRestocked = true;
    };
    Settings loadSettings();
    void checkProductRows(const QList<QVariantMap>& rows, bool summaryOnly);
    void notifyOnce(const QString& message, const QString& productId, const QString& productName,
                    const Settings& settings, StockAlertType kind);
    void resetAlert(const QString& productId, StockAlertType kind);
    void showSystemNotification(const QString& productId, const QString& message, const Settings& settings,
                                StockAlertType kind);
    QString newId() const;
    QString nowText() const;

    Dependencies deps_;
    bool initialized_ = false;
};

}  // namespace qpos
