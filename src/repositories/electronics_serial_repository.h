#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "models/electronics_serial_item.h"

namespace qpos {

class AppDatabase;
class Clock;

// The serialised units of the electronics module as a sale needs them: the
// units of a product in stock, whether a serial or IMEI was already sold, and
// marking the units of a stored sale sold with their warranty. A unit is
// never sold twice: marking refuses, as a whole, a batch that names a unit
// already sold.
class ElectronicsSerialRepository {
public:
    static constexpr const char* kAlreadySold = "This serial was already sold.";

    struct Dependencies {
        AppDatabase& db;
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
    };
    explicit ElectronicsSerialRepository(Dependencies deps);

    // Up to 500 units "in_stock" (trimmed, any case) of the product, by id or
    // by name in any case (only the non-empty ones count; none when both are
    // empty), by serial number then IMEI.
    QList<ElectronicsSerialItem> availableSerialItemsForProduct(const QString& productId, const QString& productName);
    // Whether a unit with this serial number or IMEI (trimmed, any case; blank
    // ones take no part) is on file as sold.
    bool isSold(const QString& serialNumber, const QString& imeiNumber);
    // Marks the units of a stored sale sold, in one transaction: each input
    // with a serial or IMEI finds its unit (by the picked id, else by serial
    // or IMEI in any case) or starts a new one, and is stored "sold" to the
    // customer with the sale's id, the sold-at text and its warranty dates.
    // Fails with kAlreadySold, writing nothing, when a unit is sold already.
    void markSerialsSold(const QString& customerId, const QList<ElectronicsSoldSerialInput>& inputs,
                         const QString& soldAt, const QString& transactionId);

private:
    void ensureSchema();
    QString newId() const;

    Dependencies deps_;
    bool schemaReady_ = false;
};

}  // namespace qpos
