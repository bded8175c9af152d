#include "viewmodels/cashier_shift_viewmodel.h"

#include <QDebug>
#include <exception>

#include "local_db/app_database.h"

namespace qpos {

namespace {

std::optional<CashierShift> readOpenShift(AppDatabase& db, const QString& userId, const QString& deviceId) {
    if (!db.instance().tableExists(QStringLiteral("cashier_shifts"))) return std::nullopt;
    const QList<QVariantMap> rows = db.rawQuery(
        QStringLiteral("SELECT * FROM cashier_shifts WHERE cashier_user_id = ? AND device_id = ? "
                       "AND LOWER(TRIM(status)) = 'open' ORDER BY opened_at DESC LIMIT 1"),
        {userId, deviceId});
    if (rows.isEmpty()) return std::nullopt;
    return CashierShift::fromMap(rows.first());
}

}  // namespace

CashierShiftViewModel::CashierShiftViewModel(AppDatabase& database, std::function<QString()> deviceId,
                                             QObject* parent)
    : CashierShiftViewModel(
          [&database, deviceId = std::move(deviceId)](const QString& userId) {
              return readOpenShift(database, userId, deviceId ? deviceId() : QString());
          },
          parent) {}

CashierShiftViewModel::CashierShiftViewModel(ActiveShiftReader reader, QObject* parent)
    : QObject(parent), reader_(std::move(reader)) {}

void CashierShiftViewModel::setCurrentUser(const QString& userId) {
    if (userId == userId_) return;
    userId_ = userId;
    active_.reset();
    loaded_ = false;
    loading_ = false;
    if (userId_.isEmpty()) {
        emit changed();
        return;
    }
    refresh();
}

void CashierShiftViewModel::refresh() {
    if (userId_.isEmpty()) return;
    beginLoad();
    const QString user = userId_;
    std::optional<CashierShift> active;
    try {
        if (reader_) active = reader_(user);
    } catch (const std::exception& e) {
        // A failed read leaves the shifts unloaded, so nobody is asked to
        // open a shift over a shift the database could not show.
        qDebug() << "cashier shift load failed:" << e.what();
        loading_ = false;
        emit changed();
        return;
    }
    finishLoad(user, active);
}

void CashierShiftViewModel::beginLoad() {
    loading_ = true;
    emit changed();
}

void CashierShiftViewModel::finishLoad(const QString& userId, const std::optional<CashierShift>& active) {
    if (userId != userId_) return;
    active_ = active;
    loaded_ = true;
    loading_ = false;
    emit changed();
}

}  // namespace qpos
